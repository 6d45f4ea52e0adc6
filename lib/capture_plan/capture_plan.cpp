// The capture's command line, frame clock and picture placement: plain arithmetic, tested alone.
#include "capture_plan/capture_plan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The ranges here are repeated in parse_capture_options' error texts; a change to a limit needs
// both.
const char* const capture_usage =
    "usage: zvcapture [--fps N] [--size WxH] [--quality Q] [--lossless] OUTPUT\n"
    "  run in the show's folder; OUTPUT ends in .mp4 (H.264 and AAC) or .mkv (H.264 and FLAC)\n"
    "  --fps N      frames a second, 1 to 240 (60)\n"
    "  --size WxH   the video's size, even sides from 16 to 7680 (640x480); the picture keeps\n"
    "               its 4:3 shape between black bars\n"
    "  --quality Q  H.264 quality, 0 (best) to 51 (18)\n"
    "  --lossless   every pixel and sample exact (.mkv only)\n";

// Demanding a leading digit rejects what strtol would accept: signs, leading spaces and empty
// text. errno catches values beyond long, and the *end test rejects trailing text, so "60fps"
// fails.
static bool whole_number(const char* text, int low, int high, int& value)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long read = std::strtol(text, &end, 10);
    if (errno || *end || read < low || read > high)
        return false;
    value = int(read);
    return true;
}

// Splits at the first lowercase x: "640x480" gives 640 and 480, while "640x480x2" fails because
// its height text has a trailing part.
static bool read_size(const char* text, int& width, int& height)
{
    const char* x = text ? std::strchr(text, 'x') : nullptr;
    if (!x)
        return false;
    const std::string width_text(text, x);
    return whole_number(width_text.c_str(), capture_min_side, capture_max_side, width) &&
           whole_number(x + 1, capture_min_side, capture_max_side, height);
}

// Only the text is folded to lowercase, so the ending must be passed in lowercase; "CLIP.MP4" then
// matches ".mp4".
static bool ends_with(const std::string& text, const char* ending)
{
    const size_t length = std::strlen(ending);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

bool parse_capture_options(int argc, const char* const* argv, CaptureOptions& options,
                           std::string& error)
{
    // Starting from defaults means nothing from an earlier call survives.
    options = CaptureOptions{};
    bool quality_given = false;
    bool outputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        bool has_value = false;
        // --name=value as well as --name value
        const size_t equals = argument.find('=');
        // Only arguments starting with -- split at =, so an OUTPUT such as a=b.mkv stays whole.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            has_value = true;
        }
        const bool takes_value =
            argument == "--fps" || argument == "--size" || argument == "--quality";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            // The next argument is taken whatever it is: "--fps --lossless" makes --lossless the
            // value, which then fails as a number.
            value = argv[++i];
        } else if (!takes_value && has_value) {
            error = argument + " takes no value";
            return false;
        }
        // Help returns at once, ignoring the arguments after it; errors in arguments before it
        // have already returned.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return true;
        } else if (argument == "--fps") {
            if (!whole_number(value.c_str(), 1, capture_max_fps, options.fps)) {
                error = "--fps needs a whole number from 1 to 240, not '" + value + "'";
                return false;
            }
        } else if (argument == "--size") {
            if (!read_size(value.c_str(), options.width, options.height)) {
                error = "--size needs WIDTHxHEIGHT, each from 16 to 7680, not '" + value + "'";
                return false;
            }
            // Checked after the range, so "17x16" gets this message rather than the range one.
            if (options.width % 2 || options.height % 2) {
                error = "--size needs even sides (H.264's colour covers pixel pairs), not '" +
                        value + "'";
                return false;
            }
        } else if (argument == "--quality") {
            if (!whole_number(value.c_str(), 0, capture_max_quality, options.quality)) {
                error = "--quality needs a whole number from 0 to 51, not '" + value + "'";
                return false;
            }
            // options.quality holds its default otherwise, so only this flag tells the lossless
            // check below that --quality was given.
            quality_given = true;
        } else if (argument == "--lossless") {
            options.lossless = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // Reached only for dash-led arguments longer than one character; a lone - falls
            // through to OUTPUT.
            error = "unknown option '" + argument + "'";
            return false;
        } else {
            if (outputs) {
                error = "one OUTPUT only, not '" + options.output + "' and '" + argument + "'";
                return false;
            }
            options.output = argument;
            outputs = true;
        }
    }
    if (!outputs) {
        error = "no OUTPUT named";
        return false;
    }
    // The container is chosen after all arguments are read, so the order of options and OUTPUT
    // does not matter.
    if (ends_with(options.output, ".mp4")) {
        options.container = CaptureContainer::mp4;
    } else if (ends_with(options.output, ".mkv")) {
        options.container = CaptureContainer::mkv;
    } else {
        error = "cannot tell the kind of video from '" + options.output +
                "': OUTPUT must end in .mp4 or .mkv";
        return false;
    }
    if (options.lossless && options.container != CaptureContainer::mkv) {
        error = "--lossless needs an OUTPUT ending in .mkv (.mp4 holds no lossless RGB with FLAC)";
        return false;
    }
    if (options.lossless && quality_given) {
        error = "--quality has no meaning with --lossless, which keeps every pixel exact";
        return false;
    }
    return true;
}

