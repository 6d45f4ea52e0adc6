// The window manager over SDL2, headless: SDL's events become the messages and key codes the
// show's window procedure expects.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_sdl.h"

namespace {

// Kept at file scope because record_proc is a plain function with no context of its own; SetUp
// clears it, so each test sees only what its own dispatches and default-procedure calls produced,
// in the order they happened.
std::vector<WindowMessage> received; // what the test procedure was handed

// Returns 7 so a test can tell that window_dispatch_message reached this procedure and passed its
// result back, as the Alt+F4 test checks.
intptr_t record_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    received.push_back({window, message, wparam, lparam});
    return 7;
}

class WindowSdl : public ::testing::Test {
protected:
    // The class is registered again for every test; only the first registration succeeds (a second
    // returns false, as the last fixture test shows), and SetUp ignores the result.
    void SetUp() override
    {
        window_register_class("window test", record_proc);
        window = window_create("window test", "window test", 10, 20, 320, 240);
        ASSERT_NE(window, nullptr);
        // Messages that creating the window queued are taken without dispatching, so each test
        // starts on an empty queue.
        drain();
        received.clear();
    }
    void TearDown() override
    {
        // The close and Alt+F4 tests destroy the window through the default procedure; only a
        // window still alive is destroyed here.
        if (!window->destroyed)
            SDL_DestroyWindow(window->sdl);
    }

    // Collects queued messages until window_peek_message returns false, without dispatching any,
    // so `received` is left untouched.
    static std::vector<WindowMessage> drain()
    {
        std::vector<WindowMessage> taken;
        WindowMessage message;
        while (window_peek_message(&message))
            taken.push_back(message);
        return taken;
    }

    // Addressed to the fixture's window by its SDL ID, with the scancode derived from the key
    // code; `repeat` marks an auto-repeat, which should show up as key_previous_down in lparam.
    void push_key(SDL_Keycode key, bool repeat = false, uint16_t mod = KMOD_NONE)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(window->sdl);
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }

    void push_window_event(uint8_t kind)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window->sdl);
        event.window.event = kind;
        SDL_PushEvent(&event);
    }

    WindowHandle window = nullptr;
};

TEST_F(WindowSdl, GivesKeysTheirVirtualKeyCodes)
{
    struct Case {
        const char* name;
        SDL_Keycode key;
        uintptr_t code;
    };
    // One key per case, pushed in table order; the last case has no mapping and is expected to
    // arrive with vk_none rather than be dropped.
    const Case cases[] = {
        {"Esc", SDLK_ESCAPE, 0x1B},  {"F1", SDLK_F1, 0x70},       {"F2", SDLK_F2, 0x71},
        {"F8", SDLK_F8, 0x77},       {"F12", SDLK_F12, 0x7B},     {"a", SDLK_a, 'A'},
        {"z", SDLK_z, 'Z'},          {"7", SDLK_7, '7'},          {"space", SDLK_SPACE, 0x20},
        {"Return", SDLK_RETURN, 0x0D}, {"left", SDLK_LEFT, 0x25}, {"down", SDLK_DOWN, 0x28},
        {"keypad 0", SDLK_KP_0, 0x60}, {"keypad 9", SDLK_KP_9, 0x69},
        {"left shift", SDLK_LSHIFT, 0x10}, {"minus", SDLK_MINUS, 0xBD},
        {"a key Windows has no code for", SDLK_AUDIOPLAY, vk_none},
    };
    for (const Case& c : cases)
        push_key(c.key);
    const std::vector<WindowMessage> taken = drain();
    // Exactly one message per pushed key, in push order, so taken[i] is checked against cases[i].
    ASSERT_EQ(taken.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(taken[i].window, window);
        EXPECT_EQ(taken[i].message, wm_keydown);
        EXPECT_EQ(taken[i].wparam, cases[i].code);
        // A first press never carries the previous-down bit.
        EXPECT_EQ(taken[i].lparam & key_previous_down, 0);
    }
}

TEST_F(WindowSdl, DeliversEveryAutoRepeat)
{
    push_key(SDLK_F2);
    push_key(SDLK_F2, true);
    push_key(SDLK_F2, true);
    const std::vector<WindowMessage> taken = drain();
    ASSERT_EQ(taken.size(), 3u);
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].message, wm_keydown);
        EXPECT_EQ(taken[i].wparam, vk_f2);
        // Neither repeat is dropped or merged: the first press has the bit clear and both repeats
        // have it set.
        EXPECT_EQ((taken[i].lparam & key_previous_down) != 0, i > 0);
    }
}

TEST_F(WindowSdl, AltF4ClosesTheWindowThroughTheDefaultProcedure)
{
    // With left Alt held, F4 arrives as wm_syskeydown rather than wm_keydown.
    push_key(SDLK_F4, false, KMOD_LALT);
    const std::vector<WindowMessage> taken = drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, wm_syskeydown);
    EXPECT_EQ(taken[0].wparam, vk_f4);
    // The dispatch hands the message to record_proc, whose 7 comes back and fills received[0].
    EXPECT_EQ(window_dispatch_message(taken[0]), 7);
    // The default procedure's handling of Alt+F4 sends wm_destroy to the procedure, which becomes
    // received[1].
    window_default_proc(taken[0].window, taken[0].message, taken[0].wparam, taken[0].lparam);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message, wm_destroy);
    // A destroyed window's rectangle reads as zero.
    EXPECT_EQ(window_get_rect(window).right, 0); // gone
}

