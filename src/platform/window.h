// The window manager as the show uses it: one top-most window, its message queue with the
// Windows message numbers and virtual-key codes, the mouse cursor, and opening a web address.
#pragma once
#include <cstdint>

struct PlatformWindow;
using WindowHandle = PlatformWindow*; // null: no window

// Screen or client coordinates; right and bottom are one past the last pixel.
struct WindowRect {
    int32_t left, top, right, bottom;
};

struct WindowPoint {
    int32_t x, y;
};

struct WindowMessage {
    WindowHandle window; // null for WM_QUIT
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

constexpr uint32_t wm_destroy = 0x0002;
constexpr uint32_t wm_paint = 0x000F;
constexpr uint32_t wm_close = 0x0010;
constexpr uint32_t wm_quit = 0x0012;
constexpr uint32_t wm_setcursor = 0x0020;
constexpr uint32_t wm_keydown = 0x0100;
constexpr uint32_t wm_syskeydown = 0x0104; // keys held with Alt, and F10

constexpr uintptr_t vk_escape = 0x1B;
constexpr uintptr_t vk_f1 = 0x70;
constexpr uintptr_t vk_f2 = 0x71;
constexpr uintptr_t vk_f4 = 0x73;
constexpr uintptr_t vk_f8 = 0x77;
constexpr uintptr_t vk_none = 0xFF; // a key the window manager has no code for

// In the lparam of a key message: the key was already down (an auto-repeat).
constexpr intptr_t key_previous_down = intptr_t(1) << 30;
// In the lparam of a key message: Alt was held.
constexpr intptr_t key_alt_down = intptr_t(1) << 29;

constexpr int32_t sw_show_normal = 1;
constexpr int32_t sw_restore = 9;

// Makes `proc` the procedure of windows of class `name`. False when the name is taken already
// (the first registration stays). Safe before any other set-up.
bool window_register_class(const char* name, WindowProc proc);

// A visible, top-most, resizable window of a registered class whose client area is width x
// height at (x, y) on the screen. Null when the class is unknown or no window can be made.
WindowHandle window_create(const char* class_name, const char* title, int32_t x, int32_t y,
                           int32_t width, int32_t height);

// Shows the window in the manner of the show code (sw_show_normal, sw_restore, ...).
void window_show(WindowHandle window, int32_t show_code);

// Paints the window now if it needs it (new, resized, exposed): its procedure gets WM_PAINT
// before this returns, as from the pump.
void window_update(WindowHandle window);

// The client area in screen coordinates, as last placed by the program or moved by the user.
// All zero for a null or destroyed window.
WindowRect window_get_rect(WindowHandle window);

// Moves and sizes the client area to width x height at (x, y) and keeps the window on top; a new
// size needs painting.
void window_set_pos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height);

// The client area in client coordinates: left and top 0.
WindowRect window_get_client_rect(WindowHandle window);

// Screen coordinates of a point given in the window's client coordinates.
WindowPoint window_client_to_screen(WindowHandle window, WindowPoint point);

// Shows the arrow or hides the pointer while it is over the show's window.
void window_set_cursor(bool visible);

// What the window manager does with a message the procedure leaves to it: WM_CLOSE, and
// Alt+F4 as WM_SYSKEYDOWN, destroy the window, whose procedure gets WM_DESTROY first;
// WM_SETCURSOR shows the arrow. Returns the message result (0).
intptr_t window_default_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam);

// Takes the next message of the process's windows, never waiting: keys with every auto-repeat,
// WM_PAINT once the queue is otherwise empty after the window was exposed or resized,
// WM_SETCURSOR as the pointer moves over it, WM_CLOSE when the user closes it, WM_QUIT when the
// process is asked to quit (SIGINT, SIGTERM). False when there is none.
bool window_peek_message(WindowMessage* message);

// Hands the message to the procedure of its window's class; returns its result. A message for
// no window or a destroyed one gives 0.
intptr_t window_dispatch_message(const WindowMessage& message);

// Opens `url` in the user's browser, not waiting for it; whether that worked is not told.
void window_open_url(const char* url);
