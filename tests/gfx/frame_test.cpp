// The fade table to the last entry, and the frame operations over it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/frame.h"

namespace {

// Builds the shared fade table only while fade_table is still null, so later tests reuse it;
// TearDown puts frame_pixels back to 0 so a count set by one test cannot reach the next.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fade_table)
            build_fade_table();
    }
    void TearDown() override { frame_pixels = 0; }
    // The table is 256 rows of 256, one row per level and one column per channel value: entry(64,
    // 255) reads index 64 * 256 + 255 = 16639.
    static int entry(int level, int value) { return fade_table[level * 256 + value]; }
};

TEST_F(Frame, FadeTableHasTheNamedEntries)
{
    struct Case {
        int level, value, entry;
    };
    const Case cases[] = {
        {1, 126, 0},   {1, 127, 1},   {1, 253, 1},   {1, 254, 2},   {1, 255, 2},
        {64, 255, 128}, {127, 255, 255}, {126, 255, 252},
        {129, 0, 2},   {129, 1, 3},   {129, 2, 3},   {129, 3, 4},   {129, 4, 5},  {129, 5, 6},
        {192, 0, 128}, {254, 0, 252}, {254, 1, 253}, {254, 2, 253},
        // the double-precision quirk column
        {147, 1, 39},  {148, 1, 40},  {149, 1, 42},  {164, 1, 72},  {165, 1, 74},
        {180, 1, 104}, {181, 1, 106}, {244, 1, 232},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entry (" + std::to_string(c.level) + ", " + std::to_string(c.value) + ")");
        EXPECT_EQ(entry(c.level, c.value), c.entry);
    }
}

TEST_F(Frame, FadeTableRowsFollowTheirRule)
{
    const int quirks[][2] = {{148, 1}, {149, 1}, {164, 1}, {165, 1}, {180, 1}, {181, 1}, {244, 1}};
    for (int level = 0; level < 256; ++level) {
        for (int v = 0; v < 256; ++v) {
            int expected;
            if (level < 128) {
                // The lower half darkens by truncating division: level 64, value 255 gives 16320 /
                // 127 = 128.
                expected = level * v / 127;
            } else {
                // The upper half brightens: the distance to white, 255 - v, is scaled by (127 - k)
                // / 127 and rounded up. Level 192, value 0 gives k = 64, up = (255 * 63 + 126) /
                // 127 = 127, so the entry is 128.
                const int k = level - 128;
                const int up = ((255 - v) * (127 - k) + 126) / 127; // ceiling
                expected = 255 - up;
                // At these pairs the table holds one less than the rule: level 148, value 1 gives
                // k = 20, up = (254 * 107 + 126) / 127 = 214, rule 41, table 40.
                for (const auto& q : quirks)
                    if (q[0] == level && q[1] == v)
                        --expected;
            }
            // Levels 127 and 128 are the identity rows, and level 255 is all white.
            if (level == 127 || level == 128)
                expected = v;
            if (level == 255)
                expected = 255;
            // ASSERT stops at the first mismatch, so one bad row does not print 65536 failures.
            ASSERT_EQ(entry(level, v), expected) << "entry (" << level << ", " << v << ")";
        }
    }
}

TEST_F(Frame, FadeKeepsTheFourthByteAndStopsAtFramePixels)
{
    std::vector<Pixel> pixels = {0xAA123456, 0x00FF8001, 0x7F000000, 0x01020304};
    // Only the first three pixels are in the frame; the fourth must come through untouched.
    frame_pixels = 3;
    struct Case {
        int level;
        Pixel first, second, third;
    };
    // The top byte is kept at every level. Level 64 scales each channel by 64 / 127, truncated:
    // 0x12 = 18 gives 9, 0x34 = 52 gives 26 (0x1A), 0x56 = 86 gives 43 (0x2B).
    const Case cases[] = {
        {0, 0xAA000000, 0x00000000, 0x7F000000},
        {127, 0xAA123456, 0x00FF8001, 0x7F000000},
        {128, 0xAA123456, 0x00FF8001, 0x7F000000},
        {255, 0xAAFFFFFF, 0x00FFFFFF, 0x7FFFFFFF},
        {64, 0xAA091A2B, 0x00804000, 0x7F000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        std::vector<Pixel> copy = pixels;
        apply_fade(copy.data(), c.level);
        EXPECT_EQ(copy[0], c.first);
        EXPECT_EQ(copy[1], c.second);
        EXPECT_EQ(copy[2], c.third);
        EXPECT_EQ(copy[3], 0x01020304u) << "past frame_pixels";
    }
}

TEST_F(Frame, OutOfRangeLevelsAreClampedIntoTheTable)
{
    // Level -5 acts as level 0 (black) and 300 as level 255 (white); the zero top byte stays zero.
    frame_pixels = 1;
    Pixel low = 0x00405060, high = 0x00405060;
    apply_fade(&low, -5);
    apply_fade(&high, 300);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0x00FFFFFFu);
}

TEST_F(Frame, FillAndFadeTouchOnlyFramePixels)
{
    std::vector<Pixel> block(6, 0x11111111);
    // With frame_pixels at 0 neither fill_frame nor apply_fade writes anything.
    frame_pixels = 0;
    fill_frame(block.data(), 0xDEADBEEF);
    apply_fade(block.data(), 0);
    EXPECT_EQ(block, std::vector<Pixel>(6, 0x11111111));
    frame_pixels = 4;
    fill_frame(block.data(), 0xDEADBEEF);
    EXPECT_EQ(block, (std::vector<Pixel>{0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF,
                                        0x11111111, 0x11111111}));
}

TEST_F(Frame, AllocPixelsGivesABlockOfTheCount)
{
    // The block is released with free below, and both its first and its last index are written.
    Pixel* pixels = alloc_pixels(307200);
    ASSERT_NE(pixels, nullptr);
    pixels[0] = 1;
    pixels[307199] = 2; // the sanitizer build catches a short block
    EXPECT_EQ(pixels[307199], 2u);
    free(pixels);
}

} // namespace
