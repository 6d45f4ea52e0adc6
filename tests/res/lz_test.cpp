// The LZ unpacker: the format's worked streams, corrupt streams of every kind, and agreement of
// the fast paths with the byte-by-byte reading.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "res/lz.h"
#include "support/lz_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

static Bytes unpack_or_fail(const Bytes& stream, size_t size, bool& ok)
{
    Bytes out(size, 0xEE);
    ok = lz_unpack(stream.data(), stream.size(), out.data(), out.size());
    return out;
}

TEST(LzUnpack, WorkedStreams)
{
    struct Case {
        const char* name;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"end marker only", {0xC0, 0x00}, {}},
        // tag 18: literal, literal, literal, then 1 1 0 and the end marker's byte
        {"three literals", {0x18, 0x61, 0x62, 0x63, 0x00}, {0x61, 0x62, 0x63}},
        // literal a; short match byte 03: offset 1, length 3, copying bytes it has just written
        {"overlapping short match", {0x6C, 0x61, 0x03, 0x00}, {0x61, 0x61, 0x61, 0x61}},
        // four literals; explicit match G=3, offset byte 04, L=2 (+2: offset below 128); the next
        // tag byte 20 comes after the offset byte; repeat match of 2; tag C0 and the end marker
        {"explicit then repeat",
         {0x09, 0x61, 0x62, 0x63, 0x64, 0x04, 0x20, 0xC0, 0x00},
         {0x61, 0x62, 0x63, 0x64, 0x61, 0x62, 0x63, 0x64, 0x61, 0x62}},
        // 1 1 1 0 0 0 0 writes a zero byte; the end marker's bits straddle two tag bytes
        {"zero byte", {0xE1, 0x80, 0x00}, {0x00}},
        {"end marker byte 01", {0x18, 0x61, 0x62, 0x63, 0x01}, {0x61, 0x62, 0x63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const Bytes out = unpack_or_fail(c.stream, c.expected.size(), ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.expected);
    }
}

// 0, 1, 2, ... as literals, so every copied byte tells where it came from.
static void write_counting_literals(LzStreamWriter& w, int count)
{
    for (int k = 0; k < count; ++k)
        w.literal(uint8_t(k));
}

TEST(LzUnpack, ElementsBuiltBitByBit)
{
    struct Case {
        const char* name;
        std::function<void(LzStreamWriter&)> write;
        Bytes tail; // expected output after the counting literals
        int literals;
    };
    const Case cases[] = {
        {"offset 200 copies L", [](LzStreamWriter& w) { w.explicit_match(200, 2); }, {0, 1}, 200},
        {"offset 127 copies L+2", [](LzStreamWriter& w) { w.explicit_match(127, 2); }, {73, 74, 75, 76}, 200},
        {"offset 128 copies L", [](LzStreamWriter& w) { w.explicit_match(128, 2); }, {72, 73}, 200},
        // G = 4 (bits 1 0 0 0), offset byte 2C: 256 + 44
        {"offset 300, no +2", [](LzStreamWriter& w) { w.explicit_match(300, 3); }, {0, 1, 2}, 300},
        {"short match keeps the last offset",
         [](LzStreamWriter& w) {
             w.explicit_match(10, 2); // 4 bytes at 20..23 from 10..13
             w.short_match(3 << 1);   // offset 3, length 2: the bytes at 21 and 22
             w.repeat_match(2);       // offset 10 again, at 26: the bytes at 16 and 17
         },
         {10, 11, 12, 13, 11, 12, 16, 17}, 20},
        {"single byte from 15 back keeps the last offset",
         [](LzStreamWriter& w) {
             w.explicit_match(16, 2); // 4 bytes: 4, 5, 6, 7
             w.single_byte(15);       // byte at 24 - 15 = 9
             w.single_byte(0);        // a zero byte
             w.repeat_match(3);       // offset 16 again: bytes 10, 11, 12
         },
         {4, 5, 6, 7, 9, 0, 10, 11, 12}, 20},
        {"long overlapping copy", [](LzStreamWriter& w) { w.explicit_match(3, 38); },
         {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LzStreamWriter w;
        write_counting_literals(w, c.literals);
        c.write(w);
        w.end();
        Bytes expected;
        for (int k = 0; k < c.literals; ++k)
            expected.push_back(uint8_t(k));
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        bool ok = false;
        const Bytes out = unpack_or_fail(w.bytes, expected.size(), ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, expected);
    }
}

TEST(LzUnpack, WorkedStreamBytesAreAsWritten)
{
    LzStreamWriter w;
    for (char c : std::string("abcd"))
        w.literal(uint8_t(c));
    w.explicit_match(4, 2);
    w.repeat_match(2);
    w.end();
    EXPECT_EQ(w.bytes, (Bytes{0x09, 0x61, 0x62, 0x63, 0x64, 0x04, 0x20, 0xC0, 0x00}));
}

TEST(LzUnpack, RefusesEveryCorruption)
{
    // Each case writes its elements after `produced` bytes of output already exist; the same
    // case also runs behind a long prefix, before padding and (unless it is about the output's
    // end) with spare output, so that the word-wise loop meets it.
    struct Case {
        const char* name;
        std::function<void(LzStreamWriter&, size_t produced)> write;
        size_t extra_size; // unpacked size beyond the prefix
        bool drop_last_byte = false;
        bool behind_prefix = true; // false where the prefix would make the stream valid
        bool overruns = false;     // the output's exact size is the point
    };
    const Case cases[] = {
        {"stream ends inside a literal", [](LzStreamWriter& w, size_t) { w.literal('a'); }, 1, true},
        {"stream ends where a tag byte is due",
         [](LzStreamWriter& w, size_t) { for (int k = 0; k < 8; ++k) w.literal('a'); }, 9},
        {"output overrun by a literal",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.literal('b'); w.end(); }, 1, false, true, true},
        {"output overrun by a match",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.explicit_match(1, 30); w.end(); }, 20, false, true, true},
        {"output overrun by a single byte",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.single_byte(0); w.end(); }, 1, false, true, true},
        {"short match before the start",
         [](LzStreamWriter& w, size_t p) { w.short_match(uint8_t((p + 1) << 1)); w.end(); }, 3},
        {"explicit match before the start",
         [](LzStreamWriter& w, size_t p) { w.literal('a'); w.explicit_match(p + 2, 2); w.end(); }, 5},
        {"single byte before the start",
         [](LzStreamWriter& w, size_t p) { w.single_byte(unsigned(p + 1)); w.end(); }, 1, false, false},
        {"distance 0", [](LzStreamWriter& w, size_t) { w.literal('a'); w.explicit_match(0, 2); w.end(); }, 5},
        {"repeat before any explicit offset",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.repeat_match(2); w.end(); }, 3},
        {"gamma of 33 digits",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.explicit_match(1, uint64_t(1) << 32); w.end(); }, 5},
        {"offset beyond 32 bits",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.explicit_match(uint64_t(1) << 32, 2); w.end(); }, 5},
        // Sized so that a length wrapping round to 1 would fill the output exactly.
        {"length beyond 32 bits after +2",
         [](LzStreamWriter& w, size_t) {
             w.literal('a');
             w.explicit_match(1, 0xFFFFFFFFu);
             for (int k = 0; k < 20; ++k)
                 w.literal('b');
             w.end();
         },
         22, false, true, true},
        {"stream ends before the output is full",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.end(); }, 2},
        {"stream ends with end marker byte 01 before the output is full",
         [](LzStreamWriter& w, size_t) { w.literal('a'); w.end(1); }, 2},
        {"no end marker", [](LzStreamWriter& w, size_t) { w.literal('a'); }, 1},
    };
    for (const Case& c : cases) {
        for (size_t prefix : {size_t(0), size_t(40)}) {
            if (prefix && !c.behind_prefix)
                continue; // a single byte reaches 15 bytes back at most
            SCOPED_TRACE(std::string(c.name) + (prefix ? " after a prefix" : ""));
            LzStreamWriter w;
            for (size_t k = 0; k < prefix; ++k)
                w.literal(uint8_t(k * 7));
            c.write(w, prefix);
            if (c.drop_last_byte)
                w.bytes.pop_back();
            else if (prefix)
                w.bytes.insert(w.bytes.end(), 40, 0xFF); // margin for the fast loop, never read
            Bytes out(prefix + c.extra_size + (prefix && !c.overruns ? 32 : 0));
            Bytes reference;
            EXPECT_FALSE(lz_unpack(w.bytes.data(), w.bytes.size(), out.data(), out.size()));
            EXPECT_FALSE(lz_unpack_reference(w.bytes.data(), w.bytes.size(), reference, out.size()));
        }
    }
}

