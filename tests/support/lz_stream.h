// Writes LZ streams element by element, bit for bit as the unpacker reads them, so tests can
// spell out streams (including broken ones) without the packer; and the plain byte-by-byte
// reading of the format that the unpacker's fast paths must agree with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct LzStreamWriter {
    std::vector<uint8_t> bytes;
    size_t tag_at = 0;
    int bits_left = 0;

    // A tag byte takes its place in the stream when its first bit is written.
    void bit(unsigned b)
    {
        if (bits_left == 0) {
            tag_at = bytes.size();
            bytes.push_back(0);
            bits_left = 8;
        }
        --bits_left;
        if (b)
            bytes[tag_at] |= uint8_t(1u << bits_left);
    }
    void byte(uint8_t b) { bytes.push_back(b); }
    // Any v >= 2, also beyond 32 bits, so that overflowing numbers can be written too.
    void gamma(uint64_t v)
    {
        int top = 63;
        while (!(v >> top & 1))
            --top;
        for (int k = top - 1; k >= 0; --k) {
            bit(k > 0);
            bit(unsigned(v >> k & 1));
        }
    }
    void literal(uint8_t b) { bit(0); byte(b); }
    // G = offset / 256 + 3; `length_field` is the number as stored (the +2 rule not applied).
    void explicit_match(uint64_t offset, uint64_t length_field)
    {
        bit(1); bit(0);
        gamma(offset / 256 + 3);
        byte(uint8_t(offset & 255));
        gamma(length_field);
    }
    void repeat_match(uint64_t length) { bit(1); bit(0); gamma(2); gamma(length); }
    void short_match(uint8_t offset_byte) { bit(1); bit(1); bit(0); byte(offset_byte); }
    void single_byte(unsigned distance)
    {
        bit(1); bit(1); bit(1);
        for (int k = 3; k >= 0; --k)
            bit(distance >> k & 1);
    }
    void end(uint8_t offset_byte = 0) { short_match(offset_byte); }
};

// Elements counted by kind while reading, for checks that a packer uses them all.
struct LzKindCounts {
    size_t literal = 0, explicit_match = 0, repeat_match = 0, short_match = 0, single_byte = 0;
};

// The format read exactly as defined, one bit and one byte at a time. Returns false on any
// corruption; `out` then holds what was written so far.
inline bool lz_unpack_reference(const uint8_t* in, size_t in_size, std::vector<uint8_t>& out, size_t limit,
                                LzKindCounts* counts = nullptr)
{
    LzKindCounts ignored;
    LzKindCounts& count = counts ? *counts : ignored;
    size_t at = 0;
    unsigned tag = 0;
    int left = 0;
    uint64_t last_offset = 0;
    out.clear();
    auto take_bit = [&](unsigned& b) {
        if (left == 0) {
            if (at == in_size)
                return false;
            tag = in[at++];
            left = 8;
        }
        b = tag >> --left & 1;
        return true;
    };
    auto take_byte = [&](unsigned& b) {
        if (at == in_size)
            return false;
        b = in[at++];
        return true;
    };
    auto take_gamma = [&](uint64_t& v) {
        v = 1;
        unsigned f = 0, d = 0;
        do {
            if (!take_bit(f) || !take_bit(d))
                return false;
            v = v * 2 + d;
            if (v > 0xFFFFFFFFu)
                return false;
        } while (f);
        return true;
    };
    auto copy = [&](uint64_t offset, uint64_t length) {
        if (offset == 0 || offset > out.size() || length > limit - out.size())
            return false;
        for (uint64_t k = 0; k < length; ++k)
            out.push_back(out[out.size() - offset]);
        return true;
    };
    for (;;) {
        unsigned b = 0, v = 0;
        if (!take_bit(b))
            return false;
        if (b == 0) {
            if (!take_byte(v) || out.size() == limit)
                return false;
            out.push_back(uint8_t(v));
            ++count.literal;
            continue;
        }
        if (!take_bit(b))
            return false;
        if (b == 0) {
            uint64_t g = 0, length = 0;
            if (!take_gamma(g))
                return false;
            if (g == 2) {
                if (last_offset == 0 || !take_gamma(length) || !copy(last_offset, length))
                    return false;
                ++count.repeat_match;
                continue;
            }
            if (!take_byte(v))
                return false;
            const uint64_t offset = (g - 3) * 256 + v;
            if (offset > 0xFFFFFFFFu || !take_gamma(length))
                return false;
            last_offset = offset;
            if (!copy(offset, length + (offset < 128 ? 2 : 0)))
                return false;
            ++count.explicit_match;
            continue;
        }
        if (!take_bit(b))
            return false;
        if (b == 0) {
            if (!take_byte(v))
                return false;
            if (v < 2)
                return out.size() == limit;
            if (!copy(v >> 1, 2 + (v & 1)))
                return false;
            ++count.short_match;
            continue;
        }
        unsigned d = 0;
        for (int k = 0; k < 4; ++k) {
            if (!take_bit(b))
                return false;
            d = d * 2 + b;
        }
        if (out.size() == limit || d > out.size())
            return false;
        out.push_back(d == 0 ? 0 : out[out.size() - d]);
        ++count.single_byte;
    }
}
