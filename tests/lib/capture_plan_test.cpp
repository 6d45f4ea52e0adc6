// The capture's arithmetic and command line: the frame clock's running sum, the picture's place
// in frames of other sizes, and which command lines are honoured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_plan/capture_plan.h"

// For every rate from 1 to capture_max_fps, the frame that starts each of the first three seconds
// must begin exactly on that second's sample. Each frame's length must be the rate's share or one
// more. The 60, 7 and 240 fps expectations below each put one second at 44100 samples.
TEST(FrameClock, FramesOfEveryRateAddUpToWholeSecondsExactly)
{
    for (int fps = 1; fps <= capture_max_fps; ++fps) {
        // This is the rate's share rounded down: at 240 fps, 44100 / 240 = 183.75, so low is 183
        // and every frame must last 183 or 184 samples.
        const uint64_t low = capture_sample_rate / uint64_t(fps);
        for (uint64_t second = 1; second <= 3; ++second)
            EXPECT_EQ(frame_start_sample(second * uint64_t(fps), fps), second * capture_sample_rate)
                << fps << " frames/s";
        // Each frame is the rate's share, rounded one way or the other, never drifting.
        for (uint64_t frame = 0; frame < uint64_t(3 * fps); ++frame) {
            // A length is the difference between two running starts, not a rounded share, so
            // rounding never accumulates and the whole-second check above can hold.
            const uint64_t length = frame_start_sample(frame + 1, fps) - frame_start_sample(frame, fps);
            EXPECT_TRUE(length == low || length == low + 1) << fps << " frames/s, frame " << frame;
        }
    }
    EXPECT_EQ(frame_start_sample(1, 60), 735u);
    // 44100 divides by 7 into 6300, so three frames end exactly at sample 18900 with no rounding.
    EXPECT_EQ(frame_start_sample(3, 7), 18900u);
    EXPECT_EQ(frame_start_sample(1, 7), 6300u);
    EXPECT_EQ(frame_start_sample(1, 240), 183u); // 183.75: 183, 183, 184, ...
    // Four 240 fps frames cover 183.75 × 4 = 735 samples, the same span as one 60 fps frame, so
    // the two clocks meet on that sample.
    EXPECT_EQ(frame_start_sample(4, 240), 735u);
}

// frames_before_sample must give the smallest n whose start is at or after the sample: frame n may
// not start earlier, and frame n - 1 must. The mix of rates and samples covers starts that fall
// exactly on, just before and just after a frame boundary.
TEST(FrameClock, FramesBeforeASampleAreThoseStartingEarlier)
{
    for (int fps : {1, 7, 24, 25, 30, 50, 60, 97, 240}) {
        for (uint64_t sample : {0ull, 1ull, 734ull, 735ull, 736ull, 44099ull, 44100ull, 1234567ull}) {
            const uint64_t frames = frames_before_sample(sample, fps);
            EXPECT_GE(frame_start_sample(frames, fps), sample) << fps << " at " << sample;
            if (frames > 0) {
                EXPECT_LT(frame_start_sample(frames - 1, fps), sample) << fps << " at " << sample;
            }
        }
    }
    EXPECT_EQ(frames_before_sample(0, 60), 0u);
    // 735 is frame 1's start at 60 fps, so only frame 0 starts earlier; at 736 frame 1 has also
    // started, giving 2.
    EXPECT_EQ(frames_before_sample(735, 60), 1u);
    EXPECT_EQ(frames_before_sample(736, 60), 2u);
}

