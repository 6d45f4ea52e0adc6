// Memory files: a loose file in the working directory wins, else the archive member is unpacked.
#include "res/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/fatal_error.h"
#include "res/lz.h"
#include "res/pak.h"

// Plain ASCII on purpose: member names are ASCII, and the locale must not matter.
static bool equal_names(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

int32_t find_member(const char* name)
{
    int32_t found = -1;
    for (uint32_t i = 0; i < entry_count; ++i) // no early stop: the last match wins
        if (equal_names(name, entries[i].name))
            found = int32_t(i);
    return found;
}

// The member's packed bytes, read from where the directory says, then unpacked. Archives may
// change on disk after mounting, so the position is checked against the length found now.
static bool read_member(FILE* archive, const PakEntry& entry, uint8_t* destination)
{
    if (std::fseek(archive, 0, SEEK_END) != 0)
        return false;
    const long length = std::ftell(archive);
    const uint64_t trailer = pak_tail_size + uint64_t(entry_count) * pak_entry_size;
    if (length < 0 || uint64_t(length) < trailer + entry.back_offset)
        return false;
    const uint64_t start = uint64_t(length) - trailer - entry.back_offset;
    if (std::fseek(archive, long(start), SEEK_SET) != 0)
        return false;
    uint8_t* packed = static_cast<uint8_t*>(std::malloc(entry.packed_size ? entry.packed_size : 1));
    if (!packed)
        return false;
    const bool unpacked = std::fread(packed, 1, entry.packed_size, archive) == entry.packed_size &&
                          lz_unpack(packed, entry.packed_size, destination, entry.unpacked_size);
    std::free(packed);
    return unpacked;
}

bool unpack_member(uint32_t index, uint8_t* destination)
{
    if (index >= entry_count)
        return false;
    FILE* archive = open_archive();
    if (!archive)
        return false;
    const bool unpacked = read_member(archive, entries[index], destination);
    std::fclose(archive);
    return unpacked;
}

// The loose file `name`, read whole; false when there is no such plain file.
static bool read_loose_file(const char* name, MemFile& result)
{
    std::error_code error;
    if (std::filesystem::is_directory(name, error))
        return false; // a folder is not a file of that name
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return false;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || uint64_t(length) > 0xFFFFFFFFu) {
        std::fclose(file);
        fatal_error("cannot read file [%s]", name);
    }
    uint8_t* data = static_cast<uint8_t*>(std::malloc(length ? size_t(length) : 1));
    if (!data) {
        std::fclose(file);
        fatal_error("not enough memory for [%s]", name);
    }
    // A short read would hand out bytes that were never read: refuse it instead.
    const bool whole = std::fseek(file, 0, SEEK_SET) == 0 &&
                       std::fread(data, 1, size_t(length), file) == size_t(length);
    std::fclose(file);
    if (!whole) {
        std::free(data);
        fatal_error("cannot read file [%s]", name);
    }
    result.data = data;
    result.size = uint32_t(length);
    return true;
}

MemFile open_resource(const char* name)
{
    MemFile result{nullptr, 0, 0, 1};
    if (read_loose_file(name, result))
        return result;
    const int32_t index = find_member(name);
    if (index < 0)
        fatal_error("file not found [%s]", name);
    FILE* archive = open_archive();
    if (!archive)
        return result; // the archive vanished after mounting: an open, empty file
    const PakEntry& entry = entries[index];
    uint8_t* data = static_cast<uint8_t*>(std::malloc(entry.unpacked_size ? entry.unpacked_size : 1));
    if (!data) {
        std::fclose(archive);
        fatal_error("not enough memory for [%s]", name);
    }
    const bool unpacked = read_member(archive, entry, data);
    std::fclose(archive);
    if (!unpacked) {
        std::free(data); // never handed on half-filled
        fatal_error("corrupt archive member [%s]", entry.name);
    }
    result.data = data;
    result.size = entry.unpacked_size;
    return result;
}

uint32_t read_resource(MemFile& file, void* destination, uint32_t count)
{
    if (file.is_open != 1)
        fatal_error("file not opened!");
    const uint32_t remaining = file.position < file.size ? file.size - file.position : 0;
    const uint32_t n = count < remaining ? count : remaining;
    if (n > 0)
        std::memcpy(destination, file.data + file.position, n);
    file.position += n;
    return n;
}

void close_resource(MemFile& file)
{
    std::free(file.data);
    file.data = nullptr;
    file.size = 0xFFFFFFFFu;
    file.is_open = 0;
}