// Rounds down, and fps must be at least 1. If capture_sample_rate is 44100, at 24 fps frame 1
// starts at 1837.5, taken as sample 1837.
uint64_t frame_start_sample(uint64_t frame, int fps)
{
    return frame * capture_sample_rate / uint64_t(fps);
}

// A ceiling division: with a rate of 44100, at 60 fps sample 735 gives (44100 + 44099) / 44100 =
// 1, since frame 1 starts exactly at 735, not before it.
uint64_t frames_before_sample(uint64_t sample, int fps)
{
    // The smallest n with n x 44100 / fps >= sample: frames 0..n-1 start before it.
    return (sample * uint64_t(fps) + capture_sample_rate - 1) / capture_sample_rate;
}

// The shape test cross-multiplies in 64 bits so large sides cannot overflow int. A 1920x1080 frame
// with a 640x480 picture is height-limited: 1440x1080 at x 240, y 0.
PicturePlace place_picture(int frame_width, int frame_height, int picture_width,
                           int picture_height)
{
    PicturePlace place{};
    // Width-limited when the frame is no wider than the picture's shape, height-limited otherwise.
    if (int64_t(frame_width) * picture_height <= int64_t(frame_height) * picture_width) {
        place.width = frame_width;
        place.height = int(int64_t(frame_width) * picture_height / picture_width);
    } else {
        place.height = frame_height;
        place.width = int(int64_t(frame_height) * picture_width / picture_height);
    }
    // Even sizes and offsets keep the picture's edges on the 2x2 blocks that convert_to_i420's
    // chroma covers.
    place.width &= ~1;
    place.height &= ~1;
    place.x = ((frame_width - place.width) / 2) & ~1;
    place.y = ((frame_height - place.height) / 2) & ~1;
    const bool whole = place.width % picture_width == 0 && place.height % picture_height == 0 &&
                       place.width / picture_width == place.height / picture_height;
    // factor is the whole scale when both axes use the same integer: 1280x960 gives 2, while
    // 1440x1080 gives 0 as 1440 is no multiple of 640.
    place.factor = whole ? place.width / picture_width : 0;
    return place;
}

// BT.709's weights scaled to studio range (219 levels of luma, 224 of chroma) in 16-bit fixed
// point; each chroma row sums to 0, so greys have no colour.
constexpr int32_t luma_red = 11966, luma_green = 40254, luma_blue = 4064;
constexpr int32_t blue_red = -6596, blue_green = -22188, blue_blue = 28784;
constexpr int32_t red_red = 28784, red_green = -26145, red_blue = -2639;

// Input rows hold 4 bytes a pixel with blue at byte 0, green at 1 and red at 2. Width and height
// must be even: each pass reads a row pair and each chroma sample a 2x2 block.
void convert_to_i420(const uint8_t* pixels, int pitch, int width, int height, uint8_t* luma,
                     int luma_pitch, uint8_t* blue_difference, int blue_pitch,
                     uint8_t* red_difference, int red_pitch)
{
    // 16 << 16 lifts black to 16 and 1 << 15 rounds; white gives 56284 x 255 plus this offset,
    // shifted down to 235.
    constexpr int32_t luma_offset = (16 << 16) + (1 << 15);
    // A grey block has weighted chroma sums of 0, so it lands on 128.
    constexpr int32_t chroma_offset = (128 << 18) + (1 << 17); // sums of four pixels: 2 more bits
    for (int y = 0; y < height; y += 2) {
        const uint8_t* top = pixels + size_t(y) * pitch;
        const uint8_t* bottom = top + pitch;
        uint8_t* luma_top = luma + size_t(y) * luma_pitch;
        uint8_t* luma_bottom = luma_top + luma_pitch;
        uint8_t* blue = blue_difference + size_t(y / 2) * blue_pitch;
        uint8_t* red = red_difference + size_t(y / 2) * red_pitch;
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = top + 4 * x;
            const uint8_t* b = bottom + 4 * x;
            luma_top[x] = uint8_t((luma_red * a[2] + luma_green * a[1] + luma_blue * a[0] +
                                   luma_offset) >> 16);
            luma_bottom[x] = uint8_t((luma_red * b[2] + luma_green * b[1] + luma_blue * b[0] +
                                      luma_offset) >> 16);
        }
        // a[0..2] and a[4..6] are the two pixels side by side in the top row, b the same pair in
        // the row below.
        for (int x = 0; x < width / 2; ++x) {
            const uint8_t* a = top + 8 * x;
            const uint8_t* b = bottom + 8 * x;
            const int32_t r = a[2] + a[6] + b[2] + b[6];
            const int32_t g = a[1] + a[5] + b[1] + b[5];
            const int32_t bl = a[0] + a[4] + b[0] + b[4];
            blue[x] = uint8_t((blue_red * r + blue_green * g + blue_blue * bl + chroma_offset) >> 18);
            red[x] = uint8_t((red_red * r + red_green * g + red_blue * bl + chroma_offset) >> 18);
        }
    }
}
