// The archive members' LZ unpacker. A fast loop takes whole runs of control bits and copies
// words while both buffers have room to spare; near either end an exact bit-by-bit loop takes
// over. Both produce the output of the byte-at-a-time definition.
#include "res/lz.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

struct LzState {
    const uint8_t* in;
    const uint8_t* in_end;
    uint8_t* out;
    uint8_t* out_begin;
    uint8_t* out_end;
    uint64_t tag;         // the current tag byte's bits not yet taken, from bit 63 down
    unsigned left;        // how many of them there are (0 to 8)
    uint64_t last_offset; // 0 until an explicit-offset match sets it (offset 0 is never valid)
};

enum Step { step_next, step_end, step_corrupt };

// The fast loop may read this far ahead of the input position and write this far past the
// output position without checking each byte; below these margins the exact loop runs.
constexpr ptrdiff_t fast_input_margin = 32;
constexpr ptrdiff_t fast_output_margin = 16;

} // namespace

[[gnu::always_inline]] inline static uint64_t load_big_endian_64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

[[gnu::always_inline]] inline static void copy_8(uint8_t* to, const uint8_t* from)
{
    uint64_t v;
    std::memcpy(&v, from, 8);
    std::memcpy(to, &v, 8);
}

[[gnu::always_inline]] inline static bool take_bit(LzState& s, unsigned& bit)
{
    if (s.left == 0) {
        if (s.in == s.in_end)
            return false;
        s.tag = uint64_t(*s.in++) << 56;
        s.left = 8;
    }
    bit = unsigned(s.tag >> 63);
    s.tag <<= 1;
    --s.left;
    return true;
}

[[gnu::always_inline]] inline static bool take_gamma(LzState& s, uint32_t& value)
{
    uint32_t v = 1;
    unsigned flag = 0;
    do {
        unsigned digit = 0;
        if (!take_bit(s, flag) || !take_bit(s, digit))
            return false;
        if (v & 0x80000000u)
            return false; // one more digit would not fit in 32 bits
        v = v * 2 + digit;
    } while (flag);
    value = v;
    return true;
}

// The next 64 control bits, as far as they come from the current tag byte and the bytes after
// it; valid only up to the next data byte.
[[gnu::always_inline]] inline static uint64_t peek_bits(const LzState& s)
{
    return s.tag | (load_big_endian_64(s.in) >> s.left);
}

// Reads a gamma number of at most 16 flag-digit pairs from the top of `window`. False when it is
// longer; the caller then reads it bit by bit.
[[gnu::always_inline]] inline static bool peek_gamma(uint64_t window, uint32_t& value, unsigned& bits)
{
    const uint32_t pairs = uint32_t(window >> 32);
    const uint32_t stops = ~pairs & 0xAAAAAAAAu; // the flags that are 0
    if (stops == 0)
        return false;
    const unsigned count = unsigned(std::countl_zero(stops)) / 2 + 1;
    // Gather the digits (every second bit) into the low 16 bits, first digit highest.
    uint32_t digits = pairs & 0x55555555u;
    digits = (digits | (digits >> 1)) & 0x33333333u;
    digits = (digits | (digits >> 2)) & 0x0F0F0F0Fu;
    digits = (digits | (digits >> 4)) & 0x00FF00FFu;
    digits = (digits | (digits >> 8)) & 0x0000FFFFu;
    value = (1u << count) | (digits >> (16 - count));
    bits = 2 * count;
    return true;
}

// Copies forward byte by byte: a match longer than its offset repeats its own output. Works on
// plain pointers so that the fast loop's state can stay in registers.
static uint8_t* copy_bytes_exactly(uint8_t* out, const uint8_t* out_begin, const uint8_t* out_end,
                                   uint64_t offset, uint64_t length)
{
    if (offset == 0 || offset > uint64_t(out - out_begin))
        return nullptr; // reaches before the start
    if (length > uint64_t(out_end - out))
        return nullptr; // would overrun the member
    const uint8_t* from = out - offset;
    for (uint64_t k = 0; k < length; ++k)
        out[k] = from[k];
    return out + length;
}

static bool copy_match_exactly(LzState& s, uint64_t offset, uint64_t length)
{
    uint8_t* end = copy_bytes_exactly(s.out, s.out_begin, s.out_end, offset, length);
    if (!end)
        return false;
    s.out = end;
    return true;
}

// Same result as copy_match_exactly, in 8-byte words. Words may run up to 15 bytes past the
// match; the caller guarantees that room, and later elements overwrite those bytes.
[[gnu::always_inline]] inline static bool copy_match_fast(LzState& s, uint64_t offset, uint64_t length)
{
    if (length + 16 > uint64_t(s.out_end - s.out)) {
        uint8_t* end = copy_bytes_exactly(s.out, s.out_begin, s.out_end, offset, length);
        if (!end)
            return false;
        s.out = end;
        return true;
    }
    if (offset - 1 >= uint64_t(s.out - s.out_begin))
        return false; // distance 0 (wrapping round), or reaching before the start
    uint8_t* out = s.out;
    if (offset >= 8) {
        // Every word reads only bytes written before it: they lie at least 8 bytes back.
        const uint8_t* from = out - offset;
        copy_8(out, from);
        for (uint64_t k = 8; k < length; k += 8)
            copy_8(out + k, from + k);
    } else {
        // The first 8 bytes one by one; after that the output repeats with a period that is
        // a multiple of the offset and at least 8, so words can follow.
        static constexpr uint8_t period[8] = {0, 8, 8, 9, 8, 10, 12, 14};
        for (unsigned k = 0; k < 8; ++k)
            out[k] = out[ptrdiff_t(k) - ptrdiff_t(offset)];
        const unsigned step = period[offset];
        for (uint64_t k = 8; k < length; k += 8)
            copy_8(out + k, out + k - step);
    }
    s.out += length;
    return true;
}

