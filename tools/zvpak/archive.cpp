// Reading archives for the tool: the whole file in memory, checked as the show checks it.
#include "zvpak/archive.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "platform/fatal_error.h"
#include "res/lz.h"
#include "res/pak.h"

// Reads the file in 64 KiB chunks, appending each to the vector until fread returns 0. ferror then
// separates a read error from end of file. Any failure ends the process through fatal_error, so
// callers always get the full contents.
std::vector<uint8_t> read_whole_file(const char* path)
{
    // The error_code form of is_directory does not throw. A path it cannot check counts as not a
    // directory and falls through to fopen.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        fatal_error("not a file [%s]", path);
    FILE* file = std::fopen(path, "rb");
    if (!file)
        fatal_error("file not found [%s]", path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        fatal_error("cannot read file [%s]", path);
    return bytes;
}

LoadedArchive load_archive(const char* path)
{
    LoadedArchive archive{read_whole_file(path), 0};
    const std::vector<uint8_t>& bytes = archive.bytes;
    // A file shorter than the trailer gets -1 without calling pak_check_tail, so the pointer to
    // the trailer never points before the buffer.
    const int32_t count = bytes.size() < pak_tail_size
                              ? -1
                              : pak_check_tail(bytes.data() + bytes.size() - pak_tail_size, bytes.size());
    if (count < 0)
        fatal_error("%s is not a valid PAK file", path);
    // The directory sits just before the trailer, count entries of pak_entry_size each. With 3
    // entries it starts 3 * pak_entry_size bytes before the trailer.
    archive.directory_start = bytes.size() - pak_tail_size - uint64_t(count) * pak_entry_size;
    if (!pak_load_directory(bytes.data() + archive.directory_start, uint32_t(count), archive.directory_start))
        fatal_error("%s is not a valid PAK file", path);
    return archive;
}

bool unpack_entry(const LoadedArchive& archive, uint32_t index, std::vector<uint8_t>& out)
{
    // index must be below entry_count from the last load_archive; it is not checked here.
    const PakEntry& entry = entries[index];
    try {
        // unpacked_size comes from the archive, so an allocation failure is turned into a fatal
        // message instead of an exception.
        out.assign(entry.unpacked_size, 0);
    } catch (const std::bad_alloc&) {
        fatal_error("not enough memory for [%s]", entry.name);
    }
    // Member data is found by counting back_offset bytes back from the directory's start.
    const uint8_t* packed = archive.bytes.data() + archive.directory_start - entry.back_offset;
    return lz_unpack(packed, entry.packed_size, out.data(), out.size());
}

std::string format_ratio(uint64_t packed, uint64_t unpacked)
{
    if (unpacked == 0)
        return "-";
    char text[32];
    // For example, 500 packed of 2000 unpacked gives "25.0%".
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * double(packed) / double(unpacked));
    return text;
}
