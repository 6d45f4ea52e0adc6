// The packer and the archive writer: everything they write must read back through the show's
// own unpacker and mount, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>
#include <zlib.h>

#include "lzpack/lz_pack.h"
#include "lzpack/pak_write.h"
#include "res/lz.h"
#include "res/pak.h"
#include "res/resource.h"
#include "support/lz_stream.h"
#include "support/pak_fixture.h"
#include "support/pcx_like.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An xorshift generator with shifts 13, 17 and 5 keeps each byte's low state bits. The same seed
// always gives the same bytes, so a failing case repeats.
static Bytes random_bytes(size_t size, uint32_t seed)
{
    Bytes out(size);
    for (uint8_t& b : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed);
    }
    return out;
}

// Three hundred lines that differ only in a few digits give many short, nearby matches.
static Bytes text_bytes()
{
    std::string t;
    for (int i = 0; i < 300; ++i)
        t += "order " + std::to_string(i % 13) + " picks picture " + std::to_string(i * 7 % 10) + ", row fades it\n";
    return Bytes(t.begin(), t.end());
}

static Bytes repeated_far_apart()
{
    // A random block twice, 300 KiB apart: the second copy is only reachable by a long offset.
    Bytes block = random_bytes(300000, 99);
    Bytes out(2 * block.size());
    std::copy(block.begin(), block.end(), out.begin());
    std::copy(block.begin(), block.end(), out.begin() + std::ptrdiff_t(block.size()));
    return out;
}

// zlib's compress2 at level 9 sets size to the compressed length, the yardstick for the plasma
// test.
static size_t deflate_size(const Bytes& data)
{
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    return size;
}

// Each case must unpack through the show's lz_unpack into a buffer of exactly the original size
// and come back equal. The reference decoder must also accept it.
TEST(LzPack, RoundTripsThroughTheUnpacker)
{
    struct Case {
        const char* name;
        Bytes data;
    };
    // 200000 zeros then 70000 ones: long runs, and a switch between them.
    Bytes zeros_then_ones(200000, 0);
    zeros_then_ones.insert(zeros_then_ones.end(), 70000, 1);
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"one zero byte", {0}},
        {"two bytes", {0xC0, 0x01}},
        {"short run", Bytes(5, 0x61)},
        {"long runs", zeros_then_ones},
        {"period 3", [] { Bytes b; for (int i = 0; i < 5000; ++i) b.push_back(uint8_t("xyz"[i % 3])); return b; }()},
        {"text", text_bytes()},
        {"random", random_bytes(70000, 7)},
        {"far repeat", repeated_far_apart()},
        {"plasma picture", make_pcx_like(PictureKind::plasma, 2, 200, 120)},
        {"photo picture", make_pcx_like(PictureKind::photo, 3, 200, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = lz_pack(c.data.data(), c.data.size());
        Bytes out(c.data.size());
        ASSERT_TRUE(lz_unpack(packed.data(), packed.size(), out.data(), out.size()));
        EXPECT_EQ(out, c.data);
        Bytes reference;
        EXPECT_TRUE(lz_unpack_reference(packed.data(), packed.size(), reference, c.data.size()));
        // Incompressible data grows by its literal bits only: one per byte, plus the end marker.
        EXPECT_LE(packed.size(), c.data.size() + c.data.size() / 8 + 3);
    }
}

