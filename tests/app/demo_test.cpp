// The demo script driven through doubles: set-up order, fade rule, the loop and its end test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/demo.h"
#include "app/engine.h"
#include "demo_doubles.h"
#include "display/display.h"
#include "gfx/pcx.h"

namespace {

struct FadeCase {
    uint32_t order;
    uint32_t row;
    int32_t level;
};

TEST(FadeLevel, FollowsTheRowAndTheTitleRule)
{
    // Each case is order, row and expected level. Order 5 starts above 127 at row 0 and falls
    // through 127 at row 23. Order 0 rises to 127 at row 32 and then falls. Order 11 matches order
    // 0 at row 31.
    const FadeCase cases[] = {
        {0, 0, 0},    {0, 16, 64},  {0, 23, 92},  {0, 31, 124}, {0, 32, 127},
        {0, 48, 63},  {0, 63, 3},   {5, 0, 196},  {5, 16, 148}, {5, 23, 127},
        {5, 31, 103}, {5, 32, 100}, {5, 48, 52},  {5, 63, 7},   {5, 65, 1},
        {11, 31, 124},
        // past the table: a longer pattern stays black, never indexes outside it
        {0, 64, 0},   {0, 200, 0},  {5, 66, 0},   {0, 65535, 0}, {5, 65535, 0},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.order) + " row " + std::to_string(c.row));
        EXPECT_EQ(fade_level(c.order, c.row), c.level);
    }
}

// The frame as the show should compose it: the slot's picture through fade row `level`.
static Pixel faded(Pixel pixel, int32_t level)
{
    // The fade table holds 256 bytes per level, so level 3 starts at byte 768. Each of the three
    // low bytes is mapped through that row, and the top byte is kept as it is.
    const uint8_t* row = fade_table + level * 256;
    return Pixel(row[pixel & 0xff]) | Pixel(row[(pixel >> 8) & 0xff]) << 8 |
           Pixel(row[(pixel >> 16) & 0xff]) << 16 | (pixel & 0xff000000u);
}

class ShowLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Slots 0 to 9 get the double's pictures pic0 to pic9. All later slots share one black
        // picture, so orders from 10 up compose black.
        reset_doubles();
        char text[] = "";
        engine_init(text, nullptr, 1);
        ASSERT_TRUE(display_open(show_width, show_height));
        for (int slot = 0; slot < 10; ++slot)
            picture_slots[slot] = load_pcx(("pic" + std::to_string(slot)).c_str());
        black_picture = alloc_pixels(show_pixels);
        fill_frame(black_picture, 0);
        for (int slot = 10; slot < picture_slot_count; ++slot)
            picture_slots[slot] = black_picture;
    }

    static Pixel colour(int slot) { return picture_colour("pic" + std::to_string(slot)); }
};

TEST_F(ShowLoop, ComposesThePictureOfTheOrderAtTheLevelOfTheRow)
{
    // Each frame takes two polls: one at the top of the loop, one inside present_frame.
    scripted_positions = {{0, 0},  {0, 0},  {0, 32}, {0, 32}, {0, 63}, {0, 63},
                          {5, 0},  {5, 0},  {5, 23}, {5, 23}, {10, 7}, {10, 7},
                          {11, 32}, {11, 32}, {3, 16}, {12, 0}};
    show_loop();

    struct Expected {
        uint32_t order, row;
        Pixel pixel;
    };
    // Level 127 leaves a picture unchanged, as the frames at {0,32} and {5,23} show. Row 0 of
    // order 0 gives level 0, which makes the frame black.
    const Expected expected[] = {
        {0, 0, 0},                          // black
        {0, 32, colour(0)},                 // unchanged
        {0, 63, faded(colour(0), 3)},
        {5, 0, faded(colour(5), 196)},      // the title starts washed out
        {5, 23, colour(5)},
        {10, 7, 0},
        {11, 32, 0},
        {3, 16, faded(colour(3), 64)},
    };
    ASSERT_EQ(presented_frames.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const PresentedFrame& frame = presented_frames[i];
        EXPECT_EQ(frame.order, expected[i].order);
        EXPECT_EQ(frame.row, expected[i].row);
        EXPECT_EQ(frame.pixels.front(), expected[i].pixel);
        EXPECT_EQ(frame.pixels.back(), expected[i].pixel);
    }
    EXPECT_GT(faded(colour(5), 196) & 0xff, colour(5) & 0xff) << "level 196 lightens";
}

TEST_F(ShowLoop, PicturesStayUnchangedByTheFade)
{
    // Pixel 1234 lies inside slot 2's 640 by 480 picture. Row 10 gives a level other than 127, so
    // the presented copy differs while the slot itself must keep its colour.
    const Pixel before = picture_slots[2][1234];
    scripted_positions = {{2, 10}, {12, 0}};
    show_loop();
    EXPECT_EQ(picture_slots[2][1234], before);
    EXPECT_NE(presented_frames.at(0).pixels[1234], before);
}

