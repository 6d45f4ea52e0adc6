// The TGA writer: uncompressed 24-bit pictures.
#include "gfx/tga.h"

#include <cstdio>

static constexpr size_t tga_header_size = 18;
static constexpr uint8_t tga_true_colour = 2;
static constexpr uint8_t tga_bits_per_pixel = 24;
static constexpr int32_t tga_side_limit = 0xffff;

// The header says the first row is the bottom one, so the pixel rows go bottom up.
bool write_tga(const char* name, const Pixel* pixels, int32_t width, int32_t height)
{
    if (width < 0 || height < 0 || width > tga_side_limit || height > tga_side_limit)
        return false;
    if (!pixels && width > 0 && height > 0)
        return false;
    FILE* file = std::fopen(name, "wb");
    if (!file)
        return false;
    const uint8_t header[tga_header_size] = {
        0, 0, tga_true_colour, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
        tga_bits_per_pixel, 0,
    };
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    // One row at a time through a small buffer: blue, green, red of each pixel, the fourth
    // byte left out.
    uint8_t row_bytes[3 * 1024];
    for (int32_t y = height - 1; y >= 0 && written; --y) {
        const Pixel* row = pixels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width && written;) {
            size_t n = 0;
            for (; x < width && n < sizeof row_bytes; ++x, n += 3) {
                row_bytes[n] = uint8_t(row[x]);
                row_bytes[n + 1] = uint8_t(row[x] >> 8);
                row_bytes[n + 2] = uint8_t(row[x] >> 16);
            }
            written = std::fwrite(row_bytes, 1, n, file) == n;
        }
    }
    // A full disk may only show when the buffer is flushed.
    if (std::fclose(file) != 0)
        written = false;
    return written;
}
