// Archives assembled byte by byte for tests: members' packed bytes, the directory, the count
// and the magic, with every field under the test's control (also wrong ones).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct FixtureMember {
    std::string name;              // up to 13 bytes are stored, as given
    std::vector<uint8_t> packed;   // the stream as stored
    uint32_t unpacked_size;
};

inline void append_u32_le(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

// Members one after the other from byte 0, then the directory, count and magic.
inline std::vector<uint8_t> make_archive(const std::vector<FixtureMember>& members,
                                         const char* magic = "kvxarc")
{
    std::vector<uint8_t> out;
    std::vector<size_t> starts;
    for (const FixtureMember& m : members) {
        starts.push_back(out.size());
        out.insert(out.end(), m.packed.begin(), m.packed.end());
    }
    const size_t directory_start = out.size();
    for (size_t i = 0; i < members.size(); ++i) {
        uint8_t name[13] = {};
        std::memcpy(name, members[i].name.data(), members[i].name.size() < 13 ? members[i].name.size() : 13);
        out.insert(out.end(), name, name + 13);
        append_u32_le(out, uint32_t(directory_start - starts[i]));
        append_u32_le(out, uint32_t(members[i].packed.size()));
        append_u32_le(out, members[i].unpacked_size);
    }
    out.push_back(uint8_t(members.size()));
    out.push_back(uint8_t(members.size() >> 8));
    out.insert(out.end(), magic, magic + 6);
    return out;
}

inline void write_file(const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The stream 18 61 62 63 00: three literals a, b, c and the end marker.
inline std::vector<uint8_t> packed_abc()
{
    return {0x18, 0x61, 0x62, 0x63, 0x00};
}

// One literal `c` and the end marker: tag 0 1 1 0 ...
inline std::vector<uint8_t> packed_letter(char c)
{
    return {0x60, uint8_t(c), 0x00};
}
