// testshow: writes a small archive that runs the whole show, for end-to-end tests: ten 640 x 480
// pictures of flat colours and a silent module of short orders.
// Usage: testshow FOLDER [ORDERS [ROWS [SPEED]]]
//   ORDERS  orders in the module (13: the show's twelve and the one that ends it)
//   ROWS    rows per order (64)
//   SPEED   ticks per row at 125 BPM, one tick 20 ms (6)
// Picture k is colours[k] (below) everywhere but an 8 x 8 white square in its top-left corner,
// which shows a flipped or mirrored frame; the JPEG keeps RGB, so its flat colour is exact.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lzpack/pak_write.h"
#include "xm/xm_writer.h"
#include "../../tests/support/jpeg_encode.h"
#include "../../tests/support/pcx_encode.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int marker_side = 8;

const char* const picture_names[] = {
    "komns.pcx", "zoja.pcx",    "legnu.pcx", "handen.pcx", "klaar.pcx",
    "tit.jpg",   "nuvoel.pcx", "trevosk.pcx", "shots.pcx", "greets.pcx",
};

// Red differs from blue in every one, and no two are alike.
constexpr uint32_t colours[] = {
    0x00C03020, 0x0020C040, 0x003050C0, 0x00C0C020, 0x00A020C0,
    0x00E0A060, 0x0040A0A0, 0x00806040, 0x00F04080, 0x00609020,
};

std::vector<uint32_t> picture_pixels(int slot)
{
    std::vector<uint32_t> pixels(size_t(width) * height, colours[slot]);
    for (int y = 0; y < marker_side; ++y)
        for (int x = 0; x < marker_side; ++x)
            pixels[size_t(y) * width + x] = 0x00FFFFFF;
    return pixels;
}

std::vector<uint8_t> jpeg_of(const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> samples;
    samples.reserve(pixels.size() * 3);
    for (uint32_t p : pixels) {
        samples.push_back(uint8_t(p >> 16));
        samples.push_back(uint8_t(p >> 8));
        samples.push_back(uint8_t(p));
    }
    return encode_jpeg(samples, width, height, 3, 100, true);
}

int number_argument(int argc, char** argv, int index, int fallback, int low, int high)
{
    if (argc <= index)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(argv[index], &end, 10);
    if (*end || value < low || value > high) {
        std::fprintf(stderr, "testshow: '%s' is not a number from %d to %d\n", argv[index], low,
                     high);
        std::exit(2);
    }
    return int(value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: testshow FOLDER [ORDERS [ROWS [SPEED]]]\n");
        return 2;
    }
    const int orders = number_argument(argc, argv, 2, 13, 1, 256);
    const int rows = number_argument(argc, argv, 3, 64, 1, 256);
    const int speed = number_argument(argc, argv, 4, 6, 1, 31);

    std::vector<PakInput> inputs;
    for (int slot = 0; slot < 10; ++slot) {
        const std::vector<uint32_t> pixels = picture_pixels(slot);
        const std::string name = picture_names[slot];
        inputs.push_back({name, name.ends_with(".jpg") ? jpeg_of(pixels)
                                                       : encode_pcx(pixels, width, height)});
    }

    // One channel and no instruments: the position moves, nothing sounds.
    XmModule module;
    module.name = "testshow";
    module.channels = 1;
    module.speed = uint16_t(speed);
    const uint8_t pattern = xm_add_pattern(module, uint16_t(rows));
    module.orders.assign(size_t(orders), pattern);
    std::vector<uint8_t> xm;
    std::string error;
    if (!xm_write(module, xm, error)) {
        std::fprintf(stderr, "testshow: the module: %s\n", error.c_str());
        return 1;
    }
    inputs.push_back({"mooi.xm", xm});

    const std::string path = std::string(argv[1]) + "/zelvorant.pak";
    if (!write_pak_file(path.c_str(), inputs, nullptr, error)) {
        std::fprintf(stderr, "testshow: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