TEST_F(ShowLoop, EndsWhenThePollInsidePresentReportsTheEnd)
{
    // Order 12 polled inside present_frame stops the loop before a second frame is composed.
    scripted_positions = {{11, 40}, {12, 0}};
    show_loop();
    ASSERT_EQ(presented_frames.size(), 1u) << "no frame after the end was seen";
    EXPECT_EQ(presented_frames[0].order, 11u);
}

TEST_F(ShowLoop, OrderTwelveAtTheTopStillShowsOneBlackFrame)
{
    // 11 inside present_frame, then 12 at the top of the next iteration: that frame is shown.
    scripted_positions = {{11, 40}, {11, 41}, {12, 0}, {12, 1}};
    show_loop();
    ASSERT_EQ(presented_frames.size(), 2u);
    EXPECT_EQ(presented_frames[1].order, 12u);
    EXPECT_EQ(presented_frames[1].pixels.front(), 0u);
}

TEST_F(ShowLoop, OrderPastTheSlotsShowsBlack)
{
    // There are three frames: {4,32} then {4,32}; {40,32} then {11,0}; and {12,0} then {12,0}.
    // Order 40 lies past every slot and must compose black.
    scripted_positions = {{4, 32}, {4, 32}, {40, 32}, {11, 0}, {12, 0}, {12, 0}};
    show_loop();
    ASSERT_EQ(presented_frames.size(), 3u);
    EXPECT_EQ(presented_frames[1].order, 40u);
    EXPECT_EQ(presented_frames[1].pixels.front(), 0u);
    EXPECT_EQ(presented_frames[1].pixels.back(), 0u);
}

// The whole script ends its process; the doubles echo their calls to stderr for these.
TEST(RunDemo, SetsUpInOrderAndEndsWithCodeZeroAtTheEndOfTheMusic)
{
    reset_doubles();
    // {0,0} is taken at the top and {12,0} inside present_frame, so exactly one frame runs between
    // music_start and music_shutdown. The final $ allows no call after the shutdown.
    scripted_positions = {{0, 0}, {12, 0}};
    char text[] = "";
    EXPECT_EXIT(run_demo(text, nullptr, 1), ::testing::ExitedWithCode(0),
                "pak_mount zelvorant.pak\n.*music_load mooi.xm\n.*display_open fullscreen\n"
                ".*load komns.pcx\n.*load zoja.pcx\n.*load legnu.pcx\n.*load handen.pcx\n"
                ".*load klaar.pcx\n.*load tit.jpg\n.*load nuvoel.pcx\n.*load trevosk.pcx\n"
                ".*load shots.pcx\n.*load greets.pcx\n.*music_start\n.*music_shutdown\n$");
}

TEST(RunDemo, RetriesTheDisplayOnceInAWindow)
{
    reset_doubles();
    // One failure makes the fullscreen attempt fail and the window attempt succeed.
    display_open_failures = 1;
    scripted_positions = {{12, 0}};
    char text[] = "";
    EXPECT_EXIT(run_demo(text, nullptr, 1), ::testing::ExitedWithCode(0),
                "display_open fullscreen\n.*display_open window\n.*load komns.pcx");
}

TEST(RunDemo, GivesUpWhenTheWindowFailsToo)
{
    struct Case {
        const char* command_line;
        const char* calls;
    };
    // The "windowed" command line makes both attempts windowed. In either case two failures end
    // the process with code 1.
    const Case cases[] = {
        {"", "display_open fullscreen\n.*display_open window\n"},
        {"windowed", "display_open window\n.*display_open window\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        reset_doubles();
        display_open_failures = 2;
        // A writable buffer is needed because run_demo takes a mutable command line.
        char text[32];
        std::strcpy(text, c.command_line);
        EXPECT_EXIT(run_demo(text, nullptr, 1), ::testing::ExitedWithCode(1),
                    std::string(c.calls) + ".*error: cannot init directx\n");
    }
}

TEST(RunDemo, RefusesAPictureOfAnotherSize)
{
    reset_doubles();
    // The first picture loaded, komns.pcx, already has the wrong size, so run_demo stops there.
    // The brackets are escaped because the death-test pattern is a regular expression.
    double_picture_width = 320;
    double_picture_height = 200;
    char text[] = "";
    EXPECT_EXIT(run_demo(text, nullptr, 1), ::testing::ExitedWithCode(1),
                "error: picture \\[komns.pcx\\] is 320x200, the show needs 640x480\n");
}

} // namespace