// One element by the definition, one bit at a time, checking every byte.
static Step unpack_element_exactly(LzState& s)
{
    unsigned bit = 0;
    if (!take_bit(s, bit))
        return step_corrupt;
    if (bit == 0) {
        if (s.in == s.in_end || s.out == s.out_end)
            return step_corrupt;
        *s.out++ = *s.in++;
        return step_next;
    }
    if (!take_bit(s, bit))
        return step_corrupt;
    if (bit == 0) {
        uint32_t g = 0;
        uint32_t length = 0;
        if (!take_gamma(s, g))
            return step_corrupt;
        if (g == 2) {
            if (s.last_offset == 0 || !take_gamma(s, length))
                return step_corrupt;
            return copy_match_exactly(s, s.last_offset, length) ? step_next : step_corrupt;
        }
        if (s.in == s.in_end)
            return step_corrupt;
        const uint64_t offset = uint64_t(g - 3) * 256 + *s.in++;
        if (offset > 0xFFFFFFFFu || !take_gamma(s, length))
            return step_corrupt;
        s.last_offset = offset;
        // Short distances get 2 added: their 2- and 3-byte copies have cheaper forms. Added in
        // 64 bits, so that a length near 2^32 cannot wrap round to a short one.
        const uint64_t full_length = uint64_t(length) + (offset < 128 ? 2u : 0u);
        return copy_match_exactly(s, offset, full_length) ? step_next : step_corrupt;
    }
    if (!take_bit(s, bit))
        return step_corrupt;
    if (bit == 0) {
        if (s.in == s.in_end)
            return step_corrupt;
        const unsigned b = *s.in++;
        if (b < 2)
            return step_end; // offset 0: the end marker
        return copy_match_exactly(s, b >> 1, 2 + (b & 1)) ? step_next : step_corrupt;
    }
    unsigned distance = 0;
    for (int k = 0; k < 4; ++k) {
        if (!take_bit(s, bit))
            return step_corrupt;
        distance = distance * 2 + bit;
    }
    if (s.out == s.out_end)
        return step_corrupt;
    if (distance == 0) {
        *s.out++ = 0;
        return step_next;
    }
    if (distance > uint64_t(s.out - s.out_begin))
        return step_corrupt;
    *s.out = s.out[-ptrdiff_t(distance)];
    ++s.out;
    return step_next;
}

// Gamma numbers of up to 4 flag-digit pairs, looked up by the next 8 control bits: the value,
// and how many bits it takes (0 when the number is longer).
struct GammaCode {
    uint8_t value;
    uint8_t bits;
};

static constexpr std::array<GammaCode, 256> make_gamma_table()
{
    std::array<GammaCode, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned v = 1;
        for (unsigned pair = 0; pair < 4; ++pair) {
            const unsigned flag = byte >> (7 - 2 * pair) & 1;
            v = v * 2 + (byte >> (6 - 2 * pair) & 1);
            if (!flag) {
                table[byte] = {uint8_t(v), uint8_t(2 * pair + 2)};
                break;
            }
        }
    }
    return table;
}

static constexpr std::array<GammaCode, 256> gamma_table = make_gamma_table();

// Takes `count` bits of `window` (peeked at the current state) without a branch on whether
// they run into the next tag bytes: those follow one another in the input.
[[gnu::always_inline]] inline static void consume_bits(LzState& s, uint64_t window, unsigned count)
{
    const unsigned bytes = (count + 7 - s.left) >> 3;
    s.in += bytes;
    s.left = (s.left - count) & 7; // what the bytes taken leave over, 0 to 7
    s.tag = (window << count) & ~(~uint64_t(0) >> s.left);
}

// A gamma number at the top of `window`, by table when short; false when it is longer than 16
// pairs, where the caller reads it bit by bit.
[[gnu::always_inline]] inline static bool decode_gamma(uint64_t window, uint32_t& value, unsigned& bits)
{
    const GammaCode code = gamma_table[window >> 56];
    if (code.bits) {
        value = code.value;
        bits = code.bits;
        return true;
    }
    return peek_gamma(window, value, bits);
}

// A gamma number at the current position, whatever its length.
[[gnu::always_inline]] inline static bool take_gamma_fast(LzState& s, uint32_t& value)
{
    const uint64_t window = peek_bits(s);
    unsigned bits = 0;
    if (decode_gamma(window, value, bits)) {
        consume_bits(s, window, bits);
        return true;
    }
    return take_gamma(s, value);
}

