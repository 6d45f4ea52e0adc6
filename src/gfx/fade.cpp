// The fused copy and fade: plain, as arithmetic in 16-bit lanes (SSE2, AVX2) and as byte
// permutes over the whole table row in registers (AVX-512 VBMI).
#include "gfx/fade.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gfx/simd.h"

#if SIMD_X86
#include <immintrin.h>
#endif

static void copy_faded_scalar(Pixel* dst, const Pixel* src, uint32_t count, const uint8_t* row)
{
    for (uint32_t i = 0; i < count; ++i) {
        const Pixel p = src[i];
        dst[i] = (p & 0xFF000000) | Pixel(row[(p >> 16) & 0xFF]) << 16 |
                 Pixel(row[(p >> 8) & 0xFF]) << 8 | row[p & 0xFF];
    }
}

#if SIMD_X86
// Every row of the table follows one rule, entry = flip ^ (((v ^ flip) x scale + bias) / 127):
// the darkening rows i with flip 0, scale i, bias 0; the rows 128 + k toward white with flip 255,
// scale 127 - k, bias 126 (255 - ceil(...)). The double-precision rounding of the building
// breaks the rule at a few entries (column 1 of rows 148, 149, ...), so a row is checked against
// the table before each use and the entries that differ are patched in by value.
constexpr int max_patches = 1; // the built table needs one at most
struct FadeRule {
    uint8_t flip;
    uint16_t scale, bias;
    int patches;
    uint8_t column[max_patches], value[max_patches];
};

static uint8_t apply_rule(const FadeRule& rule, unsigned v)
{
    return uint8_t(rule.flip ^ (((v ^ rule.flip) * rule.scale + rule.bias) / 127));
}

// False when the row strays from the rule at more places than can be patched.
static bool make_fade_rule(int level, const uint8_t* row, FadeRule& rule)
{
    const bool dark = level < 128;
    rule.flip = dark ? 0 : 0xFF;
    rule.scale = uint16_t(dark ? level : 255 - level);
    rule.bias = dark ? 0 : 126;
    rule.patches = 0;
    for (unsigned v = 0; v < 256; ++v) {
        if (row[v] == apply_rule(rule, v))
            continue;
        if (rule.patches == max_patches)
            return false;
        rule.column[rule.patches] = uint8_t(v);
        rule.value[rule.patches] = row[v];
        ++rule.patches;
    }
    return true;
}

// The rule over `bytes`-wide registers, written once: the compiler makes SSE2 or AVX2 code of it
// inside the wrapper it is inlined into. Each 16-bit lane holds one byte; the largest dividend,
// 255 x 127 + 126 = 32511, fits, and for every dividend up to there x / 127 is exactly the high
// half of x x 33027, shifted down 6 (33027 is 2^22 / 127 rounded up).
template <int bytes>
struct FadeLanes {
    typedef uint8_t u8 __attribute__((vector_size(bytes)));
    typedef uint16_t u16 __attribute__((vector_size(bytes)));
};
constexpr uint16_t reciprocal_127 = 33027;

// The high half of each 16-bit product, which plain vector code cannot say; these inline into
// the kernel of their own width once that is inlined into its target's wrapper.
[[gnu::target("sse2")]] static inline void multiply_high(FadeLanes<16>::u16& x, uint16_t factor)
{
    x = (FadeLanes<16>::u16)_mm_mulhi_epu16((__m128i)x, _mm_set1_epi16(short(factor)));
}

[[gnu::target("avx2")]] static inline void multiply_high(FadeLanes<32>::u16& x, uint16_t factor)
{
    x = (FadeLanes<32>::u16)_mm256_mulhi_epu16((__m256i)x, _mm256_set1_epi16(short(factor)));
}

template <int bytes>
[[gnu::always_inline]] inline void fade_lanes(typename FadeLanes<bytes>::u16& v, uint16_t scale,
                                              uint16_t bias)
{
    v = v * scale + bias;
    multiply_high(v, reciprocal_127);
    v >>= 6;
}

