// The row converters by value, every vector kernel against the plain one, and the doubled layout.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/convert.h"
#include "support/simd_levels.h"

namespace {

TEST(Pack, SixteenBitValues)
{
    struct Case {
        const char* name;
        uint32_t pixel;
        uint16_t v555, v565;
    };
    // Each pixel is read as 0x00RRGGBB and packed by keeping each channel's top bits: for
    // 0x00123456, 5-5-5 takes 0x12>>3=2, 0x34>>3=6, 0x56>>3=10 and gives 2<<10|6<<5|10 = 0x08CA,
    // while 5-6-5 keeps six green bits, 0x34>>2=13, giving 2<<11|13<<5|10 = 0x11AA.
    const Case cases[] = {
        {"white", 0x00FFFFFF, 0x7FFF, 0xFFFF},
        {"red", 0x00FF0000, 0x7C00, 0xF800},
        {"green", 0x0000FF00, 0x03E0, 0x07E0},
        {"blue", 0x000000FF, 0x001F, 0x001F},
        {"mixed", 0x00123456, 0x08CA, 0x11AA},
        {"green 4 only in 5-6-5", 0x00080408, 0x0401, 0x0821},
        {"below every step", 0x00030303, 0x0000, 0x0000},
        {"fourth byte ignored", 0xFF000000, 0x0000, 0x0000},
        {"top bits only", 0x00F8FCF8, 0x7FFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pack_555(c.pixel), c.v555);
        EXPECT_EQ(pack_565(c.pixel), c.v565);
    }
}

// Output rows are compared whole, including the bytes after them that must stay untouched.
constexpr uint8_t untouched = 0xEE;

// Runs one converter over a row into `bytes` bytes prefilled with the untouched marker; the third
// argument is the source length in bytes, four per pixel, and the bytes beyond the output show
// whether the converter wrote too far.
std::vector<uint8_t> convert_one_row(ConvertRow convert, const std::vector<Pixel>& row,
                                     size_t bytes)
{
    std::vector<uint8_t> out(bytes, untouched);
    convert(out.data(), row.data(), uint32_t(row.size() * 4));
    return out;
}

TEST(ConvertRow, ThirtyTwoAndTwentyFourBitsByValue)
{
    // The last pixel has its fourth byte set: the 32-bit converter copies it through, the 24-bit
    // one drops it.
    const std::vector<Pixel> row = {0x00FFFFFF, 0x00FF0000, 0x00123456, 0xAA0000FF};
    SimdLevelGuard guard;
    simd_level = simd_scalar;
    // 32-bit output is each pixel low byte first, blue leading, so 0x00123456 becomes 56 34 12 00;
    // 24-bit output is the same three colour bytes with no fourth.
    EXPECT_EQ(convert_one_row(convert_row_32, row, 17),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x56, 0x34,
                                    0x12, 0x00, 0xFF, 0x00, 0x00, 0xAA, untouched}));
    EXPECT_EQ(convert_one_row(convert_row_24, row, 13),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x56, 0x34, 0x12, 0xFF,
                                    0x00, 0x00, untouched}));
}

// Widths below, at and above a vector's size must all come out whole, so no kernel may leave a
// tail of pixels unwritten or write past width times three bytes.
TEST(ConvertRow, TwentyFourBitsConvertsEveryPixelOfOddWidths)
{
    SimdLevelGuard guard;
    for (size_t width : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(11), size_t(23)}) {
        std::vector<Pixel> row;
        std::vector<uint8_t> expected;
        for (size_t x = 0; x < width; ++x) {
            // Each pixel differs in every channel and carries high bits in its fourth byte, which
            // must never reach the output.
            row.push_back(0xC0000000 | (uint32_t(x) * 0x030507 + 0x102030));
            expected.insert(expected.end(), {uint8_t(row[x]), uint8_t(row[x] >> 8),
                                             uint8_t(row[x] >> 16)});
        }
        expected.push_back(untouched);
        // Every kernel this machine can run must give the same bytes; the guard puts simd_level
        // back afterwards.
        for (SimdLevel kernel : reachable_simd_levels()) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + simd_level_name(kernel));
            simd_level = kernel;
            EXPECT_EQ(convert_one_row(convert_row_24, row, width * 3 + 1), expected);
        }
    }
}

