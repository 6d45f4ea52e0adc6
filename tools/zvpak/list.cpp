// zvpak list and verify: the directory, and every member unpacked by the show's unpacker.
#include <cstdio>

#include "res/pak.h"
#include "zvpak/archive.h"
#include "zvpak/commands.h"

// Prints one row per member with its packed and unpacked sizes and ratio, then a totals row,
// reading entries and entry_count after load_archive(argv[0]).
int zvpak_list(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs("usage: zvpak list ARCHIVE\n", stderr);
        return zvpak_usage_error;
    }
    load_archive(argv[0]);
    std::printf("%-13s %12s %12s %7s\n", "name", "packed", "unpacked", "ratio");
    // Member sizes print with %u, so the running totals are kept in 64 bits and cast for %llu to
    // avoid wrapping across many members.
    uint64_t packed = 0, unpacked = 0;
    for (uint32_t i = 0; i < entry_count; ++i) {
        const PakEntry& e = entries[i];
        std::printf("%-13s %12u %12u %7s\n", e.name, e.packed_size, e.unpacked_size,
                    format_ratio(e.packed_size, e.unpacked_size).c_str());
        packed += e.packed_size;
        unpacked += e.unpacked_size;
    }
    std::printf("%u members %12llu %12llu %7s\n", entry_count, (unsigned long long)packed,
                (unsigned long long)unpacked, format_ratio(packed, unpacked).c_str());
    return 0;
}

int zvpak_verify(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs("usage: zvpak verify ARCHIVE\n", stderr);
        return zvpak_usage_error;
    }
    // The archive is kept here because unpack_entry needs it, and out is reused for each member.
    const LoadedArchive archive = load_archive(argv[0]);
    uint32_t damaged = 0;
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < entry_count; ++i) {
        // A failed member is reported on both streams and counted, and the loop goes on so one run
        // names every damaged member.
        if (unpack_entry(archive, i, out)) {
            std::printf("ok       %s\n", entries[i].name);
        } else {
            std::printf("DAMAGED  %s\n", entries[i].name);
            std::fprintf(stderr, "zvpak: corrupt archive member [%s]\n", entries[i].name);
            ++damaged;
        }
    }
    // Any damage returns zvpak_failed, and only a clean pass returns 0.
    if (damaged) {
        std::fprintf(stderr, "zvpak: %s: %u of %u members damaged\n", argv[0], damaged, entry_count);
        return zvpak_failed;
    }
    std::printf("%s: all %u members unpack\n", argv[0], entry_count);
    return 0;
}
