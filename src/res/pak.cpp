// The mounted archive: the trailer at the archive's end, checked before anything trusts it.
#include "res/pak.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fatal_error.h"

char archive_name[16] = "";
char archive_path[4096] = "";

#ifndef ZV_INSTALLED_DATA_FOLDER
#define ZV_INSTALLED_DATA_FOLDER ""
#endif
const char* installed_data_folder = ZV_INSTALLED_DATA_FOLDER;
uint32_t entry_count = 0;
PakEntry entries[pak_max_entries];

static uint32_t read_u32_le(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Plain ASCII on purpose: names and magic are ASCII, and the locale must not matter.
static uint8_t lower_ascii(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

int32_t pak_check_tail(const uint8_t* tail, uint64_t archive_length)
{
    if (archive_length < pak_tail_size)
        return -1;
    for (int k = 0; k < 6; ++k)
        if (lower_ascii(tail[2 + k]) != uint8_t(pak_magic[k]))
            return -1;
    const uint32_t count = uint32_t(tail[0]) | uint32_t(tail[1]) << 8;
    if (count > pak_max_entries)
        return -1;
    if (pak_tail_size + uint64_t(count) * pak_entry_size > archive_length)
        return -1; // the directory would start before the file
    return int32_t(count);
}

bool pak_load_directory(const uint8_t* directory, uint32_t count, uint64_t directory_start)
{
    entry_count = 0;
    if (count > pak_max_entries)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = directory + size_t(i) * pak_entry_size;
        PakEntry& entry = entries[i];
        std::memcpy(entry.name, field, pak_name_size);
        std::memset(entry.name + pak_name_size, 0, sizeof entry.name - pak_name_size);
        entry.back_offset = read_u32_le(field + 13);
        entry.packed_size = read_u32_le(field + 17);
        entry.unpacked_size = read_u32_le(field + 21);
        // The member's bytes run from D - back_offset for packed_size bytes, all before D.
        if (entry.back_offset > directory_start || entry.packed_size > entry.back_offset)
            return false;
    }
    entry_count = count;
    return true;
}

void pak_mount(const char* name)
{
    if (std::strlen(name) > pak_max_archive_name)
        fatal_error("archive name too long (15 characters at most) [%s]", name);
    std::string path = name;
    FILE* file = std::fopen(name, "rb");
    // Only a file that is not there sends us to the installed copy: one that cannot be read
    // is the user's and must not be silently replaced by another show.
    const bool absent = !file && errno == ENOENT;
    if (absent && installed_data_folder[0] && !std::strchr(name, '/')) {
        path = std::string(installed_data_folder) + "/" + name;
        if (path.size() < sizeof archive_path)
            file = std::fopen(path.c_str(), "rb");
        if (!file) {
            std::error_code error;
            const std::string here = std::filesystem::current_path(error).string();
            std::fprintf(stderr, "%s is neither in the working directory (%s) nor in %s\n", name,
                         here.c_str(), installed_data_folder);
        }
    }
    if (!file)
        fatal_error("file not found [%s]", name);

    // Only the trailer is read: the last 8 bytes, then the directory before them.
    uint8_t tail[pak_tail_size];
    uint8_t directory[pak_max_entries * pak_entry_size]; // mounting allocates nothing
    int32_t count = -1;
    uint64_t directory_start = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= long(pak_tail_size) && std::fseek(file, length - long(pak_tail_size), SEEK_SET) == 0 &&
            std::fread(tail, 1, sizeof tail, file) == sizeof tail)
            count = pak_check_tail(tail, uint64_t(length));
        if (count >= 0) {
            const size_t directory_size = size_t(count) * pak_entry_size;
            directory_start = uint64_t(length) - pak_tail_size - directory_size;
            if (std::fseek(file, long(directory_start), SEEK_SET) != 0 ||
                std::fread(directory, 1, directory_size, file) != directory_size)
                count = -1;
        }
    }
    std::fclose(file);
    if (count < 0 || !pak_load_directory(directory, uint32_t(count), directory_start))
        fatal_error("%s is not a valid PAK file", path.c_str());
    std::memcpy(archive_name, name, std::strlen(name) + 1);
    std::memcpy(archive_path, path.c_str(), path.size() + 1);
}

FILE* open_archive()
{
    return archive_path[0] ? std::fopen(archive_path, "rb") : nullptr;
}
