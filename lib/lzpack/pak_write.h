// The archive writer: members packed with lz_pack, laid out as pak_mount reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One file to put into an archive: its member name and its unpacked bytes.
struct PakInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

// One member as stored: what a listing shows.
struct PakStored {
    std::string name;
    uint32_t packed_size;
    uint32_t unpacked_size;
};

// Packs every input and lays out the archive: the packed members in order, the directory, the
// count and the magic. Each packed stream is unpacked again and compared before it is taken.
// False, with the reason in `error`, on a name that is empty or longer than 13 characters, more
// than 1024 members, or sizes beyond the archive's 32-bit fields.
bool build_pak(const std::vector<PakInput>& inputs, std::vector<uint8_t>& archive,
               std::vector<PakStored>* stored, std::string& error);

// build_pak, then the archive written to `path` (replaced only once it is complete).
bool write_pak_file(const char* path, const std::vector<PakInput>& inputs,
                    std::vector<PakStored>* stored, std::string& error);
