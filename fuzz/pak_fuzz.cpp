// Fuzz entry for archives: the input is a whole archive file. Its trailer is checked in memory;
// when that accepts it, the same bytes are written to a scratch file and mounted, and every
// member is read through the show's own lookup, which must agree with unpacking it in memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "res/lz.h"
#include "res/pak.h"
#include "res/resource.h"

// Members claiming more than this are not unpacked: the fuzzer's memory limit is not the
// subject here, and lz_unpack refuses streams that run out long before.
constexpr uint32_t largest_member = 1u << 22;

// A short absolute name of our own: archive names hold 15 characters, and the working folder
// is where libFuzzer keeps its corpus.
static const char* scratch_archive_name()
{
    static char name[16] = "";
    if (!name[0])
        std::snprintf(name, sizeof name, "/tmp/zvf%07u", unsigned(getpid()) % 10000000u);
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < pak_tail_size)
        return 0;
    const int32_t count = pak_check_tail(data + size - pak_tail_size, size);
    if (count < 0)
        return 0;
    const uint64_t directory_start = size - pak_tail_size - uint64_t(count) * pak_entry_size;
    if (!pak_load_directory(data + directory_start, uint32_t(count), directory_start))
        return 0;

    const char* archive = scratch_archive_name();
    FILE* file = std::fopen(archive, "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    pak_mount(archive); // accepted in memory, so it must mount (or the process ends: a finding)
    if (entry_count != uint32_t(count))
        std::abort();

    for (uint32_t i = 0; i < entry_count; ++i) {
        const PakEntry entry = entries[i];
        if (entry.unpacked_size > largest_member)
            continue;
        std::vector<uint8_t> in_memory(entry.unpacked_size), from_disk(entry.unpacked_size);
        const bool ok = lz_unpack(data + directory_start - entry.back_offset, entry.packed_size,
                                  in_memory.data(), in_memory.size());
        if (unpack_member(i, from_disk.data()) != ok || (ok && in_memory != from_disk))
            std::abort();
        const int32_t found = find_member(entry.name);
        if (found < int32_t(i))
            std::abort(); // the entry's own name finds it or a later namesake
        // open_resource ends the program on damaged members; ask it only for sound ones that no
        // file on disk shadows.
        std::error_code error;
        if (ok && found == int32_t(i) && !std::strchr(entry.name, '/') && !std::filesystem::exists(entry.name, error)) {
            MemFile member = open_resource(entry.name);
            if (member.size != entry.unpacked_size ||
                (member.size && std::memcmp(member.data, in_memory.data(), member.size) != 0))
                std::abort();
            close_resource(member);
        }
    }
    std::remove(archive);
    return 0;
}
