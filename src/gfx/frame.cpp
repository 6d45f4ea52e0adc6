// Frame geometry, the working frame, and the fade table with its per-frame use.
// Built with -ffp-contract=off: the table's double-precision rows must round step by step.
#include "gfx/frame.h"

#include <cstdlib>

#include "platform/fatal_error.h"

int32_t frame_width = 0;
int32_t frame_height = 0;
uint32_t frame_pixels = 0;
Pixel* frame_buffer = nullptr;
uint8_t* fade_table = nullptr;
int32_t picture_width = 0;
int32_t picture_height = 0;

void build_fade_table()
{
    fade_table = static_cast<uint8_t*>(std::malloc(fade_levels * 256));
    if (!fade_table)
        fatal_error("out of memory");
    for (unsigned i = 0; i < 128; ++i)
        for (unsigned j = 0; j < 256; ++j)
            fade_table[i * 256 + j] = uint8_t(i * j / 127);

    // Toward white in doubles, rounded as written: where the exact result is whole, t can land
    // a hair below it and truncate to one less, e.g. entry (148, 1) is 40, not 41. Stored
    // shows depend on those exact entries.
    const double q = 1.0 / 127.0;
    for (int k = 0; k < 128; ++k) {
        const double a = 1.0 - k * q;
        for (int j = 0; j < 256; ++j) {
            const double t = 255.0 - (255 - j) * a;
            fade_table[(128 + k) * 256 + j] = uint8_t(int(t));
        }
    }
}

Pixel* alloc_pixels(int32_t count)
{
    if (count < 0)
        fatal_error("cannot allocate %d pixels", count);
    Pixel* pixels = static_cast<Pixel*>(std::malloc(size_t(count) * sizeof(Pixel)));
    if (!pixels && count > 0)
        fatal_error("out of memory for %d pixels", count);
    return pixels;
}

void fill_frame(Pixel* pixels, uint32_t value)
{
    for (uint32_t i = 0; i < frame_pixels; ++i)
        pixels[i] = value;
}

void apply_fade(Pixel* pixels, int32_t level)
{
    // A level out of range would read outside the table; the callers keep it in, this makes sure.
    if (level < 0)
        level = 0;
    if (level > fade_levels - 1)
        level = fade_levels - 1;
    const uint8_t* row = fade_table + level * 256;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (uint32_t i = 0; i < frame_pixels; ++i, bytes += 4) {
        bytes[0] = row[bytes[0]];
        bytes[1] = row[bytes[1]];
        bytes[2] = row[bytes[2]];
    }
}
