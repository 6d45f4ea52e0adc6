// The one-pass copy and fade against a copy followed by apply_fade, at every level and kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/fade.h"
#include "gfx/frame.h"
#include "support/simd_levels.h"

namespace {

class CopyFaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fade_table)
            build_fade_table();
    }
    void TearDown() override { frame_pixels = 0; }
};

// Every byte value in every channel, each beside different neighbours, and a count that leaves
// a tail after every register width.
std::vector<Pixel> every_byte_frame()
{
    std::vector<Pixel> frame;
    for (uint32_t turn = 0; turn < 3; ++turn)
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t b = v, g = (v * 7 + turn * 85) & 0xFF, r = (v * 13 + turn * 170) & 0xFF;
            const uint32_t fourth = (v * 29 + turn) & 0xFF;
            frame.push_back(fourth << 24 | r << 16 | g << 8 | b);
        }
    for (uint32_t v = 0; v < 13; ++v)
        frame.push_back(0xA5000000 | v * 0x0F0E0D);
    return frame;
}

void expect_same_as_apply_fade(const std::vector<Pixel>& source, int level)
{
    frame_pixels = uint32_t(source.size());
    std::vector<Pixel> expected = source;
    apply_fade(expected.data(), level);
    for (SimdLevel kernel : reachable_simd_levels()) {
        SimdLevelGuard guard;
        simd_level = kernel;
        std::vector<Pixel> faded(source.size() + 1, 0x5A5A5A5A); // one word beyond the frame
        copy_faded(faded.data(), source.data(), level);
        ASSERT_EQ(std::memcmp(faded.data(), expected.data(), source.size() * sizeof(Pixel)), 0)
            << simd_level_name(kernel) << ", level " << level;
        ASSERT_EQ(faded.back(), 0x5A5A5A5Au) << simd_level_name(kernel) << " wrote past the frame";
    }
}

TEST_F(CopyFaded, EveryLevelMatchesApplyFadeWithEveryKernel)
{
    const std::vector<Pixel> source = every_byte_frame();
    for (int level = 0; level < 256; ++level)
        expect_same_as_apply_fade(source, level);
}

TEST_F(CopyFaded, ShortFramesAndLevelsOutOfRange)
{
    const std::vector<Pixel> source = every_byte_frame();
    struct Case {
        const char* name;
        size_t pixels;
        int level;
    };
    const Case cases[] = {
        {"one pixel", 1, 64},       {"below one register", 7, 200}, {"fifteen", 15, 148},
        {"seventeen", 17, 244},     {"below zero", 40, -5},         {"above 255", 40, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_as_apply_fade(std::vector<Pixel>(source.begin(), source.begin() + c.pixels),
                                  c.level);
    }
}

// The kernels treat the first pixels up to a register boundary apart; every start is tried.
TEST_F(CopyFaded, EveryAlignmentOfTheDestination)
{
    const std::vector<Pixel> source = every_byte_frame();
    frame_pixels = uint32_t(source.size());
    std::vector<Pixel> expected = source;
    apply_fade(expected.data(), 148);
    for (SimdLevel kernel : reachable_simd_levels()) {
        SimdLevelGuard guard;
        simd_level = kernel;
        for (size_t shift = 0; shift < 16; ++shift) {
            std::vector<Pixel> out(source.size() + 32, 0x5A5A5A5A);
            copy_faded(out.data() + shift, source.data(), 148);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + shift))
                << simd_level_name(kernel) << ", shifted by " << shift;
            EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A5A5A5Au), std::ptrdiff_t(32))
                << simd_level_name(kernel) << " wrote outside the frame, shifted by " << shift;
        }
    }
}

TEST_F(CopyFaded, NothingWrittenWithoutAFrame)
{
    frame_pixels = 0;
    for (SimdLevel kernel : reachable_simd_levels()) {
        SimdLevelGuard guard;
        simd_level = kernel;
        Pixel source[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
        copy_faded(out, source, 200);
        EXPECT_EQ(out[0], 9u) << simd_level_name(kernel);
        EXPECT_EQ(out[3], 9u) << simd_level_name(kernel);
    }
}

// The kernels must follow whatever the table holds, not the rule its rows usually obey: rows
// with a few entries off the rule, and rows with no rule at all.
TEST_F(CopyFaded, FollowsTheTableWhereItLeavesTheRule)
{
    std::vector<uint8_t> table(fade_table, fade_table + 256 * 256);
    std::mt19937 random(7);
    for (int level = 0; level < 256; ++level) {
        uint8_t* row = table.data() + level * 256;
        if (level % 3 == 1) {
            for (int v = 0; v < 256; ++v)
                row[v] = uint8_t(random());
        } else {
            const int changes = level % 6; // 0 to 5 entries moved off the rule
            for (int k = 0; k < changes; ++k)
                row[(level * 37 + k * 101) & 0xFF] ^= uint8_t(1 + k);
        }
    }
    uint8_t* real_table = fade_table;
    fade_table = table.data();
    const std::vector<Pixel> source = every_byte_frame();
    for (int level = 0; level < 256; ++level)
        expect_same_as_apply_fade(source, level);
    fade_table = real_table;
}

} // namespace
