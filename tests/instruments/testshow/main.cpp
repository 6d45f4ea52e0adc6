// testshow: writes a small archive that runs the whole show, for end-to-end tests: ten 640 x 480
// pictures and a silent module of short orders.
// Usage: testshow FOLDER [ORDERS [ROWS [SPEED]]] [--tempo BPM] [--hold ORDER:ROW] [--sync]
//   ORDERS  orders in the module (13: the show's twelve and the one that ends it)
//   ROWS    rows per order (64)
//   SPEED   ticks per row (6); one tick is 2.5 / BPM seconds
//   BPM     the module's tempo, 32..255 (125: a tick of 20 ms)
//   --hold  that one row (not an order's last) lasts 31 ticks at 32 BPM (2.4 s), the others stay as given: a steady
//           picture at a known fade level to look at
//   --sync  a picture-and-sound sync test: the show goes straight to the dark end of order 4,
//           then order 5 (the title) jumps to near white with a sharp click, fades out quickly,
//           stays black and loops back to its first row, jump and click again: 16 jumps, one
//           every 1.7 s (a pattern loop: a jump back to an earlier order would be the song's
//           end to libopenmpt); the pictures of orders 4 and 5 are white, so each jump
//           brightens the whole screen
// Picture k is colours[k] (below) in its top half but an 8 x 8 white square in its top-left
// corner, which shows a flipped or mirrored frame; the JPEG keeps RGB, so its flat colour is
// exact. The bottom half runs every value 0..255 through red and green in opposite directions
// and through blue down the rows, so every entry of a fade row and a swap of channels shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/number_argument.h"
#include "lzpack/pak_write.h"
#include "xm/xm_writer.h"
#include "support/jpeg_encode.h"
#include "support/pcx_encode.h"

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
    for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t red = uint32_t(x + slot * 25) & 255;
            const uint32_t blue = uint32_t(y * 2 + slot) & 255;
            pixels[size_t(y) * width + x] = red << 16 | (255 - red) << 8 | blue;
        }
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

// The sync test's module parts (see --sync above). Order 5 plays its bright rows at the show's
// pace, hurries through its fade, then holds black before looping; rows past 65 of the title
// are black.
constexpr int sync_title_order = 5;
constexpr int sync_dark_from_row = 58; // of order 4: fade levels 23 down to 3
constexpr int sync_bright_rows = 5;
constexpr int sync_black_from_row = 66;
constexpr int sync_title_rows = 70;

// One full-scale square cycle of 4 ms: an onset sharp to the sample, no DC left behind.
XmSample click_sample()
{
    XmSample click;
    click.name = "click";
    const int half = 88; // 2 ms at 44.1 kHz
    for (int i = 0; i < 2 * half; ++i)
        click.data.push_back(int16_t(i < half ? 32767 : -32767));
    xm_tune_sample(click, 44100);
    return click;
}

// Channel 0 carries the click and the loop, 1 the speed, 2 the tempo.
void add_sync_parts(XmModule& module, int speed, int tempo)
{
    const uint8_t click = xm_add_instrument(module, "click", click_sample());
    const uint8_t start = xm_add_pattern(module, 1);
    // Straight to order 4's dark end; the break's row is decimal, a digit in each nibble.
    xm_set_cell(module, start, 0, 0, {0, 0, 0, xm_fx_position_jump, 4});
    xm_set_cell(module, start, 0, 1,
                {0, 0, 0, xm_fx_pattern_break,
                 uint8_t((sync_dark_from_row / 10) << 4 | sync_dark_from_row % 10)});
    module.orders[0] = start;

    const uint8_t title = xm_add_pattern(module, sync_title_rows);
    const uint8_t normal_speed = uint8_t(speed);
    const uint8_t normal_tempo = uint8_t(tempo);
    xm_set_cell(module, title, 0, 0, {xm_c4, click, xm_volume(64), xm_fx_extended, 0x60});
    xm_set_cell(module, title, 0, 1, {0, 0, 0, xm_fx_speed_tempo, normal_speed});
    xm_set_cell(module, title, 0, 2, {0, 0, 0, xm_fx_speed_tempo, normal_tempo});
    xm_set_cell(module, title, sync_bright_rows, 1, {0, 0, 0, xm_fx_speed_tempo, 1});
    xm_set_cell(module, title, sync_bright_rows, 2, {0, 0, 0, xm_fx_speed_tempo, 255});
    xm_set_cell(module, title, sync_black_from_row, 1, {0, 0, 0, xm_fx_speed_tempo, normal_speed});
    xm_set_cell(module, title, sync_black_from_row, 2, {0, 0, 0, xm_fx_speed_tempo, normal_tempo});
    // Fifteen more times from row 0: the most one loop repeats.
    xm_set_cell(module, title, sync_title_rows - 1, 0, {0, 0, 0, xm_fx_extended, 0x6F});
    module.orders[sync_title_order] = title;
}

} // namespace