TEST(ConvertRow, SixteenBitsLittleEndian)
{
    const std::vector<Pixel> row = {0x00123456, 0x00FF0000, 0x00080408};
    SimdLevelGuard guard;
    simd_level = simd_scalar;
    // Each 16-bit value is stored low byte first, so 0x08CA is written as CA 08.
    EXPECT_EQ(convert_one_row(convert_row_555, row, 7),
              (std::vector<uint8_t>{0xCA, 0x08, 0x00, 0x7C, 0x01, 0x04, untouched}));
    EXPECT_EQ(convert_one_row(convert_row_565, row, 7),
              (std::vector<uint8_t>{0xAA, 0x11, 0x00, 0xF8, 0x21, 0x08, untouched}));
}

TEST(ConvertRow, DoubledWritesTwoPixelsOnTwoRowsAPitchApart)
{
    const std::vector<Pixel> row = {0x00123456, 0x00FF0000};
    SimdLevelGuard guard;
    simd_level = simd_scalar;
    lock_pitch = 10; // two bytes between a row's pixels and the next row
    const uint8_t u = untouched;
    // Each pixel is written twice across and the row twice down, lock_pitch bytes apart:
    // 0x00123456 packs to 0x11AA and gives AA 11 AA 11, and the two bytes after each row's eight
    // stay untouched.
    EXPECT_EQ(convert_one_row(convert_row_565x2, row, 20),
              (std::vector<uint8_t>{0xAA, 0x11, 0xAA, 0x11, 0x00, 0xF8, 0x00, 0xF8, u, u,
                                    0xAA, 0x11, 0xAA, 0x11, 0x00, 0xF8, 0x00, 0xF8, u, u}));
    EXPECT_EQ(convert_one_row(convert_row_555x2, row, 20),
              (std::vector<uint8_t>{0xCA, 0x08, 0xCA, 0x08, 0x00, 0x7C, 0x00, 0x7C, u, u,
                                    0xCA, 0x08, 0xCA, 0x08, 0x00, 0x7C, 0x00, 0x7C, u, u}));
}

// Every value of every channel beside others at 0, at 255 and at random, the fourth byte set
// and not, then random pixels: the kernels shift and mask whole registers, so a bit that leaks
// across a channel, a lane or the register's end shows up here.
std::vector<Pixel> pixel_patterns()
{
    // A fixed seed makes a failing run repeat with the same pixels; the list holds 3 channels x 3
    // backgrounds x 256 values x 2 = 4608 pixels, then 4096 random ones, 8704 in all.
    std::vector<Pixel> pixels;
    std::mt19937 random(42);
    for (int channel = 0; channel < 3; ++channel)
        for (uint32_t others : {0x00000000u, 0xFFFFFFFFu, 0x5A5A5A5Au})
            for (uint32_t v = 0; v < 256; ++v) {
                // Clears only the channel under test, so the other three bytes keep the
                // background's values.
                const uint32_t keep = ~(0xFFu << (8 * channel));
                pixels.push_back((others & keep) | v << (8 * channel));
                pixels.push_back((uint32_t(random()) & keep) | v << (8 * channel));
            }
    for (int k = 0; k < 4096; ++k)
        pixels.push_back(uint32_t(random()));
    return pixels;
}

// The plain kernel is the reference: its output for each row, trailing bytes included, is what
// every vector kernel must reproduce byte for byte.
TEST(ConvertRow, EveryKernelMatchesThePlainOne)
{
    struct Case {
        const char* name;
        ConvertRow convert;
        size_t bytes_per_pixel; // along the first destination row
        bool doubled;
    };
    const Case cases[] = {
        {"24", convert_row_24, 3, false},       {"555", convert_row_555, 2, false},
        {"565", convert_row_565, 2, false},     {"555x2", convert_row_555x2, 4, true},
        {"565x2", convert_row_565x2, 4, true},
    };
    const std::vector<Pixel> patterns = pixel_patterns();
    SimdLevelGuard guard;
    for (const Case& c : cases) {
        // Widths around every register size, and the whole pattern in one row.
        for (size_t width : {size_t(1), size_t(7), size_t(15), size_t(16), size_t(17),
                             size_t(31), size_t(33), size_t(47), size_t(640), patterns.size()}) {
            // Eight spare bytes after each row, inside the pitch for the doubled converters and at
            // the buffer's end for the others, catch any overrun.
            lock_pitch = int32_t(width * c.bytes_per_pixel + 8);
            const size_t bytes = c.doubled ? 2 * size_t(lock_pitch) : width * c.bytes_per_pixel + 8;
            // Rows start at least 509 pixels apart, so short widths sample many parts of the
            // pattern, while the full-length width runs once from pixel 0.
            for (size_t start = 0; start + width <= patterns.size(); start += std::max<size_t>(width, 509)) {
                const std::vector<Pixel> row(patterns.begin() + start, patterns.begin() + start + width);
                // The reference is made at the plain level before each vector level converts the
                // same row.
                simd_level = simd_scalar;
                const std::vector<uint8_t> expected = convert_one_row(c.convert, row, bytes);
                for (SimdLevel kernel : reachable_simd_levels()) {
                    simd_level = kernel;
                    ASSERT_EQ(convert_one_row(c.convert, row, bytes), expected)
                        << c.name << ", " << simd_level_name(kernel) << ", width " << width
                        << " from pixel " << start;
                }
            }
        }
    }
}

