// Screenshots: the TGA layout byte by byte, the numbered names, and files that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/present.h"
#include "display/screenshot.h"
#include "gfx/tga.h"
#include "support/temp_dir.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every pixel different, red never equal to blue, the fourth byte set (it must not appear).
std::vector<Pixel> numbered_pixels(int width, int height)
{
    // The product is truncated to 32 bits and shifted right by 8, so only the three colour bytes
    // carry it, under a fourth byte of 0xEE.
    std::vector<Pixel> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xEE000000u | uint32_t(i * 2654435761u) >> 8;
    return pixels;
}

// The three bytes in the order a pixel takes in the file.
std::vector<uint8_t> bgr(Pixel p)
{
    return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
}

TEST(WriteTga, WritesA640x480FrameBottomRowFirst)
{
    TempDir dir;
    const std::vector<Pixel> pixels = numbered_pixels(640, 480);
    ASSERT_TRUE(write_tga("frame.tga", pixels.data(), 640, 480));
    const std::vector<uint8_t> file = read_file("frame.tga");
    ASSERT_EQ(file.size(), 18u + 3u * 640u * 480u);
    // The header has type 2, width 0x0280 = 640 and height 0x01E0 = 480 as little-endian 16-bit
    // fields, 24 bits per pixel and a zero descriptor byte.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 18),
              (std::vector<uint8_t>{0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x18, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.begin() + 21),
              bgr(pixels[479 * 640 + 0]))
        << "bottom-left pixel first";
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 3, file.end()), bgr(pixels[0 * 640 + 639]))
        << "top-right pixel last";
}

TEST(WriteTga, WritesEachPixelAsBlueGreenRed)
{
    TempDir dir;
    // 3 x 2, top row first
    const std::vector<Pixel> pixels = {0x00010203, 0xFF102030, 0x00A0B0C0,
                                       0x00FF0000, 0x0000FF00, 0x000000FF};
    ASSERT_TRUE(write_tga("small.tga", pixels.data(), 3, 2));
    const std::vector<uint8_t> file = read_file("small.tga");
    // After the width 3 and height 2 fields, 24 bits and descriptor 0 come the bottom row (pixels
    // 3 to 5) and then the top row; the 0xFF fourth byte of pixel 1 is not written.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 12, file.end()),
              (std::vector<uint8_t>{3, 0, 2, 0, 24, 0,
                                    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                                    0x03, 0x02, 0x01, 0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0}));
}

TEST(WriteTga, ReplacesAnOlderFileAndRefusesWhatItCannotWrite)
{
    TempDir dir;
    const std::vector<Pixel> pixels = numbered_pixels(4, 4);
    ASSERT_TRUE(write_tga("same.tga", pixels.data(), 4, 4));
    // Writing 1 x 1 over a 4 x 4 file must shrink it to 21 bytes, with nothing left over from the
    // older file.
    ASSERT_TRUE(write_tga("same.tga", pixels.data(), 1, 1));
    EXPECT_EQ(read_file("same.tga").size(), 18u + 3u);

    struct Case {
        const char* name;
        const char* file;
        int32_t width, height;
    };
    // A height of 65536 does not fit the 16-bit field. No case may leave a file behind.
    const Case cases[] = {
        {"a folder that does not exist", "missing/shot.tga", 4, 4},
        {"a negative width", "negative.tga", -1, 4},
        {"a height beyond 16 bits", "tall.tga", 1, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(write_tga(c.file, pixels.data(), c.width, c.height));
        EXPECT_FALSE(std::filesystem::exists(c.file));
    }
}

// Points the presenting globals at a 4 x 3 frame; TearDown clears them and the shot counter so the
// next test starts from shot 0.
class SaveScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_width = 4;
        frame_height = 3;
        presented_frame = frame.data();
    }
    void TearDown() override
    {
        frame_width = frame_height = 0;
        presented_frame = nullptr;
        shot_counter = 0;
    }
    TempDir dir;
    std::vector<Pixel> frame = numbered_pixels(4, 3);
};

TEST_F(SaveScreenshot, NumbersFilesInAFieldOfFour)
{
    struct Case {
        int32_t counter;
        const char* name;
    };
    // The number is right-aligned in a field of four filled with spaces; longer numbers widen the
    // name instead of being cut.
    const Case cases[] = {
        {0, "shot   0.tga"},
        {1, "shot   1.tga"},
        {42, "shot  42.tga"},
        {10000, "shot10000.tga"},
        {1234567, "shot1234567.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[32];
        format_shot_name(name, sizeof name, c.counter);
        EXPECT_STREQ(name, c.name);
        shot_counter = c.counter;
        save_screenshot();
        EXPECT_EQ(shot_counter, c.counter + 1);
        const std::vector<uint8_t> file = read_file(c.name);
        ASSERT_EQ(file.size(), 18u + 3u * 4u * 3u);
        // The first pixel in the file is frame[8], the left pixel of the bottom row (row 2 x 4
        // columns).
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.begin() + 21), bgr(frame[8]));
    }
}

TEST_F(SaveScreenshot, WritesTheSameFrameTwiceUnderConsecutiveNumbers)
{
    save_screenshot();
    save_screenshot();
    EXPECT_EQ(shot_counter, 2);
    EXPECT_EQ(read_file("shot   0.tga"), read_file("shot   1.tga"));
    // 36 = 4 x 3 pixels x 3 bytes, after the 18-byte header.
    EXPECT_EQ(read_file("shot   1.tga").size(), 18u + 36u);
}

TEST_F(SaveScreenshot, SaysSoWhenItCannotWriteAndStillCounts)
{
    // The counter still advances after a failed write, so the next shot gets a new name.
    std::filesystem::create_directory("shot   0.tga"); // a folder where the file should go
    CaptureStderr();
    save_screenshot();
    const std::string messages = GetCapturedStderr();
    EXPECT_EQ(shot_counter, 1);
    EXPECT_NE(messages.find("screenshot [shot   0.tga] not written"), std::string::npos)
        << messages;
}

} // namespace