// Each case gives a frame size and the expected placement of the 640 × 480 picture in it: offset,
// scaled size, and a whole repeat factor, or 0 when the scale is not whole. For 1920 × 1080, the
// height limits the scale to 1080 / 480 = 2.25. That makes the picture 1440 wide with x = (1920 -
// 1440) / 2 = 240, and factor 0. For 720 × 576, the width limits it to 1.125, giving a height of
// 540 and y = 18.
TEST(PicturePlace, KeepsTheShapeCentredAndSaysWhenPixelsRepeat)
{
    struct Case {
        int width, height;
        PicturePlace place;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480, 1}},
        {1280, 960, {0, 0, 1280, 960, 2}},
        {1920, 1440, {0, 0, 1920, 1440, 3}},
        {1920, 1080, {240, 0, 1440, 1080, 0}},  // bars left and right, an area filter
        {1600, 960, {160, 0, 1280, 960, 2}},    // bars, but whole pixels
        {640, 600, {0, 60, 640, 480, 1}},       // bars above and below
        {800, 600, {0, 0, 800, 600, 0}},
        {3840, 2160, {480, 0, 2880, 2160, 0}},
        {642, 480, {0, 0, 640, 480, 1}},        // a centred offset of 1 would split chroma pairs
        {16, 16, {0, 2, 16, 12, 0}},
        {1366, 768, {170, 0, 1024, 768, 0}},    // odd centring offset 171 rounds down to even
        {720, 576, {0, 18, 720, 540, 0}},
    };
    for (const Case& c : cases) {
        const PicturePlace got = place_picture(c.width, c.height, 640, 480);
        EXPECT_EQ(got.x, c.place.x) << c.width << "x" << c.height;
        EXPECT_EQ(got.y, c.place.y) << c.width << "x" << c.height;
        EXPECT_EQ(got.width, c.place.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.place.height) << c.width << "x" << c.height;
        EXPECT_EQ(got.factor, c.place.factor) << c.width << "x" << c.height;
        // Whatever the rounding, the placed picture must stay inside the frame.
        EXPECT_LE(got.x + got.width, c.width);
        EXPECT_LE(got.y + got.height, c.height);
    }
}

// The vector is taken by value, so the program name is inserted only in this copy as argv[0];
// cases list just the arguments.
static bool parse(std::vector<const char*> arguments, CaptureOptions& options, std::string& error)
{
    arguments.insert(arguments.begin(), "zvcapture");
    return parse_capture_options(int(arguments.size()), arguments.data(), options, error);
}

TEST(CaptureOptions, HonouredCommandLines)
{
    // One options object serves every parse below. The third parse expects lossless false after
    // the second set it, so each parse must start from the defaults rather than keep earlier
    // values.
    CaptureOptions options;
    std::string error;
    ASSERT_TRUE(parse({"show.mp4"}, options, error)) << error;
    EXPECT_EQ(options.fps, 60);
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 480);
    EXPECT_EQ(options.quality, capture_default_quality);
    EXPECT_FALSE(options.lossless);
    EXPECT_EQ(options.container, CaptureContainer::mp4);
    EXPECT_EQ(options.output, "show.mp4");

    // Options may come before the output, take a value as the next argument or after '=', and the
    // container follows the extension regardless of its case.
    ASSERT_TRUE(parse({"--lossless", "--fps", "240", "--size=1920x1080", "out/Show.MKV"}, options,
                      error))
        << error;
    EXPECT_TRUE(options.lossless);
    EXPECT_EQ(options.fps, 240);
    EXPECT_EQ(options.width, 1920);
    EXPECT_EQ(options.height, 1080);
    EXPECT_EQ(options.container, CaptureContainer::mkv);
    EXPECT_EQ(options.output, "out/Show.MKV");

    ASSERT_TRUE(parse({"show.mkv", "--quality", "0", "--fps=1"}, options, error)) << error;
    EXPECT_EQ(options.quality, 0);
    EXPECT_EQ(options.fps, 1);
    EXPECT_FALSE(options.lossless);

    // --help alone is accepted even though no OUTPUT is given.
    ASSERT_TRUE(parse({"--help"}, options, error));
    EXPECT_TRUE(options.help);
}

