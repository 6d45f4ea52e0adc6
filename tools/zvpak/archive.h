// An archive read whole into the tool's memory, its directory mounted by the show's own checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LoadedArchive {
    std::vector<uint8_t> bytes;
    uint64_t directory_start;
};

// The whole file; fatal (message and exit 1) when it cannot be read.
std::vector<uint8_t> read_whole_file(const char* path);

// Reads `path` and fills the directory globals (entry_count, entries) from its trailer; fatal
// when it cannot be read or is not a valid archive.
LoadedArchive load_archive(const char* path);

// Unpacks directory entry `index` with the show's unpacker; false when the member is damaged.
bool unpack_entry(const LoadedArchive& archive, uint32_t index, std::vector<uint8_t>& out);

// "12.3%": packed size against unpacked size.
std::string format_ratio(uint64_t packed, uint64_t unpacked);
