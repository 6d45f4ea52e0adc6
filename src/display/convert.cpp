// The row converters, each as plain code and as vector kernels picked by simd_level, and the
// placement of a doubled frame.
#include "display/convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gfx/simd.h"

#if SIMD_X86
#include <immintrin.h>
#endif

int32_t lock_pitch = 0;

uint16_t pack_555(uint32_t pixel)
{
    return uint16_t(((pixel & 0xF80000) >> 9) + ((pixel & 0xF800) >> 6) + ((pixel & 0xF8) >> 3));
}

uint16_t pack_565(uint32_t pixel)
{
    return uint16_t(((pixel & 0xF80000) >> 8) + ((pixel & 0xFC00) >> 5) + ((pixel & 0xF8) >> 3));
}

// A 16-bit layout for the vector kernels, as shift-then-mask per channel (blue is the same in
// both: its top five bits land at the bottom); `pack` is the plain form, used for the tails.
struct Layout16 {
    uint16_t (*pack)(uint32_t);
    int red_shift;
    uint32_t red_mask;
    int green_shift;
    uint32_t green_mask;
};
constexpr Layout16 layout_555{pack_555, 9, 0x7C00, 6, 0x03E0};
constexpr Layout16 layout_565{pack_565, 8, 0xF800, 5, 0x07E0};

// The one difference between the plain and the doubled 16-bit forms: a doubled value goes out as
// two equal pixels side by side, on this row and one pitch below.
template <bool doubled>
static void store_16(uint8_t* dst, ptrdiff_t pitch, uint32_t value)
{
    if constexpr (doubled) {
        const uint32_t pair = value + (value << 16);
        std::memcpy(dst, &pair, 4);
        std::memcpy(dst + pitch, &pair, 4);
    } else {
        const uint16_t single = uint16_t(value);
        std::memcpy(dst, &single, 2);
    }
}

template <bool doubled>
constexpr int bytes_out_16 = doubled ? 4 : 2; // destination bytes per source pixel, along a row

template <const Layout16& layout, bool doubled>
static void convert_16_scalar(uint8_t* dst, const Pixel* src, uint32_t count)
{
    const ptrdiff_t pitch = lock_pitch;
    for (uint32_t i = 0; i < count; ++i)
        store_16<doubled>(dst + i * bytes_out_16<doubled>, pitch, layout.pack(src[i]));
}

#if SIMD_X86
// The vector form, written once for every register width: the compiler turns it into SSE2, AVX2
// or AVX-512 code inside the wrapper whose target it is inlined into. `step` pixels per turn.
template <int step>
struct Lanes {
    typedef uint32_t u32 __attribute__((vector_size(step * 4)));
    typedef uint16_t u16 __attribute__((vector_size(step * 2)));
};

template <const Layout16& layout, bool doubled, int step>
[[gnu::always_inline]] inline void convert_16_vector(uint8_t* dst, const Pixel* src, uint32_t count)
{
    using u32 = typename Lanes<step>::u32;
    const ptrdiff_t pitch = lock_pitch;
    uint32_t i = 0;
    for (; i + step <= count; i += step) {
        u32 p;
        std::memcpy(&p, src + i, sizeof p);
        const u32 v = ((p >> layout.red_shift) & layout.red_mask) |
                      ((p >> layout.green_shift) & layout.green_mask) | ((p >> 3) & 0x1F);
        uint8_t* out = dst + i * bytes_out_16<doubled>;
        if constexpr (doubled) {
            const u32 pair = v | (v << 16);
            std::memcpy(out, &pair, sizeof pair);
            std::memcpy(out + pitch, &pair, sizeof pair);
        } else {
            const auto narrow = __builtin_convertvector(v, typename Lanes<step>::u16);
            std::memcpy(out, &narrow, sizeof narrow);
        }
    }
    convert_16_scalar<layout, doubled>(dst + i * bytes_out_16<doubled>, src + i, count - i);
}

