// makeicon: the menu icon, drawn from the title picture as the show decodes it. The whole
// picture is reduced by area averaging to each size, its shape kept in the middle of a
// transparent square, and written as an RGBA PNG.
// Usage: makeicon PICTURE.jpg OUT_FOLDER SIZE...
// Writes OUT_FOLDER/SIZExSIZE/zelvorant.png for each SIZE; exit 0 on success, 1 on a picture or
// file that cannot be read or written, 2 on bad arguments.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/tool_error.h"
#include "gfx/jpeg.h"

namespace {

constexpr int largest_icon = 1024;

// The share of source cell [i, i + 1) that output cell [o * step, (o + 1) * step) covers.
double coverage(int i, int o, double step)
{
    const double from = std::max(double(i), o * step);
    const double to = std::min(double(i + 1), (o + 1) * step);
    return to > from ? to - from : 0.0;
}

// The picture averaged down to `out_width` x `out_height` RGB values: every source pixel counts
// with the area of it that an output pixel covers. One axis after the other.
std::vector<double> reduce(const Pixel* pixels, int width, int height, int out_width, int out_height)
{
    const double step_x = double(width) / out_width;
    const double step_y = double(height) / out_height;
    std::vector<double> rows(size_t(height) * out_width * 3, 0.0);
    for (int y = 0; y < height; ++y)
        for (int o = 0; o < out_width; ++o)
            for (int i = int(o * step_x); i < width && i < (o + 1) * step_x; ++i) {
                const double w = coverage(i, o, step_x) / step_x;
                const Pixel p = pixels[size_t(y) * width + i];
                double* out = &rows[(size_t(y) * out_width + o) * 3];
                out[0] += w * ((p >> 16) & 0xFF);
                out[1] += w * ((p >> 8) & 0xFF);
                out[2] += w * (p & 0xFF);
            }
    std::vector<double> result(size_t(out_height) * out_width * 3, 0.0);
    for (int o = 0; o < out_height; ++o)
        for (int i = int(o * step_y); i < height && i < (o + 1) * step_y; ++i) {
            const double w = coverage(i, o, step_y) / step_y;
            for (size_t k = 0; k < size_t(out_width) * 3; ++k)
                result[size_t(o) * out_width * 3 + k] += w * rows[size_t(i) * out_width * 3 + k];
        }
    return result;
}

// The whole picture, its shape kept, in the middle of a transparent `size` x `size` square.
std::vector<uint8_t> draw_icon(const DecodedPicture& picture, int size)
{
    const bool wide = picture.width >= picture.height;
    const int out_width = wide ? size : std::max(1, int(int64_t(size) * picture.width / picture.height));
    const int out_height = wide ? std::max(1, int(int64_t(size) * picture.height / picture.width)) : size;
    const std::vector<double> reduced = reduce(picture.pixels, picture.width, picture.height, out_width, out_height);
    std::vector<uint8_t> icon(size_t(size) * size * 4, 0);
    const int left = (size - out_width) / 2;
    const int top = (size - out_height) / 2;
    for (int y = 0; y < out_height; ++y)
        for (int x = 0; x < out_width; ++x) {
            uint8_t* out = &icon[(size_t(top + y) * size + left + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double value = reduced[(size_t(y) * out_width + x) * 3 + c] + 0.5;
                out[c] = uint8_t(value > 255 ? 255 : value);
            }
            out[3] = 255;
        }
    return icon;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y)
            png_write_row(png, rgba.data() + size_t(y) * size * 4);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    tool_name = "makeicon";
    if (argc < 4) {
        std::fprintf(stderr, "usage: makeicon PICTURE.jpg OUT_FOLDER SIZE...\n");
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (*end || size < 1 || size > largest_icon) {
            std::fprintf(stderr, "makeicon: %s is no icon size (1 to %d)\n", argv[i], largest_icon);
            return 2;
        }
        sizes.push_back(int(size));
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad() || bytes.empty()) {
        std::fprintf(stderr, "makeicon: cannot read %s\n", argv[1]);
        return 1;
    }
    DecodedPicture picture{};
    if (!decode_jpeg(bytes.data(), bytes.size(), picture)) {
        std::fprintf(stderr, "makeicon: %s: %s\n", argv[1], picture.problem);
        return 1;
    }
    const int side = std::max(picture.width, picture.height);
    int result = 0;
    for (int size : sizes) {
        if (size > side) {
            std::fprintf(stderr, "makeicon: %d is larger than the picture's %d pixels\n", size, side);
            result = 1;
            break;
        }
        const std::filesystem::path folder =
            std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string path = (folder / "zelvorant.png").string();
        if (!write_png(path, draw_icon(picture, size), size)) {
            std::fprintf(stderr, "makeicon: cannot write %s\n", path.c_str());
            result = 1;
            break;
        }
    }
    std::free(picture.pixels);
    return result;
}
