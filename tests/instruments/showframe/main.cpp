// showframe: says whether a picture of the running show is the frame it should be at a music
// position, for end-to-end tests. The pictures come from the archive as the show decodes them;
// the fade rule is written out here again, so a fault in the show's rule shows.
// Usage: showframe ARCHIVE tga|xwd|rgb|rgb:WxH FILE ORDER:ROW...
//   tga  FILE is an F1 screenshot: it must hold byte for byte the TGA of the faded frame
//   xwd  FILE is `xwd -id WINDOW` of the show's window: every pixel must hold the faded frame's
//        components cut to the dump's channel masks (5-6-5 on a 16-bit desktop)
//   rgb  FILE is one 640 x 480 frame of raw 8-bit R, G, B (a video frame decoded by ffmpeg): it
//        must hold the faded frame exactly
//   rgb:WxH  FILE is one W x H frame of raw R, G, B holding the faded frame scaled to the largest
//        4:3 size that fits (sides and offsets even), centred: the bars exactly black; at a
//        whole-number factor each pixel repeated exactly, otherwise every pixel within the
//        range of the picture's pixels under it (an area filter's mix)
// Exit 0 when FILE is the frame of one of the positions (named on the standard output), 1 when
// of none (the first differing pixel of each is named), 2 on bad arguments or files.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/tool_error.h"
#include "gfx/frame.h"
#include "gfx/jpeg.h"
#include "gfx/pcx.h"
#include "gfx/tga.h"
#include "res/pak.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr const char* picture_names[] = {
    "komns.pcx", "zoja.pcx",    "legnu.pcx", "handen.pcx", "klaar.pcx",
    "tit.jpg",   "nuvoel.pcx", "trevosk.pcx", "shots.pcx", "greets.pcx",
};

struct Position {
    int order;
    int row;
};

// The show's brightness for a position: up from black over rows 0..31 and back down, the title
// picture (order 5) from washed-out white down.
int level_at(Position at)
{
    int level = 4 * at.row <= 127 ? 4 * at.row : 255 - 4 * at.row;
    if (at.order == 5)
        level = 196 - 3 * at.row;
    return level;
}

std::vector<Pixel> faded_frame(Position at)
{
    std::vector<Pixel> frame(size_t(width) * height, 0);
    if (at.order < 10) {
        const char* name = picture_names[at.order];
        const bool jpeg = std::strstr(name, ".jpg") != nullptr;
        Pixel* picture = jpeg ? load_jpeg(name) : load_pcx(name);
        if (!picture || picture_width != width || picture_height != height)
            fatal_error("%s is not a %d x %d picture", name, width, height);
        std::memcpy(frame.data(), picture, frame.size() * sizeof(Pixel));
        std::free(picture);
    }
    apply_fade(frame.data(), level_at(at));
    return frame;
}

