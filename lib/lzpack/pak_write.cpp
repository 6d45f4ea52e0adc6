// The archive writer: packed members from byte 0 on, then the directory, the count and the magic.
#include "lzpack/pak_write.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "lzpack/lz_pack.h"
#include "res/lz.h"
#include "res/pak.h"

// Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
static void append_u32_le(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

bool build_pak(const std::vector<PakInput>& inputs, std::vector<uint8_t>& archive,
               std::vector<PakStored>* stored, std::string& error)
{
    // Both outputs start empty, but a false return can leave them holding the members laid out
    // before the failing one.
    archive.clear();
    if (stored)
        stored->clear();
    if (inputs.size() > pak_max_entries) {
        error = "too many members (" + std::to_string(inputs.size()) + "; 1024 at most)";
        return false;
    }
    for (const PakInput& input : inputs) {
        // A name is stored zero-padded to pak_name_size bytes, so a zero byte inside it could not
        // be told from the padding.
        if (input.name.empty() || input.name.size() > pak_name_size ||
            input.name.find('\0') != std::string::npos) {
            error = "member name must have 1 to 13 characters [" + input.name + "]";
            return false;
        }
        if (input.bytes.size() > 0xFFFFFFFFu) {
            error = "member too large for the archive (4 GiB at most) [" + input.name + "]";
            return false;
        }
    }
    // Members pack independently, so they share out the processor's cores.
    std::vector<std::vector<uint8_t>> packed_members(inputs.size());
    // Each pass takes the next unclaimed index with an atomic post-increment, so every member is
    // packed once, and each thread writes only its own slot of packed_members, needing no lock.
    std::atomic<size_t> next_member{0};
    auto pack_members = [&] {
        for (size_t i = next_member++; i < inputs.size(); i = next_member++)
            packed_members[i] = lz_pack(inputs[i].bytes.data(), inputs[i].bytes.size());
    };
    // hardware_concurrency may report 0, hence the max with 1; capped by the member count, so 3
    // inputs on 8 cores give two threads plus the calling one. With no inputs there are no workers
    // and the call at 513 returns at once.
    const size_t workers = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), inputs.size());
    std::vector<std::thread> threads;
    for (size_t k = 1; k < workers; ++k)
        threads.emplace_back(pack_members);
    pack_members();
    for (std::thread& t : threads)
        t.join();

    std::vector<uint32_t> starts;
    std::vector<uint32_t> packed_sizes;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const PakInput& input = inputs[i];
        const std::vector<uint8_t>& packed = packed_members[i];
        // The packer is checked by the unpacker the show uses before anything is written.
        std::vector<uint8_t> check(input.bytes.size());
        // The check buffer has the original's size, so the stream must unpack to exactly that many
        // bytes and match them.
        if (!lz_unpack(packed.data(), packed.size(), check.data(), check.size()) || check != input.bytes) {
            error = "packed stream does not unpack to the file (packer fault) [" + input.name + "]";
            return false;
        }
        // Every start offset must fit the 32-bit fields, so the members laid out so far plus this
        // one may not pass 4 GiB.
        if (archive.size() + packed.size() > 0xFFFFFFFFu) {
            error = "archive too large (4 GiB at most before the directory) at [" + input.name + "]";
            return false;
        }
        starts.push_back(uint32_t(archive.size()));
        packed_sizes.push_back(uint32_t(packed.size()));
        archive.insert(archive.end(), packed.begin(), packed.end());
        if (stored)
            stored->push_back({input.name, uint32_t(packed.size()), uint32_t(input.bytes.size())});
    }
    const uint32_t directory_start = uint32_t(archive.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        uint8_t name[pak_name_size] = {};
        std::memcpy(name, inputs[i].name.data(), inputs[i].name.size());
        archive.insert(archive.end(), name, name + pak_name_size);
        // Offsets are stored as the distance back from the directory: a member at byte 0 with the
        // directory at 5000 stores 5000.
        append_u32_le(archive, directory_start - starts[i]);
        append_u32_le(archive, packed_sizes[i]);
        append_u32_le(archive, uint32_t(inputs[i].bytes.size()));
    }
    // The member count follows as two little-endian bytes, then the six magic bytes.
    archive.push_back(uint8_t(inputs.size()));
    archive.push_back(uint8_t(inputs.size() >> 8));
    archive.insert(archive.end(), pak_magic, pak_magic + 6);
    return true;
}

bool write_pak_file(const char* path, const std::vector<PakInput>& inputs,
                    std::vector<PakStored>* stored, std::string& error)
{
    std::vector<uint8_t> archive;
    if (!build_pak(inputs, archive, stored, error))
        return false;
    // Written beside the target and renamed over it, so a failed write leaves no half archive.
    const std::string temporary = std::string(path) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = std::string("cannot create [") + temporary + "]";
        return false;
    }
    const bool written = std::fwrite(archive.data(), 1, archive.size(), file) == archive.size();
    // fclose is checked too, since buffered bytes can fail to reach the file only when it is
    // closed.
    const bool closed = std::fclose(file) == 0;
    // The rename runs only after a full write and a clean close; on any failure the .part file is
    // deleted.
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        error = std::string("cannot write [") + path + "]";
        return false;
    }
    return true;
}