template <int bytes, bool patched>
[[gnu::always_inline]] inline void copy_faded_lanes(Pixel* dst, const Pixel* src, uint32_t count,
                                                     const uint8_t* row, const FadeRule& rule)
{
    using u8 = typename FadeLanes<bytes>::u8;
    using u16 = typename FadeLanes<bytes>::u16;
    constexpr uint32_t step = bytes / 4;
    const FadeRule r = rule; // a copy the byte stores below cannot be taken to change
    u8 colour; // the three colour bytes of each pixel; the fourth passes through
    for (int k = 0; k < bytes; ++k)
        colour[k] = k % 4 == 3 ? 0 : 0xFF;
    uint32_t i = 0;
    for (; i + step <= count; i += step) {
        u8 p;
        std::memcpy(&p, src + i, bytes);
        const u16 v = (u16)(p ^ r.flip);
        u16 low = v & 0xFF, high = v >> 8;
        fade_lanes<bytes>(low, r.scale, r.bias);
        fade_lanes<bytes>(high, r.scale, r.bias);
        u8 out = (u8)(low | (high << 8)) ^ r.flip;
        if constexpr (patched) {
            for (int k = 0; k < max_patches; ++k) { // every slot is used when patched
                const u8 hit = (u8)(p == r.column[k]);
                out = (out & ~hit) | (hit & r.value[k]);
            }
        }
        out = (out & colour) | (p & ~colour);
        std::memcpy(dst + i, &out, bytes);
    }
    copy_faded_scalar(dst + i, src + i, count - i, row);
}

// The patch is chosen once per frame, not per register.
template <int bytes>
[[gnu::always_inline]] inline void copy_faded_vector(Pixel* dst, const Pixel* src, uint32_t count,
                                                     const uint8_t* row, const FadeRule& rule)
{
    if (rule.patches)
        copy_faded_lanes<bytes, true>(dst, src, count, row, rule);
    else
        copy_faded_lanes<bytes, false>(dst, src, count, row, rule);
}

[[gnu::target("sse2")]] static void copy_faded_sse2(Pixel* dst, const Pixel* src, uint32_t count,
                                                    const uint8_t* row, const FadeRule& rule)
{
    copy_faded_vector<16>(dst, src, count, row, rule);
}

[[gnu::target("avx2")]] static void copy_faded_avx2(Pixel* dst, const Pixel* src, uint32_t count,
                                                    const uint8_t* row, const FadeRule& rule)
{
    copy_faded_vector<32>(dst, src, count, row, rule);
}

// The whole 256-byte row lives in four registers: two two-register permutes look up the low and
// the high half for every byte, and the byte's top bit picks between them.
struct FadeRow512 {
    __m512i part[4];
};

[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline void
fade_64(const FadeRow512& row, __m512i& p)
{
    constexpr __mmask64 colour = 0x7777777777777777; // not the fourth byte of a pixel
    const __m512i low = _mm512_permutex2var_epi8(row.part[0], p, row.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(row.part[2], p, row.part[3]);
    p = _mm512_mask_blend_epi8(colour, p, _mm512_mask_blend_epi8(_mm512_movepi8_mask(p), low, high));
}

// Fewer than 16 pixels, by mask.
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline void
fade_part_64(const FadeRow512& row, Pixel* dst, const Pixel* src, uint32_t count)
{
    if (count == 0)
        return;
    const __mmask16 part = __mmask16((1u << count) - 1);
    __m512i p = _mm512_maskz_loadu_epi32(part, src);
    fade_64(row, p);
    _mm512_mask_storeu_epi32(dst, part, p);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] static void
copy_faded_vbmi(Pixel* dst, const Pixel* src, uint32_t count, const uint8_t* row)
{
    FadeRow512 table;
    for (int k = 0; k < 4; ++k)
        table.part[k] = _mm512_loadu_si512(row + 64 * k);
    // Stores that straddle two cache lines cost more than the permutes: the first few pixels
    // go by mask so that the rest are stored whole lines at a time.
    const uint32_t misaligned = uint32_t(reinterpret_cast<uintptr_t>(dst) % 64 / sizeof(Pixel));
    uint32_t i = std::min(count, misaligned ? 16 - misaligned : 0u);
    fade_part_64(table, dst, src, i);
    for (; i + 16 <= count; i += 16) {
        __m512i p = _mm512_loadu_si512(src + i);
        fade_64(table, p);
        _mm512_storeu_si512(dst + i, p);
    }
    fade_part_64(table, dst + i, src + i, count - i);
}

#endif

void copy_faded(Pixel* dst, const Pixel* src, int32_t level)
{
    if (level < 0)
        level = 0;
    if (level > fade_levels - 1)
        level = fade_levels - 1;
    const uint8_t* row = fade_table + level * 256;
#if SIMD_X86
    if (simd_level >= simd_vbmi) {
        copy_faded_vbmi(dst, src, frame_pixels, row);
        return;
    }
    FadeRule rule;
    if (simd_level == simd_scalar || !make_fade_rule(level, row, rule))
        copy_faded_scalar(dst, src, frame_pixels, row);
    else if (simd_level == simd_avx2)
        copy_faded_avx2(dst, src, frame_pixels, row, rule);
    else
        copy_faded_sse2(dst, src, frame_pixels, row, rule);
#else
    copy_faded_scalar(dst, src, frame_pixels, row);
#endif
}