std::vector<uint8_t> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fatal_error("cannot read %s", path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The TGA the show writes for `frame`, made by the show's own writer.
bool tga_matches(const std::vector<uint8_t>& shot, const std::vector<Pixel>& frame)
{
    const char* path = "showframe-expected.tga";
    if (!write_tga(path, frame.data(), width, height))
        fatal_error("cannot write %s", path);
    const std::vector<uint8_t> expected = read_file(path);
    std::remove(path);
    if (shot.size() != expected.size()) {
        std::printf("  %zu bytes, expected %zu\n", shot.size(), expected.size());
        return false;
    }
    for (size_t i = 0; i < shot.size(); ++i) {
        if (shot[i] != expected[i]) {
            const size_t pixel = i < 18 ? 0 : (i - 18) / 3;
            std::printf("  byte %zu (pixel x %zu, y %zu from the bottom) is %u, expected %u\n", i,
                        pixel % width, pixel / width, shot[i], expected[i]);
            return false;
        }
    }
    return true;
}

uint32_t big_endian(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// A component (0..255) as the channel of `mask` (one run of 1 to 8 bits) holds it: its top bits,
// as many as the mask has.
uint32_t component_in(uint32_t component, uint32_t mask)
{
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    int bits = 0;
    while (shift + bits < 32 && mask >> (shift + bits) & 1)
        ++bits;
    return (component >> (8 - bits)) << shift;
}

bool channel_mask(uint32_t mask)
{
    const uint32_t run = mask ? mask >> __builtin_ctz(mask) : 0;
    return run && run <= 0xFF && (run & (run + 1)) == 0;
}

// An X window dump: the header's fields are big-endian; the pixels are whole bytes in the dump's
// own byte order, rows bytes_per_line apart, after the window name and the colour map.
bool xwd_matches(const std::vector<uint8_t>& dump, const std::vector<Pixel>& frame)
{
    if (dump.size() < 100)
        fatal_error("the window dump is too short");
    uint32_t field[25];
    for (int i = 0; i < 25; ++i)
        field[i] = big_endian(dump, size_t(i) * 4);
    const uint32_t header_size = field[0], dump_width = field[4], dump_height = field[5];
    const uint32_t byte_order = field[7], bits_per_pixel = field[11], line = field[12];
    const uint32_t masks[3] = {field[14], field[15], field[16]};
    const uint32_t colours = field[19];
    if (field[2] != 2 || (bits_per_pixel != 16 && bits_per_pixel != 32) ||
        !channel_mask(masks[0]) || !channel_mask(masks[1]) || !channel_mask(masks[2]))
        fatal_error("the window dump is not a true-colour ZPixmap of 16 or 32 bits");
    if (dump_width != width || dump_height != height) {
        std::printf("  the window is %u x %u, expected %d x %d\n", dump_width, dump_height, width,
                    height);
        return false;
    }
    const size_t start = size_t(header_size) + size_t(colours) * 12;
    if (line < dump_width * bits_per_pixel / 8 || dump.size() < start + size_t(line) * height)
        fatal_error("the window dump is shorter than its pixels");
    const size_t bytes = bits_per_pixel / 8;
    const uint32_t used = masks[0] | masks[1] | masks[2];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = dump.data() + start + size_t(y) * line + size_t(x) * bytes;
            uint32_t value = 0;
            for (size_t b = 0; b < bytes; ++b)
                value |= uint32_t(p[b]) << (8 * (byte_order == 0 ? b : bytes - 1 - b));
            const Pixel want = frame[size_t(y) * width + x];
            const uint32_t expected = component_in(want >> 16 & 255, masks[0]) |
                                      component_in(want >> 8 & 255, masks[1]) |
                                      component_in(want & 255, masks[2]);
            if ((value & used) != expected) {
                std::printf("  pixel x %d, y %d is 0x%X, expected 0x%X (from 0x%06X)\n", x, y,
                            value & used, expected, want);
                return false;
            }
        }
    }
    return true;
}

struct RgbKind {
    int width, height; // the frame's
};

bool read_rgb_kind(const char* kind, RgbKind& rgb)
{
    if (std::strcmp(kind, "rgb") == 0) {
        rgb = {width, height};
        return true;
    }
    char end = 0;
    return std::sscanf(kind, "rgb:%dx%d%c", &rgb.width, &rgb.height, &end) == 2 &&
           rgb.width >= 16 && rgb.height >= 16 && rgb.width <= 7680 && rgb.height <= 7680;
}

int component(Pixel pixel, int channel)
{
    return int(pixel >> (16 - 8 * channel) & 255);
}

