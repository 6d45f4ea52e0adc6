// The show's window through the window manager's double: its creation, the keys that command
// the show, the cursor, painting, and the pump with its ways of ending the show.
#include "display_fixture.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace {

// Adds nothing to DisplayTest; the tests that loop over cases call SetUp again for each case, so
// every case starts from the fixture's starting state.
class WindowTest : public DisplayTest {};

// Screenshots in the working directory.
static int shot_files()
{
    // A name counts when it starts with "shot": rfind from position 0 can only match at the front,
    // and the bool adds 0 or 1, so any earlier shot file in the working directory would throw the
    // count off.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        count += entry.path().filename().string().rfind("shot", 0) == 0;
    return count;
}

using Calls = std::vector<std::string>;

// The call the window double records when the site opens; in the key cases it must come second to
// last, just before the default procedure.
static const std::string url_call = std::string("window_open_url ") + group_url;

TEST_F(WindowTest, CreatesATopMostWindowHoldingTheFrame)
{
    frame_width = 640;
    frame_height = 480;
    // The expected window_create carries 0,0 640x480 from the frame size set just above, so the
    // window is sized to hold the frame exactly.
    ASSERT_TRUE(create_window(nullptr, 1));
    ASSERT_NE(main_window, nullptr);
    const Calls expected = {
        "window_register_class trevosk",
        "window_create trevosk ''zelvorant' by trevosk' 0,0 640x480",
        "window_show 1",
        "window_update",
        "window_default_proc 0xf", // updating paints the new window at once
        "window_get_rect",
    };
    EXPECT_EQ(fake_calls, expected);
    EXPECT_EQ(saved_window_rect.left, 0);
    EXPECT_EQ(saved_window_rect.top, 0);
    EXPECT_EQ(saved_window_rect.right, 640);
    EXPECT_EQ(saved_window_rect.bottom, 480);
    // So the first frame knows where to go.
    EXPECT_EQ(client_rect.right, 640);
    EXPECT_EQ(client_rect.bottom, 480);

    // A second window finds its class registered and is the newest.
    WindowHandle first = main_window;
    // The call list is not checked again; a window count of 2 and a new handle show that the
    // second call made its own window.
    ASSERT_TRUE(create_window(nullptr, 1));
    EXPECT_NE(main_window, first);
    EXPECT_EQ(fake_window_count, 2);
}

TEST_F(WindowTest, CreateWindowFailsWhenTheWindowCannotBeMade)
{
    // Every window_create now fails, and create_window must return false with main_window still
    // null.
    fake_failing_calls.insert("window_create");
    EXPECT_FALSE(create_window(nullptr, 1));
    EXPECT_EQ(main_window, nullptr);
}

TEST_F(WindowTest, KeysCommandTheShowInBothKinds)
{
    // switches counts dd_create calls, one per change between full screen and window; shots counts
    // files whose names start with "shot" after the key.
    struct Case {
        const char* name;
        bool fullscreen;
        uintptr_t key;
        bool fullscreen_after;
        int switches;
        bool opens_url;
        int shots;
    };
    // Only F1, F2 and F8 do anything: F8 in full screen switches to a window before opening the
    // site, and every other key, including one with no code, leaves the mode, the site and the
    // screenshots alone.
    const Case cases[] = {
        {"F2 in full screen goes windowed", true, vk_f2, false, 1, false, 0},
        {"F2 in a window goes full screen", false, vk_f2, true, 1, false, 0},
        {"F8 in full screen goes windowed first", true, vk_f8, false, 1, true, 0},
        {"F8 in a window only opens the site", false, vk_f8, false, 0, true, 0},
        {"F1 in full screen", true, vk_f1, true, 0, false, 1},
        {"F1 in a window", false, vk_f1, false, 0, false, 1},
        {"A", true, 'A', true, 0, false, 0},
        {"space", false, ' ', false, 0, false, 0},
        {"F3", true, 0x72, true, 0, false, 0},
        {"F12", false, 0x7B, false, 0, false, 0},
        {"Return", true, 0x0D, true, 0, false, 0},
        {"a key with no code", false, vk_none, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TempDir dir;
        ASSERT_TRUE(open(c.fullscreen, fake_desktop_32));
        Pixel* const buffer = frame_buffer;
        // Cleared after open, so only the calls made for the key are counted and compared.
        fake_calls.clear();
        EXPECT_EQ(window_proc(main_window, wm_keydown, c.key, 1), 0);
        EXPECT_EQ(fullscreen, c.fullscreen_after);
        EXPECT_EQ(count_calls("dd_create"), c.switches);
        EXPECT_EQ(count_calls("window_open_url"), c.opens_url ? 1 : 0);
        // Switching modes must keep the same frame buffer, so the pointer held by the caller stays
        // valid.
        EXPECT_EQ(frame_buffer, buffer);
        EXPECT_EQ(present_mode, c.fullscreen_after ? PresentMode::flip : PresentMode::blit);
        EXPECT_EQ(shot_files(), c.shots);
        // The site opens after the switch, in the window.
        if (c.opens_url) {
            EXPECT_EQ(fake_calls[fake_calls.size() - 2], url_call);
        }
        // Every key message ends in the default procedure.
        EXPECT_EQ(fake_calls.back(), "window_default_proc 0x100");
    }
}

TEST_F(WindowTest, EscapeEndsTheShowInBothKinds)
{
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full screen" : "window");
        SetUp();
        ASSERT_TRUE(open(full, fake_desktop_32));
        // EXPECT_EXIT runs the press in a child process, so the exit with code 1 ends only the
        // child and the loop goes on to the other kind.
        EXPECT_EXIT(press(vk_escape), ::testing::ExitedWithCode(1), "");
    }
}