template <const Layout16& layout, bool doubled>
[[gnu::target("sse2")]] static void convert_16_sse2(uint8_t* dst, const Pixel* src, uint32_t count)
{
    convert_16_vector<layout, doubled, 8>(dst, src, count);
}

template <const Layout16& layout, bool doubled>
[[gnu::target("avx2")]] static void convert_16_avx2(uint8_t* dst, const Pixel* src, uint32_t count)
{
    convert_16_vector<layout, doubled, 16>(dst, src, count);
}

template <const Layout16& layout, bool doubled>
[[gnu::target("avx512f,avx512bw")]] static void convert_16_avx512(uint8_t* dst, const Pixel* src,
                                                                  uint32_t count)
{
    convert_16_vector<layout, doubled, 32>(dst, src, count);
}

#endif

// Packed 24 bits: eight pixels make six whole 32-bit words; a row's last width mod 8 pixels go
// byte by byte so that no width leaves pixels unconverted.
static void convert_24_scalar(uint8_t* dst, const Pixel* src, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, dst += 24) {
        const Pixel* p = src + i;
        const uint32_t words[6] = {
            (p[0] & 0xFFFFFF) | (p[1] << 24),        (((p[1] >> 8) & 0xFFFF)) | (p[2] << 16),
            ((p[2] >> 16) & 0xFF) | (p[3] << 8),     (p[4] & 0xFFFFFF) | (p[5] << 24),
            (((p[5] >> 8) & 0xFFFF)) | (p[6] << 16), ((p[6] >> 16) & 0xFF) | (p[7] << 8),
        };
        std::memcpy(dst, words, sizeof words);
    }
    for (; i < count; ++i, dst += 3)
        std::memcpy(dst, src + i, 3); // little-endian: blue, green, red
}

#if SIMD_X86
[[gnu::target("avx2")]] static void convert_24_avx2(uint8_t* dst, const Pixel* src, uint32_t count)
{
    // Within each 16-byte half drop every fourth byte, then close the gap between the halves.
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i close = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, dst += 24) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, squeeze), close);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(packed, 1));
    }
    convert_24_scalar(dst, src + i, count - i);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] static void convert_24_vbmi(uint8_t* dst,
                                                                          const Pixel* src,
                                                                          uint32_t count)
{
    alignas(64) uint8_t order[64] = {};
    for (int k = 0; k < 48; ++k)
        order[k] = uint8_t(k / 3 * 4 + k % 3);
    const __m512i squeeze = _mm512_load_si512(order);
    constexpr __mmask64 first_48 = (__mmask64(1) << 48) - 1;
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16, dst += 48) {
        const __m512i p = _mm512_loadu_si512(src + i);
        _mm512_mask_storeu_epi8(dst, first_48, _mm512_maskz_permutexvar_epi8(~__mmask64(0), squeeze, p));
    }
    convert_24_scalar(dst, src + i, count - i);
}

#endif

// Every kernel takes a pixel count; the public converters take the row length in bytes.
using ConvertPixels = void (*)(uint8_t* dst, const Pixel* src, uint32_t count);
struct RowKernels {
    ConvertPixels row_24, row_555, row_565, row_555x2, row_565x2;
};

// Indexed by SimdLevel. SSE2 has no byte shuffle, so its 24-bit form stays plain.
static const RowKernels row_kernels[] = {
    {convert_24_scalar, convert_16_scalar<layout_555, false>, convert_16_scalar<layout_565, false>,
     convert_16_scalar<layout_555, true>, convert_16_scalar<layout_565, true>},
#if SIMD_X86
    {convert_24_scalar, convert_16_sse2<layout_555, false>, convert_16_sse2<layout_565, false>,
     convert_16_sse2<layout_555, true>, convert_16_sse2<layout_565, true>},
    {convert_24_avx2, convert_16_avx2<layout_555, false>, convert_16_avx2<layout_565, false>,
     convert_16_avx2<layout_555, true>, convert_16_avx2<layout_565, true>},
    {convert_24_vbmi, convert_16_avx512<layout_555, false>, convert_16_avx512<layout_565, false>,
     convert_16_avx512<layout_555, true>, convert_16_avx512<layout_565, true>},
#endif
};

