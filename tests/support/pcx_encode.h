// PCX files assembled in memory, for tests and benchmarks.
#pragma once
#include <cstdint>
#include <vector>

// A 128-byte header with the corners given; the rest of it is what the decoder ignores.
inline std::vector<uint8_t> make_pcx_header(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax)
{
    std::vector<uint8_t> header(128, 0);
    header[0] = 10; // manufacturer, version 5, run-length, 8 bits per plane pixel
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    const int16_t corners[] = {xmin, ymin, xmax, ymax};
    for (int i = 0; i < 4; ++i) {
        header[4 + 2 * i] = uint8_t(uint16_t(corners[i]));
        header[5 + 2 * i] = uint8_t(uint16_t(corners[i]) >> 8);
    }
    header[65] = 3; // planes
    return header;
}

// Packs pixels (0x00RRGGBB, top row first) the way a paint program would: each line as one
// stream of red, green and blue planes, equal bytes as runs of up to 63, bytes above 192 that
// stand alone as runs of one.
inline std::vector<uint8_t> encode_pcx(const std::vector<uint32_t>& pixels, int width, int height)
{
    std::vector<uint8_t> file = make_pcx_header(0, 0, int16_t(width - 1), int16_t(height - 1));
    std::vector<uint8_t> line(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            line[size_t(x)] = uint8_t(p >> 16);
            line[size_t(width + x)] = uint8_t(p >> 8);
            line[size_t(2 * width + x)] = uint8_t(p);
        }
        for (size_t i = 0; i < line.size();) {
            size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i])
                ++run;
            if (run == 1 && line[i] <= 192) {
                file.push_back(line[i]);
            } else {
                file.push_back(uint8_t(192 + run));
                file.push_back(line[i]);
            }
            i += run;
        }
    }
    return file;
}
