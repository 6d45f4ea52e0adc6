// zvpak create: packs files into a new archive, each under its base name.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "lzpack/pak_write.h"
#include "res/pak.h"
#include "zvpak/archive.h"
#include "zvpak/commands.h"

// Folds only A to Z, so "Logo.BMP" and "logo.bmp" match. Any other bytes, non-ASCII included, must
// be equal.
static bool same_name_ascii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const char x = a[k] >= 'A' && a[k] <= 'Z' ? char(a[k] - 'A' + 'a') : a[k];
        const char y = b[k] >= 'A' && b[k] <= 'Z' ? char(b[k] - 'A' + 'a') : b[k];
        if (x != y)
            return false;
    }
    return true;
}

// argv[0] is the archive and the rest are the files to pack, so at least two arguments are needed.
// Errors return before write_pak_file, so no archive is made.
int zvpak_create(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: zvpak create ARCHIVE FILE...\n", stderr);
        return zvpak_usage_error;
    }
    const char* archive_path = argv[0];
    // The member count is checked before any file is read.
    if (argc - 1 > int(pak_max_entries)) {
        std::fprintf(stderr, "zvpak: too many files (%d; an archive holds 1024 at most)\n", argc - 1);
        return zvpak_failed;
    }
    std::vector<PakInput> inputs;
    for (int i = 1; i < argc; ++i) {
        // An unreadable input ends the process here through fatal_error.
        std::vector<uint8_t> bytes = read_whole_file(argv[i]);
        // Folders are dropped, so "art/logo.bmp" is stored as "logo.bmp". Two inputs in different
        // folders can therefore clash below.
        const std::string name = std::filesystem::path(argv[i]).filename().string();
        if (name.empty() || name.size() > pak_name_size) {
            std::fprintf(stderr, "zvpak: member name must have 1 to 13 characters [%s]\n", name.c_str());
            return zvpak_failed;
        }
        // The show would only ever find the later of two such members.
        for (const PakInput& earlier : inputs) {
            // Each new name is compared with all earlier ones. This is quadratic, but with at most
            // pak_max_entries inputs.
            if (same_name_ascii(earlier.name, name)) {
                std::fprintf(stderr, "zvpak: two files named [%s] (letter case aside)\n", name.c_str());
                return zvpak_failed;
            }
        }
        // The contents are moved, not copied, into the input list.
        inputs.push_back({name, std::move(bytes)});
    }
    std::vector<PakStored> stored;
    std::string error;
    // On success, stored holds the packed and unpacked size of each member. These sizes are summed
    // in 64 bits for the summary.
    if (!write_pak_file(archive_path, inputs, &stored, error)) {
        std::fprintf(stderr, "zvpak: %s\n", error.c_str());
        return zvpak_failed;
    }
    uint64_t packed = 0, unpacked = 0;
    for (const PakStored& s : stored) {
        packed += s.packed_size;
        unpacked += s.unpacked_size;
    }
    // Prints, for example, "demo.pak: 3 members, 500 of 2000 bytes (25.0%)".
    std::printf("%s: %zu members, %llu of %llu bytes (%s)\n", archive_path, stored.size(),
                (unsigned long long)packed, (unsigned long long)unpacked, format_ratio(packed, unpacked).c_str());
    return 0;
}
