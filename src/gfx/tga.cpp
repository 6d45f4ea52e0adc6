// Screenshots: the frame on the screen as a numbered, uncompressed 24-bit TGA file.
#include "gfx/tga.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/present.h"

int32_t shot_counter = 0;

static constexpr size_t tga_header_size = 18;
static constexpr uint8_t tga_true_colour = 2;
static constexpr uint8_t tga_bits_per_pixel = 24;
static constexpr int32_t tga_side_limit = 0xffff;

void format_shot_name(char* name, size_t capacity, int32_t counter)
{
    std::snprintf(name, capacity, "shot%4i.tga", int(counter));
}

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

void save_screenshot()
{
    // Room for any 32-bit counter, not only the seven digits a 16-byte name holds.
    char name[32];
    format_shot_name(name, sizeof name, shot_counter);
    if (!presented_frame)
        std::fprintf(stderr, "screenshot [%s] not written: no frame shown yet\n", name);
    else if (!write_tga(name, presented_frame, frame_width, frame_height))
        std::fprintf(stderr, "screenshot [%s] not written: %s\n", name, std::strerror(errno));
    ++shot_counter;
}