// Ties the plain 16-bit converters to pack_555 and pack_565 over the whole pattern, reading each
// output byte pair back as a little-endian value.
TEST(ConvertRow, PlainSixteenBitMatchesThePackOfEveryPattern)
{
    SimdLevelGuard guard;
    simd_level = simd_scalar;
    const std::vector<Pixel> patterns = pixel_patterns();
    const std::vector<uint8_t> out555 = convert_one_row(convert_row_555, patterns, patterns.size() * 2);
    const std::vector<uint8_t> out565 = convert_one_row(convert_row_565, patterns, patterns.size() * 2);
    for (size_t i = 0; i < patterns.size(); ++i) {
        ASSERT_EQ(out555[2 * i] | out555[2 * i + 1] << 8, pack_555(patterns[i])) << i;
        ASSERT_EQ(out565[2 * i] | out565[2 * i + 1] << 8, pack_565(patterns[i])) << i;
    }
}

// The layout decides for 15 and 16 bits: layout 2 gives 5-6-5 even at 15 bits and layout 1 gives
// 5-5-5 even at 16, while 24 and 32 bits ignore it; layout 0 at 16 bits, 8 bits and mode 0 get no
// converter, and 216 and 215 pick the doubled ones.
TEST(ChooseRowConverter, ByPixelModeAndLayout)
{
    struct Case {
        int32_t pixel_mode, rgb_layout;
        ConvertRow expected;
    };
    const Case cases[] = {
        {32, 0, convert_row_32},     {24, 2, convert_row_24},      {16, 2, convert_row_565},
        {16, 1, convert_row_555},    {15, 1, convert_row_555},     {15, 2, convert_row_565},
        {16, 0, nullptr},            {216, 2, convert_row_565x2},  {215, 1, convert_row_555x2},
        {216, 0, nullptr},           {8, 2, nullptr},              {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.pixel_mode) + " layout " +
                     std::to_string(c.rgb_layout));
        EXPECT_EQ(choose_row_converter(c.pixel_mode, c.rgb_layout), c.expected);
    }
}

TEST(PlaceDoubled, BandsPictureAndCuts)
{
    struct Case {
        const char* name;
        int32_t width, height, surface_height, pitch;
        DoubledPlacement expected; // top band, bottom start, bottom band, first row, rows, row length
    };
    // For 320 x 200 in 480 rows with pitch 1280, the doubled picture takes 400 rows and leaves 80,
    // 40 above and 40 below: top band 40 x 1280 = 51200 bytes, bottom start (40 + 400) x 1280 =
    // 563200, row length 320 x 2 x 2 = 1280.
    const Case cases[] = {
        {"320 x 200 in 640 x 480: the classic bands", 320, 200, 480, 1280,
         {51200, 563200, 51200, 51200, 200, 1280}},
        {"the show's 640 x 480 fills 1280 x 960", 640, 480, 960, 2560, {0, 2457600, 0, 0, 480, 2560}},
        {"a wider pitch keeps the row length", 640, 480, 960, 2600, {0, 2496000, 0, 0, 480, 2560}},
        {"odd spare row goes below", 2, 2, 7, 8, {8, 40, 16, 8, 2, 8}},
        {"a short surface is filled from the top", 640, 480, 901, 2560,
         {0, 2304000, 2560, 0, 450, 2560}},
        {"a narrow pitch cuts the row", 640, 480, 960, 2000, {0, 1920000, 0, 0, 480, 2000}},
        {"no pitch", 640, 480, 960, 0, {0, 0, 0, 0, 0, 0}},
        {"no frame", 0, 480, 960, 2560, {0, 0, 0, 0, 0, 0}},
        {"negative surface", 640, 480, -1, 2560, {0, 0, 0, 0, 0, 0}},
    };
    // With 3 spare rows, 1 goes above (8 bytes) and 2 below from (1 + 4) x 8 = 40; 901 rows hold
    // only 450 source rows with the odd row below at 900 x 2560; a pitch under the row length caps
    // it; zero pitch, zero width or a negative height give all zeros.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoubledPlacement at = place_doubled(c.width, c.height, c.surface_height, c.pitch);
        EXPECT_EQ(at.top_band, c.expected.top_band);
        EXPECT_EQ(at.bottom_start, c.expected.bottom_start);
        EXPECT_EQ(at.bottom_band, c.expected.bottom_band);
        EXPECT_EQ(at.first_row, c.expected.first_row);
        EXPECT_EQ(at.rows, c.expected.rows);
        EXPECT_EQ(at.row_length, c.expected.row_length);
        // Whatever the case, every write stays inside pitch x surface height.
        if (c.surface_height > 0 && c.pitch > 0) {
            const uint64_t surface = uint64_t(c.surface_height) * uint64_t(c.pitch);
            EXPECT_LE(at.bottom_start + uint64_t(at.bottom_band), surface);
            if (at.rows > 0) {
                EXPECT_LE(at.first_row + (2 * uint64_t(at.rows) - 1) * c.pitch + at.row_length,
                          surface);
            }
        }
    }
}

