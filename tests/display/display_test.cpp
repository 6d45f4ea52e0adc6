// The display's fallback chain, its switch between full screen and window, and its release,
// step by step through the DirectDraw and window doubles.
#include "display_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// In a window the display takes the desktop's own format: a 5-5-5 desktop reporting 16 bits gives
// pixel_mode 15, depths without a 16-bit layout get rgb_layout_none, and frames go out by blit
// through a clipper with no back buffer.
TEST_F(DisplayTest, OpensInAWindowInTheDesktopsFormat)
{
    struct Case {
        const char* name;
        FakeDisplay desktop;
        int32_t pixel_mode;
        int32_t rgb_layout;
    };
    const Case cases[] = {
        {"5-6-5", fake_desktop_565, 16, rgb_layout_565},
        {"5-5-5 reported as 16 bits", fake_desktop_555, 15, rgb_layout_555},
        {"32 bits", fake_desktop_32, 32, rgb_layout_none},
        {"24 bits", fake_desktop_24, 24, rgb_layout_none},
        {"8 bits: nothing to convert to", fake_desktop_8, 8, rgb_layout_none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets once per test, so each case resets the doubles and display globals
        // itself before opening.
        SetUp();
        ASSERT_TRUE(open(false, c.desktop));
        EXPECT_EQ(pixel_mode, c.pixel_mode);
        EXPECT_EQ(rgb_layout, c.rgb_layout);
        EXPECT_EQ(present_mode, PresentMode::blit);
        EXPECT_FALSE(fullscreen);
        EXPECT_EQ(back_buffer, nullptr);
        EXPECT_NE(clipper, nullptr);
        // In a window the depth is never asked for: the first attempt takes the desktop.
        const Calls expected = {
            "dd_create",
            "set_cooperative_level none 8",
            "set_cooperative_level none 8",
            "window_set_pos 0,0 640x480",
            "window_update",
            "create_surface flags=0x1 caps=0x4200",
            "create_clipper 0",
            "clipper_set_hwnd 0 window",
            "set_clipper",
            "get_display_mode",
            "create_surface flags=0x7 caps=0x40 640x480",
        };
        // The record is compared from dd_create up to the first is_lost call;
        // set_cooperative_level appears twice and no set_display_mode is made.
        EXPECT_EQ(calls_between("dd_create", "is_lost"), expected);
    }
}

// Full screen sets the display mode, builds a flip chain with two back buffers, needs no clipper,
// and sets fullscreen_rect to the mode's size.
TEST_F(DisplayTest, OpensInFullScreenWithTwoBackBuffers)
{
    struct Case {
        const char* name;
        FakeDisplay mode;
        int32_t pixel_mode;
        int32_t rgb_layout;
    };
    const Case cases[] = {
        {"32 bits", fake_desktop_32, 32, rgb_layout_none},
        {"5-6-5", fake_desktop_565, 16, rgb_layout_565},
        {"5-5-5", fake_desktop_555, 15, rgb_layout_555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(open(true, c.mode));
        EXPECT_EQ(pixel_mode, c.pixel_mode);
        EXPECT_EQ(rgb_layout, c.rgb_layout);
        EXPECT_EQ(present_mode, PresentMode::flip);
        EXPECT_TRUE(fullscreen);
        EXPECT_NE(back_buffer, nullptr);
        EXPECT_EQ(clipper, nullptr);
        EXPECT_EQ(fullscreen_rect.right, 640);
        EXPECT_EQ(fullscreen_rect.bottom, 480);
        // The mode's real format comes from the display, whatever depth was asked for first.
        const Calls expected = {
            "dd_create",
            "set_cooperative_level window 21",
            "set_cooperative_level window 21",
            "window_get_rect",
            "window_set_pos 0,0 640x480",
            "window_update",
            "set_display_mode 640x480x32",
            "create_surface flags=0x21 caps=0x4218 back=2",
            "get_attached_surface 4",
            "get_display_mode",
            "create_surface flags=0x7 caps=0x40 640x480",
        };
        EXPECT_EQ(calls_between("dd_create", "is_lost"), expected);
    }
}

// Modes are tried in a fixed order, 640x480 at 32, 24 and 16 bits, then 1280x960 at 16 and 15
// bits, and the first one set is kept.
TEST_F(DisplayTest, FallsBackToDoubledModesWhenTheFrameSizedOnesFail)
{
    struct Case {
        const char* name;
        std::vector<std::string> failing;
        FakeDisplay mode;
        int32_t pixel_mode;
        int32_t rgb_layout;
        Calls modes_tried;
    };
    const Case cases[] = {
        {"24 bits when 32 fails",
         {"set_display_mode 640x480x32"},
         fake_desktop_24, 24, rgb_layout_none,
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24"}},
        {"doubled 16 bits",
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24",
          "set_display_mode 640x480x16"},
         fake_desktop_565, pixel_mode_doubled_16, rgb_layout_565,
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24",
          "set_display_mode 640x480x16", "set_display_mode 1280x960x16"}},
        {"doubled 15 bits",
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24",
          "set_display_mode 640x480x16", "set_display_mode 1280x960x16"},
         fake_desktop_555, pixel_mode_doubled_15, rgb_layout_555,
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24",
          "set_display_mode 640x480x16", "set_display_mode 1280x960x16",
          "set_display_mode 1280x960x15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Calls named in fake_failing_calls fail each time they are made.
        fake_failing_calls.insert(c.failing.begin(), c.failing.end());
        ASSERT_TRUE(open(true, c.mode));
        EXPECT_EQ(pixel_mode, c.pixel_mode);
        EXPECT_EQ(rgb_layout, c.rgb_layout);
        Calls tried;
        for (const std::string& call : fake_calls)
            if (call.rfind("set_display_mode", 0) == 0)
                tried.push_back(call);
        EXPECT_EQ(tried, c.modes_tried);
        // The frame keeps its size; the surfaces and the window take the mode's.
        EXPECT_EQ(frame_width, 640);
        EXPECT_EQ(frame_height, 480);
        // The test tells a doubled mode by a pixel mode above 200.
        const bool doubled = c.pixel_mode > 200;
        const int32_t width = doubled ? 1280 : 640, height = doubled ? 960 : 480;
        EXPECT_EQ(fake_surface_width(offscreen_surface), uint32_t(width));
        EXPECT_EQ(fake_surface_height(offscreen_surface), uint32_t(height));
        EXPECT_EQ(fullscreen_rect.right, width);
        EXPECT_EQ(fullscreen_rect.bottom, height);
        // The window takes the mode's size, so a doubled mode gives a 1280 x 960 window around the
        // 640 x 480 frame.
        const WindowRect rect = window_get_rect(main_window);
        EXPECT_EQ(rect.right - rect.left, width);
        EXPECT_EQ(rect.bottom - rect.top, height);
        // A failed attempt left nothing behind: one primary, one off-screen surface.
        EXPECT_EQ(count_calls("release"), 0);
    }
}

// With every mode failing, open returns false and leaves no object, surface, clipper or frame
// buffer behind.
TEST_F(DisplayTest, FailsWhenNoModeWorksAndReleasesWhatItMade)
{
    for (const char* depth : {"640x480x32", "640x480x24", "640x480x16", "1280x960x16",
                              "1280x960x15"})
        fake_failing_calls.insert(std::string("set_display_mode ") + depth);
    EXPECT_FALSE(open(true, fake_desktop_32));
    EXPECT_EQ(ddraw_object, nullptr);
    EXPECT_EQ(frame_buffer, nullptr);
    expect_nothing_live();
    // The window stays for the second attempt, which the show makes in a window.
    ASSERT_NE(main_window, nullptr);
    // The retry in a window reuses the existing window, so the window count stays 1, and takes the
    // desktop's 32 bits.
    fake_failing_calls.clear();
    fullscreen = false;
    EXPECT_TRUE(display_open(640, 480));
    EXPECT_EQ(fake_window_count, 1);
    EXPECT_EQ(pixel_mode, 32);
}

// A failure at any of these early steps makes open return false with nothing left live.
TEST_F(DisplayTest, FailsWithoutWindowOrObjectOrCooperativeLevel)
{
    const char* failing[] = {"window_create", "dd_create", "set_cooperative_level"};
    for (const char* call : failing) {
        SCOPED_TRACE(call);
        SetUp();
        fake_failing_calls.insert(call);
        EXPECT_FALSE(open(true, fake_desktop_32));
        EXPECT_EQ(frame_buffer, nullptr);
        expect_nothing_live();
    }
}

// Masks matching neither 5-5-5 nor 5-6-5 give no layout, while pixel_mode still reports the bit
// depth.
TEST_F(DisplayTest, IgnoresMasksOfNeitherLayout)
{
    struct Case {
        const char* name;
        FakeDisplay mode;
        int32_t pixel_mode;
    };
    const Case cases[] = {
        {"4-4-4-4 in 16 bits", {16, 0xF000, 0x0F00, 0x00F0, 0}, 16},
        {"6-5-5 adding up to 16 bits", {16, 0xFC00, 0x03E0, 0x001F, 0}, 16},
        {"5-5-5 in the high bits", {16, 0xF800, 0x07C0, 0x003E, 0}, 16},
        {"blue in the high byte", {32, 0x0000FF, 0x00FF00, 0xFF0000, 0}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(open(true, fake_desktop_565));
        ASSERT_EQ(rgb_layout, rgb_layout_565);
        // A single attempt keeps the layout it found before.
        fake_display = c.mode;
        // Rebuilt by hand rather than through display_toggle, so rgb_layout is not cleared before
        // the attempt.
        release_surfaces();
        ASSERT_TRUE(ddraw_create());
        ASSERT_TRUE(create_surfaces(640, 480, 16));
        EXPECT_EQ(pixel_mode, c.pixel_mode);
        EXPECT_EQ(rgb_layout, rgb_layout_565);
        // A switch starts from no layout and finds none.
        fullscreen = false;
        ASSERT_TRUE(display_toggle());
        EXPECT_EQ(pixel_mode, c.pixel_mode);
        EXPECT_EQ(rgb_layout, rgb_layout_none);
    }
}

// The chain is asked for with two back buffers, then one, then none, and get_attached_surface is
// tried once for whichever chain was made; a failed attempt leaves all three surface pointers null
// and present_mode at blit.
TEST_F(DisplayTest, BuildsTheFlipChainWithFewerBackBuffersWhenItMust)
{
    const std::string chain = "create_surface flags=0x21 caps=0x4218 back=";
    struct Case {
        const char* name;
        std::vector<std::string> failing;
        bool made;
        PresentMode mode;
        Calls tries;
        int attach_tries;
    };
    const Case cases[] = {
        {"two", {}, true, PresentMode::flip, {chain + "2"}, 1},
        {"one", {chain + "2"}, true, PresentMode::flip, {chain + "2", chain + "1"}, 1},
        // A primary alone has no back buffer to attach: full screen needs one.
        {"none", {chain + "2", chain + "1"}, false, PresentMode::blit,
         {chain + "2", chain + "1", chain + "0"}, 1},
        {"not even that", {chain + "2", chain + "1", chain + "0"}, false, PresentMode::blit,
         {chain + "2", chain + "1", chain + "0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Window and object come first and the record is cleared after them, so only
        // create_surfaces' calls are counted.
        ASSERT_TRUE(create_window(nullptr, 1));
        ASSERT_TRUE(ddraw_create());
        fake_failing_calls.insert(c.failing.begin(), c.failing.end());
        fake_calls.clear();
        EXPECT_EQ(create_surfaces(640, 480, 32), c.made);
        EXPECT_EQ(present_mode, c.mode);
        Calls tries;
        for (const std::string& call : fake_calls)
            if (call.rfind(chain, 0) == 0)
                tries.push_back(call);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(count_calls("get_attached_surface"), c.attach_tries);
        if (!c.made) {
            EXPECT_EQ(primary_surface, nullptr);
            EXPECT_EQ(back_buffer, nullptr);
            EXPECT_EQ(offscreen_surface, nullptr);
        }
        // Releasing after a failure must leave nothing live and release nothing twice.
        release_surfaces();
        expect_nothing_live();
    }
}

// Each of these five windowed steps, failing alone, fails the attempt and leaves the primary,
// clipper and off-screen pointers null.
TEST_F(DisplayTest, EachWindowedStepCanFailTheAttempt)
{
    const char* failing[] = {"create_surface flags=0x1 caps=0x4200", "create_clipper",
                             "clipper_set_hwnd", "set_clipper",
                             "create_surface flags=0x7 caps=0x40 640x480"};
    for (const char* call : failing) {
        SCOPED_TRACE(call);
        SetUp();
        fullscreen = false;
        ASSERT_TRUE(create_window(nullptr, 1));
        ASSERT_TRUE(ddraw_create());
        fake_failing_calls.insert(call);
        EXPECT_FALSE(create_surfaces(640, 480, 32));
        EXPECT_EQ(primary_surface, nullptr);
        EXPECT_EQ(clipper, nullptr);
        EXPECT_EQ(offscreen_surface, nullptr);
        release_surfaces();
        expect_nothing_live();
    }
}

// fake_failing_once makes the named call fail only the first time, so the second attempt succeeds.
TEST_F(DisplayTest, InAWindowTheNextAttemptRetriesAfterAFailedOne)
{
    fake_failing_once.insert("create_clipper");
    ASSERT_TRUE(open(false, fake_desktop_565));
    EXPECT_EQ(count_calls("create_surface flags=0x1 caps=0x4200"), 2);
    EXPECT_EQ(count_calls("release primary"), 1); // the first attempt's, before the second
    EXPECT_EQ(pixel_mode, 16); // the display's report, not the 24 the second attempt asked
    EXPECT_EQ(rgb_layout, rgb_layout_565);
    display_close();
    expect_nothing_live();
}

// frame_pixels is 640 x 480 = 307200, the first half must read zero, and opening presents the
// frame with one blit to the primary.
TEST_F(DisplayTest, AllocatesAClearedFrameBufferOfTwiceTheFrameAndPresentsIt)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    EXPECT_EQ(frame_pixels, 307200u);
    ASSERT_NE(frame_buffer, nullptr);
    for (uint32_t i = 0; i < frame_pixels; ++i)
        ASSERT_EQ(frame_buffer[i], 0u) << i;
    // The second half belongs to the block too; a sanitized build catches a shorter one.
    frame_buffer[2 * frame_pixels - 1] = 0x00123456;
    EXPECT_EQ(presented_frame, frame_buffer);
    EXPECT_EQ(count_calls("blt primary"), 1);
}

TEST_F(DisplayTest, SwitchKeepsTheFrameAndRebuildsTheSurfaces)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    // The frame buffer pointer must survive both switches; only the surfaces and the object are
    // rebuilt, in the same window.
    Pixel* const buffer = frame_buffer;
    fake_display = fake_desktop_565;
    fake_calls.clear();
    fullscreen = true;
    ASSERT_TRUE(display_toggle());
    EXPECT_EQ(frame_buffer, buffer);
    EXPECT_EQ(frame_width, 640);
    EXPECT_EQ(frame_height, 480);
    EXPECT_EQ(frame_pixels, 307200u);
    EXPECT_EQ(pixel_mode, 16);
    EXPECT_EQ(rgb_layout, rgb_layout_565);
    EXPECT_EQ(present_mode, PresentMode::flip);
    EXPECT_EQ(fake_window_count, 1);
    // The window's surfaces go first, the clipper with its primary, the object last.
    const Calls released = {"release primary", "release clipper", "release offscreen",
                            "release object", "dd_create"};
    EXPECT_EQ(calls_between("release primary", "set_cooperative_level"), released);

    // Leaving full screen releases the back buffer before its primary.
    fake_calls.clear();
    fullscreen = false;
    ASSERT_TRUE(display_toggle());
    EXPECT_EQ(frame_buffer, buffer);
    const Calls released_full = {"release back", "release primary", "release offscreen",
                                 "release object", "dd_create"};
    EXPECT_EQ(calls_between("release back", "set_cooperative_level"), released_full);
    // Closing frees the frame buffer too.
    display_close();
    expect_nothing_live();
    EXPECT_EQ(frame_buffer, nullptr);
}

// The window's place is saved before full screen moves it to the corner and restored on the way
// back, even when a failed mode attempt moved it first.
TEST_F(DisplayTest, GivesTheWindowItsSavedPlaceBack)
{
    struct Case {
        const char* name;
        bool first_mode_fails;
        WindowRect expected;
    };
    const Case cases[] = {
        {"where the user left it", false, {100, 50, 900, 650}},
        // Not the corner where a failed attempt had moved it before the next one began.
        {"after a failed attempt moved it", true, {100, 50, 900, 650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(open(false, fake_desktop_32));
        // Opening saves the window rectangle, here the 640-wide window.
        EXPECT_EQ(saved_window_rect.right, 640);
        window_set_pos(main_window, 100, 50, 800, 600); // the user moves and sizes it
        if (c.first_mode_fails)
            fake_failing_calls.insert("set_display_mode 640x480x32");
        fullscreen = true;
        ASSERT_TRUE(display_toggle());
        const WindowRect full = window_get_rect(main_window);
        EXPECT_EQ(full.left, 0);
        EXPECT_EQ(full.right, 640);
        fullscreen = false;
        ASSERT_TRUE(display_toggle());
        // The user's 800 x 600 at 100, 50 must come back as left 100, top 50, right 900, bottom
        // 650.
        const WindowRect back = window_get_rect(main_window);
        EXPECT_EQ(back.left, c.expected.left);
        EXPECT_EQ(back.top, c.expected.top);
        EXPECT_EQ(back.right, c.expected.right);
        EXPECT_EQ(back.bottom, c.expected.bottom);
        // Painted on the way, so the next frame is blitted to the client area's new size.
        EXPECT_EQ(client_rect.right, 800);
        EXPECT_EQ(client_rect.bottom, 600);
    }
}

// When every full-screen mode fails, the switch returns false, sets fullscreen back to false and
// rebuilds the window's 32-bit blit surfaces.
TEST_F(DisplayTest, AFailedSwitchGoesBackToTheKindThatWorked)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    for (const char* depth : {"640x480x32", "640x480x24", "640x480x16", "1280x960x16",
                              "1280x960x15"})
        fake_failing_calls.insert(std::string("set_display_mode ") + depth);
    fullscreen = true;
    EXPECT_FALSE(display_toggle());
    EXPECT_FALSE(fullscreen);
    EXPECT_NE(primary_surface, nullptr);
    EXPECT_NE(offscreen_surface, nullptr);
    EXPECT_EQ(present_mode, PresentMode::blit);
    EXPECT_EQ(pixel_mode, 32);
    // The next frame finds surfaces to draw into.
    fake_calls.clear();
    // After the failed switch, present_frame must find a primary to blit to.
    present_frame(frame_buffer);
    EXPECT_EQ(count_calls("blt primary"), 1);
    display_close();
    expect_nothing_live();
}

// With dd_create failing, neither kind can be rebuilt, so the switch ends the process with code 1
// and the message on standard error.
TEST_F(DisplayTest, ASwitchThatCannotGoBackEndsTheShow)
{
    ASSERT_TRUE(open(true, fake_desktop_32));
    // Neither kind can be had any more: no object at all.
    fake_failing_calls.insert("dd_create");
    fullscreen = false;
    EXPECT_EXIT(display_toggle(), ::testing::ExitedWithCode(1), "error: cannot init directx");
}

// Closing with nothing open makes no calls; closing twice after an open releases the object only
// once and frees the frame buffer.
TEST_F(DisplayTest, CloseIsSafeInEveryStateAndReleasesOnce)
{
    display_close(); // nothing set up
    EXPECT_TRUE(fake_calls.empty());
    ASSERT_TRUE(open(true, fake_desktop_32));
    display_close();
    display_close();
    expect_nothing_live();
    EXPECT_EQ(count_calls("release object"), 1);
    EXPECT_EQ(frame_buffer, nullptr);
}

} // namespace