// Each command line must be refused, and the error must contain the given reason; the full message
// may say more.
TEST(CaptureOptions, RefusedCommandLinesSayWhy)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "no OUTPUT"},
        {{"show.avi"}, "must end in .mp4 or .mkv"},
        {{"mp4"}, "must end in .mp4 or .mkv"},
        {{".mkv.txt"}, "must end in .mp4 or .mkv"},
        {{"--lossless", "show.mp4"}, "--lossless needs an OUTPUT ending in .mkv"},
        {{"--lossless", "--quality", "20", "show.mkv"}, "no meaning with --lossless"},
        {{"--fps", "0", "show.mp4"}, "--fps needs a whole number from 1 to 240"},
        {{"--fps", "241", "show.mp4"}, "--fps needs"},
        {{"--fps", "-5", "show.mp4"}, "--fps needs"},
        {{"--fps", "60fps", "show.mp4"}, "--fps needs"},
        {{"--fps", "99999999999999999999", "show.mp4"}, "--fps needs"},
        {{"--fps"}, "--fps needs a value"},
        {{"--size", "1920", "show.mp4"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x", "show.mp4"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "x1080", "show.mp4"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "8x6", "show.mp4"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "7682x480", "show.mp4"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "641x480", "show.mp4"}, "even sides"},
        {{"--size", "640x481", "show.mp4"}, "even sides"},
        {{"--quality", "52", "show.mp4"}, "--quality needs a whole number from 0 to 51"},
        {{"--lossless=yes", "show.mkv"}, "--lossless takes no value"},
        {{"--speed", "2", "show.mp4"}, "unknown option '--speed'"},
        {{"-x", "show.mp4"}, "unknown option '-x'"},
        {{"a.mp4", "b.mp4"}, "one OUTPUT only"},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        // The joined line serves only to name the failing case in the messages.
        std::string line;
        for (const char* argument : c.arguments)
            line += std::string(argument) + " ";
        EXPECT_FALSE(parse(c.arguments, options, error)) << line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << line << ": " << error;
    }
}

// The studio-range BT.709 values of the colour bars, and a 2 x 2 block's chroma from its mean.
TEST(ConvertToI420, ColoursTakeTheirBt709StudioValues)
{
    struct Case {
        uint32_t pixel;
        int luma, blue, red;
    };
    // Black and white map to 16 and 235. Mid grey gives 16 + 219 × 128 / 255 ≈ 125.9, which rounds
    // to 126. Neutral colours keep chroma at 128.
    const Case cases[] = {
        {0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0x808080, 126, 128, 128},
        {0xFF0000, 63, 102, 240},  {0x00FF00, 173, 42, 26},   {0x0000FF, 32, 240, 118},
        {0xFFFF00, 219, 16, 138},  {0x00FFFF, 188, 154, 16},  {0xFF00FF, 78, 214, 230},
        {0xFF123456, 57, 146, 112}, // the fourth byte is no colour
    };
    for (const Case& c : cases) {
        // Four pixels of four bytes each make the 16-byte pitch. The 4 × 2 frame forms two 2 × 2
        // blocks, hence two chroma values per plane.
        const std::vector<uint32_t> pixels(4 * 2, c.pixel); // 4 x 2
        uint8_t luma[8], blue[2], red[2];
        convert_to_i420(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 4, 2, luma, 4, blue, 2,
                        red, 2);
        for (uint8_t value : luma)
            EXPECT_EQ(value, c.luma) << std::hex << c.pixel;
        // Both blocks hold the same colour, so checking blue in the first block and red in the
        // second covers both planes.
        EXPECT_EQ(blue[0], c.blue) << std::hex << c.pixel;
        EXPECT_EQ(red[1], c.red) << std::hex << c.pixel;
    }
    // Black and white in one block: luma each its own, chroma neutral; pitches wider than rows.
    const uint32_t block[2][3] = {{0x000000, 0xFFFFFF, 0x12345678}, {0xFFFFFF, 0x000000, 0x9ABCDEF0}};
    // The outputs start at zero, so any byte still 0 afterwards was not written.
    uint8_t luma[2][5] = {}, blue[1][3] = {}, red[1][3] = {};
    convert_to_i420(reinterpret_cast<const uint8_t*>(block), 12, 2, 2, &luma[0][0], 5, &blue[0][0], 3,
                    &red[0][0], 3);
    EXPECT_EQ(luma[0][0], 16);
    EXPECT_EQ(luma[0][1], 235);
    EXPECT_EQ(luma[1][0], 235);
    EXPECT_EQ(luma[1][1], 16);
    EXPECT_EQ(luma[0][2], 0); // past the width: untouched
    // The block's mean is 127.5 in every channel, a grey, so both chroma values are neutral.
    EXPECT_EQ(blue[0][0], 128);
    EXPECT_EQ(red[0][0], 128);
    EXPECT_EQ(blue[0][1], 0);
}