TEST_F(WindowTest, EveryAutoRepeatRepeatsTheCommand)
{
    ASSERT_TRUE(open(true, fake_desktop_32));
    fake_calls.clear();
    // A held F2: the first press and two repeats, each with the previous-state bit set.
    for (int i = 0; i < 3; ++i)
        fake_messages.push_back({main_window, wm_keydown, vk_f2, 1 | (i ? key_previous_down : 0)});
    EXPECT_FALSE(pump_events());
    EXPECT_EQ(count_calls("dd_create"), 3);
    // Each of the three presses toggles: full, window, full, window, so three dd_create calls end
    // windowed, with blit and a live primary surface.
    EXPECT_FALSE(fullscreen); // full, window, full, window
    EXPECT_EQ(present_mode, PresentMode::blit);
    EXPECT_NE(primary_surface, nullptr);
    // Closing after the switches must release everything they created.
    display_close();
    expect_nothing_live();
}

TEST_F(WindowTest, AHeldF1SavesAScreenshotPerRepeat)
{
    TempDir dir;
    ASSERT_TRUE(open(false, fake_desktop_32));
    for (int i = 0; i < 3; ++i)
        fake_messages.push_back({main_window, wm_keydown, vk_f1, 1 | (i ? key_previous_down : 0)});
    EXPECT_FALSE(pump_events());
    // Repeats are not filtered out, so three presses of F1 leave three files.
    EXPECT_EQ(shot_files(), 3);
}

TEST_F(WindowTest, HidesTheCursorOnlyInFullScreen)
{
    ASSERT_TRUE(open(true, fake_desktop_32));
    fake_calls.clear();
    // In full screen the handler returns 1 and hides the cursor itself, never reaching the default
    // procedure.
    EXPECT_EQ(window_proc(main_window, wm_setcursor, 0, 0), 1);
    EXPECT_FALSE(fake_cursor_visible);
    EXPECT_EQ(count_calls("window_default_proc"), 0);

    fullscreen = false;
    // The flag is cleared before display_toggle; the checks below expect windowed behaviour.
    ASSERT_TRUE(display_toggle());
    // The cursor message must refresh client_rect from this new size, as the checks of 320 and 240
    // below show.
    window_set_pos(main_window, 10, 20, 320, 240); // resized by the user
    fake_calls.clear();
    EXPECT_EQ(window_proc(main_window, wm_setcursor, 0, 0), 0);
    EXPECT_TRUE(fake_cursor_visible);
    EXPECT_EQ(fake_calls.back(), "window_set_cursor arrow");
    EXPECT_EQ(client_rect.right, 320);
    EXPECT_EQ(client_rect.bottom, 240);
}

TEST_F(WindowTest, PaintingRefreshesTheClientRectangle)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    // The window moves to 30,40, but client_rect is relative to the client area, so left and top
    // stay 0 while right and bottom take the 800 x 600 size.
    window_set_pos(main_window, 30, 40, 800, 600);
    fake_messages.push_back({main_window, wm_paint, 0, 0});
    EXPECT_FALSE(pump_events());
    EXPECT_EQ(client_rect.left, 0);
    EXPECT_EQ(client_rect.top, 0);
    EXPECT_EQ(client_rect.right, 800);
    EXPECT_EQ(client_rect.bottom, 600);
}

TEST_F(WindowTest, PumpReturnsAtOnceOnAnEmptyQueue)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    fake_calls.clear();
    EXPECT_FALSE(pump_events());
    // With nothing queued, the pump makes no call at all to the window double.
    EXPECT_TRUE(fake_calls.empty());
}

TEST_F(WindowTest, PumpStopsAtAQuitMessageAndLeavesTheRest)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    fake_messages = {{main_window, wm_paint, 0, 0},
                     {nullptr, wm_quit, 0, 0},
                     {main_window, wm_keydown, vk_f2, 1}};
    // The paint is handled, the quit stops the pump and makes it return true, and the F2 behind it
    // stays queued, so the window is not switched.
    EXPECT_TRUE(pump_events());
    EXPECT_EQ(fake_messages.size(), 1u);
    EXPECT_FALSE(fullscreen);
}

TEST_F(WindowTest, AQuitMessageEndsTheShowAfterTheFrame)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    fake_messages.push_back({nullptr, wm_quit, 0, 0});
    // present_frame pumps the queue itself and exits with code 1 when it meets the quit message.
    EXPECT_EXIT(present_frame(frame_buffer), ::testing::ExitedWithCode(1), "");
}

TEST_F(WindowTest, DestroyingTheWindowEndsTheShow)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    EXPECT_EXIT(window_proc(main_window, wm_destroy, 0, 0), ::testing::ExitedWithCode(1), "");
    // Closing it (close box, Alt+F4) reaches the default procedure, which destroys it.
    fake_messages.push_back({main_window, wm_close, 0, 0});
    EXPECT_EXIT(pump_events(), ::testing::ExitedWithCode(1), "");
    // The death test ran in a child process, so the parent's queue still holds the close message;
    // clearing it leaves only the Alt+F4 key for the last check.
    fake_messages.clear();
    // Alt+F4 comes as a system key message with the Alt bit set, and must reach the default
    // procedure, which closes and destroys the window.
    fake_messages.push_back({main_window, wm_syskeydown, vk_f4, 1 | key_alt_down});
    EXPECT_EXIT(pump_events(), ::testing::ExitedWithCode(1), "");
}

} // namespace
