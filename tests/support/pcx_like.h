// Pictures of the show's kind made in code: 640x480 24-bit three-plane run-length PCX files of
// plasma and of photo-like content (smooth shapes, texture and sensor noise), for packer tests
// and benchmarks without binary fixtures.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

// Chooses which set of formulas fills the pixels in make_pcx_like.
enum class PictureKind { plasma, photo };

// Run-length codes one plane row: runs of 2..63, and bytes of 192 and above, as count+value.
inline void append_pcx_row(std::vector<uint8_t>& out, const uint8_t* row, int width)
{
    // A byte is written bare only when it stands alone and is below 0xC0. Otherwise it gets the
    // count byte 0xC0 | run, so a run can be at most 63, the largest value the six count bits
    // hold. For example, 5 5 5 200 becomes C3 05 C1 C8.
    for (int x = 0; x < width;) {
        int run = 1;
        while (x + run < width && run < 63 && row[x + run] == row[x])
            ++run;
        if (run > 1 || row[x] >= 0xC0)
            out.push_back(uint8_t(0xC0 | run));
        out.push_back(row[x]);
        x += run;
    }
}

inline std::vector<uint8_t> make_pcx_like(PictureKind kind, uint32_t seed, int width = 640, int height = 480)
{
    std::vector<uint8_t> out(128, 0);
    out[0] = 10; out[1] = 5; out[2] = 1; out[3] = 8;
    // Bytes 8 to 11 hold the last column and last row, width - 1 and height - 1, and the first
    // corner stays at zero. Bytes 66 and 67 give the bytes per plane line, which equals width.
    out[8] = uint8_t((width - 1) & 255); out[9] = uint8_t((width - 1) >> 8);
    out[10] = uint8_t((height - 1) & 255); out[11] = uint8_t((height - 1) >> 8);
    out[65] = 3; out[66] = uint8_t(width & 255); out[67] = uint8_t(width >> 8);
    // The state depends only on the seed, so the same seed always gives the same file. noise()
    // returns values from -3 to 3 and is called only for photo pixels, three times per pixel.
    uint32_t state = seed * 2654435761u + 1;
    auto noise = [&state]() {
        state ^= state << 13; state ^= state >> 17; state ^= state << 5;
        return int(state % 7) - 3;
    };
    const double phase = seed * 0.7;
    std::vector<uint8_t> planes(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r, g, b;
            if (kind == PictureKind::plasma) {
                const double v = std::sin(x / 37.0 + phase) + std::sin(y / 23.0) +
                                 std::sin((x + y) / 51.0) + std::sin(std::sqrt(double(x * x + y * y)) / 19.0 + phase);
                r = 128 + 127 * std::sin(v * 1.3);
                g = 128 + 127 * std::sin(v * 1.3 + 2.1);
                b = 128 + 127 * std::sin(v * 1.3 + 4.2);
            } else {
                const double dx = x - 320.0 - 80 * std::sin(phase), dy = y - 240.0;
                const double shape = std::exp(-(dx * dx + dy * dy) / 20000.0);
                const double sky = y / 480.0;
                const double texture = 6 * std::sin(x / 3.1 + y / 5.3) * std::sin(y / 2.7 + phase);
                r = 40 + 150 * shape + 60 * sky + texture + noise();
                g = 60 + 110 * shape + 30 * (1 - sky) + texture + noise();
                b = 90 + 50 * shape + 120 * sky + texture + noise();
            }
            auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            planes[x] = clamp(r);
            planes[width + x] = clamp(g);
            planes[2 * width + x] = clamp(b);
        }
        // Each image row is stored as its red, green and blue plane rows in that order. Each plane
        // row is encoded on its own, so no run carries over from one plane into the next.
        for (int p = 0; p < 3; ++p)
            append_pcx_row(out, planes.data() + size_t(p) * width, width);
    }
    return out;
}