TEST(LzUnpack, EmptyInputsAreCorrupt)
{
    uint8_t out[4];
    EXPECT_FALSE(lz_unpack(nullptr, 0, out, 0));
    EXPECT_FALSE(lz_unpack(nullptr, 0, out, sizeof out));
    const uint8_t end[] = {0xC0, 0x00};
    EXPECT_TRUE(lz_unpack(end, sizeof end, nullptr, 0));
}

// Streams mixing every element at every distance class, long enough for the fast loop, must
// unpack exactly as the byte-by-byte reading does.
TEST(LzUnpack, FastPathsAgreeWithTheDefinition)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        LzStreamWriter w;
        size_t produced = 0;
        uint64_t last = 0;
        for (int e = 0; e < 3000; ++e) {
            const uint32_t kind = next(10);
            if (kind < 3 || produced < 20) {
                w.literal(uint8_t(next(256)));
                produced += 1;
            } else if (kind == 3) {
                w.single_byte(next(16));
                produced += 1;
            } else if (kind == 4) {
                const uint32_t offset = 1 + next(127);
                if (offset > produced) continue;
                const uint32_t length = 2 + next(2);
                w.short_match(uint8_t(offset << 1 | (length - 2)));
                produced += length;
            } else if (kind == 5 && last) {
                const uint32_t length = 2 + next(round % 4 == 0 ? 3000 : 40);
                w.repeat_match(length);
                produced += length;
            } else {
                const uint32_t offset = 1 + next(uint32_t(produced < 70000 ? produced : 70000));
                const uint32_t length = 2 + next(kind == 9 ? 300 : 20);
                w.explicit_match(offset, length);
                produced += length + (offset < 128 ? 2 : 0);
                last = offset;
            }
        }
        w.end();
        Bytes expected;
        ASSERT_TRUE(lz_unpack_reference(w.bytes.data(), w.bytes.size(), expected, produced));
        Bytes out(produced);
        ASSERT_TRUE(lz_unpack(w.bytes.data(), w.bytes.size(), out.data(), out.size()));
        ASSERT_EQ(out, expected);
        // A buffer one byte short, or one byte long, is refused.
        Bytes shorter(produced - 1), longer(produced + 1);
        EXPECT_FALSE(lz_unpack(w.bytes.data(), w.bytes.size(), shorter.data(), shorter.size()));
        EXPECT_FALSE(lz_unpack(w.bytes.data(), w.bytes.size(), longer.data(), longer.size()));
    }
}

} // namespace