// The picture's place in the frame, worked out here again from the rule: as large as fits with
// 4:3 kept, both sides even, centred on even offsets.
bool rgb_matches(const std::vector<uint8_t>& file, const std::vector<Pixel>& frame, RgbKind rgb)
{
    if (file.size() != size_t(rgb.width) * rgb.height * 3) {
        std::printf("  %zu bytes, expected %d x %d x 3\n", file.size(), rgb.width, rgb.height);
        return false;
    }
    int place_width = rgb.width, place_height = rgb.width * 3 / 4;
    if (place_height > rgb.height) {
        place_height = rgb.height;
        place_width = rgb.height * 4 / 3;
    }
    place_width &= ~1;
    place_height &= ~1;
    const int left = (rgb.width - place_width) / 2 & ~1;
    const int top = (rgb.height - place_height) / 2 & ~1;
    const bool whole = place_width % width == 0 && place_width / width == place_height / height &&
                       place_height % height == 0;
    for (int y = 0; y < rgb.height; ++y) {
        for (int x = 0; x < rgb.width; ++x) {
            const uint8_t* got = file.data() + (size_t(y) * rgb.width + x) * 3;
            int low[3] = {0, 0, 0}, high[3] = {0, 0, 0}; // the bars: black
            const bool inside = x >= left && x < left + place_width && y >= top &&
                                y < top + place_height;
            if (inside) {
                // The picture's pixels this one covers, and one more round it when not whole.
                const int reach = whole ? 0 : 1;
                const int from_x = (x - left) * width / place_width;
                const int from_y = (y - top) * height / place_height;
                for (int c = 0; c < 3; ++c)
                    low[c] = 255, high[c] = 0;
                for (int v = from_y - reach; v <= from_y + reach; ++v)
                    for (int u = from_x - reach; u <= from_x + reach; ++u) {
                        if (u < 0 || v < 0 || u >= width || v >= height)
                            continue;
                        for (int c = 0; c < 3; ++c) {
                            const int value = component(frame[size_t(v) * width + u], c);
                            low[c] = value < low[c] ? value : low[c];
                            high[c] = value > high[c] ? value : high[c];
                        }
                    }
            }
            for (int c = 0; c < 3; ++c) {
                if (got[c] < low[c] || got[c] > high[c]) {
                    std::printf("  pixel x %d, y %d is %02X%02X%02X, expected %s from %02X%02X%02X "
                                "to %02X%02X%02X\n",
                                x, y, got[0], got[1], got[2], inside ? "the picture" : "a black bar",
                                low[0], low[1], low[2], high[0], high[1], high[2]);
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The archive code ends through fatal_error on a missing or broken archive: a message, no
    // window, and the code that tells an error from a mismatch.
    tool_name = "showframe";
    tool_error_code = 2;
    const bool tga = argc >= 5 && std::strcmp(argv[2], "tga") == 0;
    const bool xwd = argc >= 5 && std::strcmp(argv[2], "xwd") == 0;
    RgbKind rgb{};
    const bool raw = argc >= 5 && read_rgb_kind(argv[2], rgb);
    std::vector<Position> positions;
    for (int i = 4; i < argc; ++i) {
        Position at{};
        char end = 0;
        if (std::sscanf(argv[i], "%d:%d%c", &at.order, &at.row, &end) != 2 || at.order < 0 ||
            at.order > 12 || at.row < 0 || level_at(at) < 0 || level_at(at) > 255) {
            std::fprintf(stderr, "showframe: '%s' is not an ORDER:ROW of the show\n", argv[i]);
            return 2;
        }
        positions.push_back(at);
    }
    if (!tga && !xwd && !raw) {
        std::fprintf(stderr, "usage: showframe ARCHIVE tga|xwd|rgb|rgb:WxH FILE ORDER:ROW...\n");
        return 2;
    }
    const std::vector<uint8_t> file = read_file(argv[3]);
    pak_mount(argv[1]);
    frame_width = width;
    frame_height = height;
    frame_pixels = uint32_t(width) * height;
    build_fade_table();
    for (Position at : positions) {
        std::printf("order %d row %d (level %d):\n", at.order, at.row, level_at(at));
        const std::vector<Pixel> frame = faded_frame(at);
        const bool matches = tga   ? tga_matches(file, frame)
                             : xwd ? xwd_matches(file, frame)
                                   : rgb_matches(file, frame, rgb);
        if (matches) {
            std::printf("  %s is this frame\n", argv[3]);
            return 0;
        }
    }
    std::printf("%s is the frame of none of these positions\n", argv[3]);
    return 1;
}