// Clears the frame size and pitch globals after each test, so later tests do not see this test's
// values.
class DrawDoubled : public ::testing::Test {
protected:
    void TearDown() override
    {
        frame_width = frame_height = 0;
        lock_pitch = 0;
    }
};

// A 2 x 2 frame (red, green / blue, white) into a 4-pixel-wide surface with 2 spare bytes per
// row, 6 rows high: one band row above, the picture on rows 1 to 4, one band row below.
TEST_F(DrawDoubled, CentresWithBandsAndLeavesRowEndsAlone)
{
    // draw_doubled takes the frame size and pitch from these globals, not from its arguments.
    frame_width = 2;
    frame_height = 2;
    lock_pitch = 10;
    const Pixel frame[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    std::vector<uint8_t> surface(6 * 10 + 4, untouched); // 4 bytes past the surface's end
    SimdLevelGuard guard;
    simd_level = simd_scalar;
    draw_doubled(surface.data(), 6, frame, convert_row_565x2);
    const uint8_t u = untouched;
    // The 5-6-5 values are red 0xF800, green 0x07E0, blue 0x001F and white 0xFFFF, each written
    // low byte first.
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // band, the row's spare bytes too
        0x00, 0xF8, 0x00, 0xF8, 0xE0, 0x07, 0xE0, 0x07, u, u,
        0x00, 0xF8, 0x00, 0xF8, 0xE0, 0x07, 0xE0, 0x07, u, u,
        0x1F, 0x00, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, u, u,
        0x1F, 0x00, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, u, u,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        u, u, u, u,
    };
    EXPECT_EQ(surface, expected);
}

// With a null converter the bands are still cleared but the picture rows keep what they held.
TEST_F(DrawDoubled, WithoutAConverterOnlyTheBandsAreCleared)
{
    frame_width = 2;
    frame_height = 2;
    lock_pitch = 8;
    const Pixel frame[4] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
    std::vector<uint8_t> surface(6 * 8, untouched);
    draw_doubled(surface.data(), 6, frame, nullptr);
    std::vector<uint8_t> expected(6 * 8, untouched);
    std::fill(expected.begin(), expected.begin() + 8, 0);
    std::fill(expected.end() - 8, expected.end(), 0);
    EXPECT_EQ(surface, expected);
}

TEST_F(DrawDoubled, ASurfaceTooSmallIsCutNotOverrun)
{
    frame_width = 4;
    frame_height = 4;
    lock_pitch = 12; // room for 3 doubled pixels only
    std::vector<Pixel> frame(16, 0x00FFFFFF);
    std::vector<uint8_t> surface(5 * 12 + 4, untouched); // 5 rows: two source rows and a spare
    draw_doubled(surface.data(), 5, frame.data(), convert_row_555x2);
    // A 4 x 4 frame needs 8 doubled rows, but 5 rows hold only 2 source rows, so the odd row goes
    // below and is cleared; each row takes 3 doubled pixels, 12 bytes of white 0x7FFF written FF
    // 7F, and the 4 bytes past the surface stay untouched.
    for (size_t i = 0; i < 4 * 12; ++i)
        EXPECT_EQ(surface[i], (i & 1) ? 0x7F : 0xFF) << i;
    for (size_t i = 4 * 12; i < 5 * 12; ++i)
        EXPECT_EQ(surface[i], 0) << "spare row " << i;
    for (size_t i = 5 * 12; i < surface.size(); ++i)
        EXPECT_EQ(surface[i], untouched) << "past the surface " << i;
}

} // namespace