void convert_row_32(uint8_t* dst, const Pixel* src, uint32_t length)
{
    std::memcpy(dst, src, length / 4 * 4);
}

void convert_row_24(uint8_t* dst, const Pixel* src, uint32_t length)
{
    row_kernels[simd_level].row_24(dst, src, length / 4);
}

void convert_row_555(uint8_t* dst, const Pixel* src, uint32_t length)
{
    row_kernels[simd_level].row_555(dst, src, length / 4);
}

void convert_row_565(uint8_t* dst, const Pixel* src, uint32_t length)
{
    row_kernels[simd_level].row_565(dst, src, length / 4);
}

void convert_row_555x2(uint8_t* dst, const Pixel* src, uint32_t length)
{
    row_kernels[simd_level].row_555x2(dst, src, length / 4);
}

void convert_row_565x2(uint8_t* dst, const Pixel* src, uint32_t length)
{
    row_kernels[simd_level].row_565x2(dst, src, length / 4);
}

ConvertRow choose_row_converter(int32_t pixel_mode, int32_t rgb_layout)
{
    constexpr int32_t layout_555_code = 1, layout_565_code = 2;
    switch (pixel_mode) {
    case 32:
        return convert_row_32;
    case 24:
        return convert_row_24;
    case 16:
    case 15:
        return rgb_layout == layout_555_code   ? convert_row_555
               : rgb_layout == layout_565_code ? convert_row_565
                                               : nullptr;
    case 216:
    case 215:
        return rgb_layout == layout_555_code   ? convert_row_555x2
               : rgb_layout == layout_565_code ? convert_row_565x2
                                               : nullptr;
    default:
        return nullptr;
    }
}

DoubledPlacement place_doubled(int32_t width, int32_t height, int32_t surface_height, int32_t pitch)
{
    DoubledPlacement at{};
    if (width <= 0 || height <= 0 || surface_height <= 0 || pitch <= 0)
        return at;
    // A surface taller than the doubled picture gets equal bands above and below (the odd row
    // below): 40 rows each for a 320 x 200 frame in 480 rows. A shorter one is filled from the top.
    const int64_t spare_rows = int64_t(surface_height) - 2 * int64_t(height);
    const int64_t top_rows = spare_rows > 0 ? spare_rows / 2 : 0;
    const int64_t rows = std::min<int64_t>(height, (surface_height - top_rows) / 2);
    const int64_t bottom_row = top_rows + 2 * rows;
    at.top_band = uint32_t(top_rows * pitch);
    at.first_row = at.top_band;
    at.rows = int32_t(rows);
    at.bottom_start = uint32_t(bottom_row * pitch);
    at.bottom_band = uint32_t((surface_height - bottom_row) * pitch);
    // Each source pixel covers 4 bytes across; a row never runs on past its pitch.
    at.row_length = uint32_t(std::min<int64_t>(width, pitch / 4) * 4);
    return at;
}

void draw_doubled(uint8_t* base, int32_t surface_height, const Pixel* frame, ConvertRow convert)
{
    const DoubledPlacement at = place_doubled(frame_width, frame_height, surface_height, lock_pitch);
    std::memset(base, 0, at.top_band);
    std::memset(base + at.bottom_start, 0, at.bottom_band);
    if (!convert)
        return;
    uint8_t* dst = base + at.first_row;
    for (int32_t y = 0; y < at.rows; ++y, dst += 2 * ptrdiff_t(lock_pitch))
        convert(dst, frame + size_t(y) * size_t(frame_width), at.row_length);
}