// These pin the exact encoding of the tiniest inputs, so any change to the stream's layout shows
// here first.
TEST(LzPack, SmallestStreams)
{
    struct Case {
        const char* name;
        Bytes data;
        Bytes packed;
    };
    const Case cases[] = {
        {"empty", {}, {0xC0, 0x00}},
        {"abc", {'a', 'b', 'c'}, {0x18, 0x61, 0x62, 0x63, 0x00}},
        {"zero byte: 7 bits, not 9", {0}, {0xE1, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lz_pack(c.data.data(), c.data.size()), c.packed);
    }
}

// The reference decoder counts the elements it meets; a 160 × 100 photo-like picture must use
// every kind at least once.
TEST(LzPack, UsesEveryElementKindOnPictures)
{
    const Bytes picture = make_pcx_like(PictureKind::photo, 5, 160, 100);
    const Bytes packed = lz_pack(picture.data(), picture.size());
    Bytes out;
    LzKindCounts counts;
    ASSERT_TRUE(lz_unpack_reference(packed.data(), packed.size(), out, picture.size(), &counts));
    EXPECT_GT(counts.literal, 0u);
    EXPECT_GT(counts.explicit_match, 0u);
    EXPECT_GT(counts.repeat_match, 0u);
    EXPECT_GT(counts.short_match, 0u);
    EXPECT_GT(counts.single_byte, 0u);
}

// Without entropy coding the format can still beat deflate where matches carry the data.
TEST(LzPack, BeatsDeflateOnPlasma)
{
    const Bytes data = make_pcx_like(PictureKind::plasma, 1, 320, 200);
    const Bytes packed = lz_pack(data.data(), data.size());
    // The packed size must be under 95% of deflate's: if deflate gives 10000 bytes, the packer
    // must give at most 9499.
    EXPECT_LT(packed.size(), deflate_size(data) * 95 / 100);
}

TEST(BuildPak, WritesTheSmallestArchiveExactly)
{
    Bytes archive;
    std::string error;
    // A single three-byte member must match the fixture's hand-built archive byte for byte, 38
    // bytes in all.
    ASSERT_TRUE(build_pak({{"abc.txt", {'a', 'b', 'c'}}}, archive, nullptr, error)) << error;
    EXPECT_EQ(archive, make_archive({{"abc.txt", packed_abc(), 3}}));
    EXPECT_EQ(archive.size(), 38u);
}

TEST(BuildPak, RefusesWhatTheFormatCannotHold)
{
    // 1025 members is one past the format's 1024 limit; the errors below are compared whole, not
    // searched.
    std::vector<PakInput> too_many(1025, PakInput{"x", {}});
    struct Case {
        const char* name;
        std::vector<PakInput> inputs;
        const char* message;
    };
    const Case cases[] = {
        {"14-character name", {{"fourteen.chars", {1}}}, "member name must have 1 to 13 characters [fourteen.chars]"},
        {"empty name", {{"", {1}}}, "member name must have 1 to 13 characters []"},
        {"1025 members", too_many, "too many members (1025; 1024 at most)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes archive;
        std::string error;
        EXPECT_FALSE(build_pak(c.inputs, archive, nullptr, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(WritePakFile, ShowMountsWhatItWrites)
{
    TempDir dir;
    // "thirteen.char" has 13 characters, the longest name allowed. "empty" has no bytes.
    // "KLAAR.PCX" differs from "klaar.pcx" only in case.
    const std::vector<PakInput> inputs = {
        {"thirteen.char", text_bytes()},
        {"klaar.pcx", make_pcx_like(PictureKind::plasma, 4, 64, 40)},
        {"empty", {}},
        {"KLAAR.PCX", {'l', 'a', 's', 't'}},
    };
    std::vector<PakStored> stored;
    std::string error;
    ASSERT_TRUE(write_pak_file("w.pak", inputs, &stored, error)) << error;
    // After a successful write, no file named w.pak.part is left beside the archive.
    EXPECT_FALSE(std::filesystem::exists("w.pak.part"));
    ASSERT_EQ(stored.size(), 4u);
    pak_mount("w.pak");
    ASSERT_EQ(entry_count, 4u);
    // The mounted entries come in input order, with the packed sizes write_pak_file reported and
    // the original lengths.
    for (uint32_t i = 0; i < entry_count; ++i) {
        SCOPED_TRACE(inputs[i].name);
        EXPECT_EQ(entries[i].name, inputs[i].name);
        EXPECT_EQ(entries[i].packed_size, stored[i].packed_size);
        EXPECT_EQ(entries[i].unpacked_size, inputs[i].bytes.size());
    }
    for (const char* name : {"thirteen.char", "empty", "klaar.pcx"}) {
        SCOPED_TRACE(name);
        MemFile file = open_resource(name);
        // Opening "klaar.pcx" must give the bytes of the later "KLAAR.PCX", so lookup ignores case
        // and the last matching member is the one read.
        const Bytes expected = std::string(name) == "klaar.pcx" ? inputs[3].bytes
                               : std::string(name) == "empty"   ? inputs[2].bytes
                                                                : inputs[0].bytes;
        EXPECT_EQ(Bytes(file.data, file.data + file.size), expected);
        close_resource(file);
    }
}

} // namespace