TEST_F(WindowSdl, ClosingGivesWmCloseAndTheDefaultProcedureDestroys)
{
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    const std::vector<WindowMessage> taken = drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, wm_close);
    // Called directly rather than dispatched, so the only thing the procedure sees is the
    // wm_destroy this call sends.
    window_default_proc(window, wm_close, 0, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, wm_destroy);
    // A destroyed window takes no more messages.
    EXPECT_EQ(window_dispatch_message({window, wm_paint, 0, 0}), 0);
    // The wm_paint above returned 0 without reaching record_proc.
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(WindowSdl, PaintsOnceTheQueueIsOtherwiseEmpty)
{
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    push_key(SDLK_a);
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    const std::vector<WindowMessage> taken = drain();
    // The two expose events become one wm_paint, delivered after the key even though one expose
    // was queued before it.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, wm_keydown);
    EXPECT_EQ(taken[1].message, wm_paint);
    EXPECT_EQ(taken[1].window, window);
}

TEST_F(WindowSdl, ThePointerOverTheWindowAsksForTheCursor)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window->sdl);
    SDL_PushEvent(&event);
    const std::vector<WindowMessage> taken = drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, wm_setcursor);
}

TEST_F(WindowSdl, AQuitRequestFromOutsideIsWmQuit)
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    push_key(SDLK_a);
    WindowMessage message;
    // The quit request comes first, ahead of the key queued after it.
    ASSERT_TRUE(window_peek_message(&message));
    EXPECT_EQ(message.message, wm_quit);
    // wm_quit belongs to no window, and dispatching it calls no procedure and returns 0.
    EXPECT_EQ(message.window, nullptr);
    EXPECT_EQ(window_dispatch_message(message), 0);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(drain().size(), 1u); // the key is still there
}

TEST_F(WindowSdl, SigtermIsAQuitRequest)
{
    // A SIGTERM raised in the process is expected to arrive as a single wm_quit.
    std::raise(SIGTERM);
    const std::vector<WindowMessage> taken = drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, wm_quit);
}

TEST_F(WindowSdl, UpdatingPaintsAResizedWindowAtOnce)
{
    // Same size as at creation, so only the position changes.
    window_set_pos(window, 40, 30, 320, 240); // moved only: nothing to paint
    window_update(window);
    EXPECT_TRUE(received.empty());
    window_set_pos(window, 40, 30, 400, 300);
    window_update(window);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, wm_paint);
    // After a paint, a further update with nothing changed paints nothing.
    window_update(window);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(WindowSdl, KeepsThePlaceItWasGiven)
{
    // Right and bottom are position plus size: 10 + 320 = 330 and 20 + 240 = 260.
    const WindowRect rect = window_get_rect(window);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 330);
    EXPECT_EQ(rect.bottom, 260);
    window_set_pos(window, 5, 6, 200, 100);
    const WindowRect moved = window_get_rect(window);
    EXPECT_EQ(moved.left, 5);
    EXPECT_EQ(moved.right, 205);
    EXPECT_EQ(moved.bottom, 106);
    // The client rectangle starts at 0,0 and spans the whole 200 by 100 given, with no border
    // taken off.
    const WindowRect client = window_get_client_rect(window);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    // Client point 1,2 plus the window's origin 5,6 gives 6,8 on the screen.
    const WindowPoint origin = window_client_to_screen(window, {1, 2});
    EXPECT_EQ(origin.x, 6);
    EXPECT_EQ(origin.y, 8);
}

TEST_F(WindowSdl, AClassIsRegisteredOnceAndUnknownClassesMakeNoWindow)
{
    EXPECT_FALSE(window_register_class("window test", record_proc));
    EXPECT_EQ(window_create("no such class", "x", 0, 0, 10, 10), nullptr);
}

} // namespace

namespace {

// A window for the OpenGL renderer, which SDL would otherwise make anew when the renderer comes;
// where OpenGL cannot be had, a window all the same, for SDL's own renderer.
TEST(WindowSdlRenderer, OneWindowForTheRendererAndOneWithoutOpenGl)
{
    // Not a fixture test, so it registers its own class and destroys its windows itself.
    window_register_class("renderer test", record_proc);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "opengl", SDL_HINT_OVERRIDE);
    WindowHandle window = window_create("renderer test", "renderer test", 0, 0, 320, 240);
    ASSERT_NE(window, nullptr);
    // Checked only when the window actually got OpenGL; the renderer must draw into that same
    // window, so the window's SDL ID must not change.
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL) {
        const uint32_t id = SDL_GetWindowID(window->sdl);
        ASSERT_NE(window_renderer(window), nullptr);
        EXPECT_EQ(SDL_GetWindowID(window->sdl), id) << "the renderer made a window of its own";
    }
    SDL_DestroyWindow(window->sdl);

    // SDL's dummy display has no OpenGL at all: the window comes without it.
    while (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The video subsystem was shut down fully just above, so the dummy driver set here applies
    // when video next starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    window = window_create("renderer test", "renderer test", 0, 0, 320, 240);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL);
    SDL_DestroyWindow(window->sdl);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Leaves the offscreen driver set for windows created later in the program.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

} // namespace