int main(int argc, char** argv)
{
    int tempo = 125;
    int hold_order = -1;
    int hold_row = -1;
    bool sync = false;
    std::vector<char*> positional(argv, argv + (argc < 2 ? argc : 2));
    bool usable = argc >= 2;
    for (int i = 2; i < argc && usable; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--tempo") == 0 && has_value) {
            tempo = number_argument("testshow", argc, argv, ++i, 125, 32, 255);
        } else if (std::strcmp(argv[i], "--hold") == 0 && has_value &&
                   std::sscanf(argv[i + 1], "%d:%d", &hold_order, &hold_row) == 2) {
            ++i;
        } else if (std::strcmp(argv[i], "--sync") == 0) {
            sync = true;
        } else if (argv[i][0] != '-' && positional.size() < 5) {
            positional.push_back(argv[i]);
        } else {
            usable = false;
        }
    }
    if (!usable) {
        std::fprintf(stderr, "usage: testshow FOLDER [ORDERS [ROWS [SPEED]]] [--tempo BPM] "
                             "[--hold ORDER:ROW] [--sync]\n");
        return 2;
    }
    const int count = int(positional.size());
    const int orders = number_argument("testshow", count, positional.data(), 2, 13, 1, 256);
    const int rows = number_argument("testshow", count, positional.data(), 3, 64, 1, 256);
    const int speed = number_argument("testshow", count, positional.data(), 4, 6, 1, 31);
    // The row after the held one brings the pace back, so it must exist.
    if (hold_order >= 0 && (hold_order >= orders || hold_row < 0 || hold_row + 1 >= rows)) {
        std::fprintf(stderr, "testshow: --hold needs an order below %d and a row below %d\n",
                     orders, rows - 1);
        return 2;
    }
    if (sync && (orders <= sync_title_order || hold_order >= 0)) {
        std::fprintf(stderr, "testshow: --sync needs more than %d orders and no --hold\n",
                     sync_title_order);
        return 2;
    }

    std::vector<PakInput> inputs;
    for (int slot = 0; slot < 10; ++slot) {
        const std::vector<uint32_t> pixels =
            sync && (slot == sync_title_order - 1 || slot == sync_title_order)
                ? std::vector<uint32_t>(size_t(width) * height, 0x00FFFFFF)
                : picture_pixels(slot);
        const std::string name = picture_names[slot];
        inputs.push_back({name, name.ends_with(".jpg") ? jpeg_of(pixels)
                                                       : encode_pcx(pixels, width, height)});
    }

    // No instruments but --sync's click: the position moves, nothing sounds. Two channels, as
    // one cell holds one effect and the held row changes both speed and tempo; three for --sync.
    XmModule module;
    module.name = "testshow";
    module.channels = sync ? 3 : 2;
    module.speed = uint16_t(speed);
    module.bpm = uint16_t(tempo);
    const uint8_t pattern = xm_add_pattern(module, uint16_t(rows));
    module.orders.assign(size_t(orders), pattern);
    if (hold_order >= 0) {
        const uint8_t held = xm_add_pattern(module, uint16_t(rows));
        const uint16_t row = uint16_t(hold_row);
        xm_set_cell(module, held, row, 0, {0, 0, 0, xm_fx_speed_tempo, 31});
        xm_set_cell(module, held, row, 1, {0, 0, 0, xm_fx_speed_tempo, 32});
        xm_set_cell(module, held, row + 1, 0, {0, 0, 0, xm_fx_speed_tempo, uint8_t(speed)});
        xm_set_cell(module, held, row + 1, 1, {0, 0, 0, xm_fx_speed_tempo, uint8_t(tempo)});
        module.orders[size_t(hold_order)] = held;
    }
    if (sync) {
        // Order 4 needs its whole fade, down to the dark end, whatever ROWS says.
        module.orders[sync_title_order - 1] = xm_add_pattern(module, 64);
        add_sync_parts(module, speed, tempo);
    }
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