// Most matches are short and far enough back for two words, with no further test: the loop
// keeps room for 16 bytes.
[[gnu::always_inline]] inline static bool copy_match_in_loop(LzState& s, uint64_t offset, uint64_t length)
{
    if (length <= 16 && offset >= 8 && offset <= uint64_t(s.out - s.out_begin)) {
        const uint8_t* from = s.out - offset;
        copy_8(s.out, from);
        copy_8(s.out + 8, from + 8);
        s.out += length;
        return true;
    }
    return copy_match_fast(s, offset, length);
}

// Elements while both buffers have their margins; every bounds check that depends on the
// stream's content stays.
[[gnu::always_inline]] inline static Step unpack_elements_fast_on(LzState& s)
{
    if (s.in_end - s.in < fast_input_margin || s.out_end - s.out < fast_output_margin)
        return step_next;
    // The last positions that still have the margins ahead.
    const uint8_t* const in_limit = s.in_end - fast_input_margin;
    const uint8_t* const out_limit = s.out_end - fast_output_margin;
    while (s.in <= in_limit && s.out <= out_limit) {
        const uint64_t window = peek_bits(s);
        if ((window >> 63) == 0) {
            // A run of literals: the zero bits left in this tag byte (or in the next, taken
            // now, when this one is used up), each followed by its byte.
            const unsigned fresh = s.left == 0;
            const unsigned bits = s.left + 8 * fresh;
            const unsigned count = unsigned(std::countl_zero(window | (uint64_t(1) << (63 - bits))));
            s.in += fresh;
            copy_8(s.out, s.in);
            s.out += count;
            s.in += count;
            s.left = bits - count;
            s.tag = (window << count) & ~(~uint64_t(0) >> s.left);
            continue;
        }
        if ((window >> 62 & 1) != 0) {
            // Short match or single byte: both copy 1 to 3 bytes from at most 127 back, so
            // one path without a branch on which serves both.
            const unsigned single = unsigned(window >> 61) & 1;
            consume_bits(s, window, 3 + 4 * single);
            const unsigned b = *s.in;
            const unsigned d = unsigned(window >> 57) & 15;
            // Selected by mask: a branch on `single` would be as unpredictable as the data.
            const unsigned pick = 0u - single;
            const uint64_t distance = ((b >> 1) & ~pick) | (d & pick);
            const unsigned length = ((2 + (b & 1)) & ~pick) | (1 & pick);
            s.in += single ^ 1;
            if (distance - 1 >= uint64_t(s.out - s.out_begin)) {
                if (single && d == 0) {
                    *s.out++ = 0;
                    continue;
                }
                return !single && b < 2 ? step_end : step_corrupt;
            }
            // Byte by byte: at distances 1 and 2 the later bytes are the ones just written.
            const uint8_t* from = s.out - distance;
            s.out[0] = from[0];
            s.out[1] = from[1];
            s.out[2] = from[2];
            s.out += length;
            continue;
        }
        // Far offsets often overflow the table: its misses cost more mispredictions than the
        // bit arithmetic for every offset does.
        uint32_t g = 0;
        unsigned bits = 0;
        if (peek_gamma(window << 2, g, bits)) {
            bits += 2;
        } else {
            consume_bits(s, window, 2);
            if (!take_gamma(s, g))
                return step_corrupt;
            bits = 0;
        }
        uint32_t length = 0;
        if (g == 2) {
            // A repeat: its length follows at once, usually within the same window.
            unsigned length_bits = 0;
            if (bits && decode_gamma(window << bits, length, length_bits)) {
                consume_bits(s, window, bits + length_bits);
            } else {
                if (bits)
                    consume_bits(s, window, bits);
                if (!take_gamma(s, length))
                    return step_corrupt;
            }
            if (s.last_offset == 0 || !copy_match_in_loop(s, s.last_offset, length))
                return step_corrupt;
            continue;
        }
        if (bits)
            consume_bits(s, window, bits);
        const uint64_t offset = uint64_t(g - 3) * 256 + *s.in++;
        if (offset > 0xFFFFFFFFu || !take_gamma_fast(s, length))
            return step_corrupt;
        s.last_offset = offset;
        if (!copy_match_in_loop(s, offset, uint64_t(length) + (offset < 128 ? 2u : 0u)))
            return step_corrupt;
    }
    return step_next;
}

// The state is worked on as a local copy whose address never leaves the inlined helpers: the
// byte stores of the output could otherwise alias it and force every field back to memory.
static Step unpack_elements_fast(LzState& state)
{
    LzState s = state;
    const Step step = unpack_elements_fast_on(s);
    state = s;
    return step;
}

bool lz_unpack(const uint8_t* source, size_t packed_size, uint8_t* destination, size_t unpacked_size)
{
    LzState s{source, source + packed_size, destination, destination, destination + unpacked_size, 0, 0, 0};
    Step step = unpack_elements_fast(s);
    while (step == step_next)
        step = unpack_element_exactly(s);
    // A well-formed member ends exactly at its unpacked size.
    return step == step_end && s.out == s.out_end;
}
