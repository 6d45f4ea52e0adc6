// The show's window: its class, the keys that command the show, and the message pump.
#pragma once
#include <cstdint>

#include "platform/window.h"

constexpr const char* window_class_name = "trevosk";
// The group's page on the demoscene's archive, opened by F8.
constexpr const char* group_url = "https://www.pouet.net/search.php?what=trevosk&type=group";

extern WindowHandle main_window; // the show's newest window, null until created
extern WindowRect client_rect;   // the client area in client coordinates, as last painted

// Registers the class and creates the window at (0, 0) with a client area of frame_width x
// frame_height, titled window_title, shown with `show_code`; the window's rectangle goes into
// saved_window_rect. False when no window can be made.
bool create_window(void* instance, int32_t show_code);

// The window's procedure: Esc quits, F1 saves a screenshot, F2 switches between full screen and
// a window, F8 leaves full screen and opens the group's web site; WM_DESTROY quits; the cursor
// is hidden in full screen; painting refreshes client_rect.
intptr_t window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Handles every queued message without waiting; true when it stopped at a WM_QUIT.
bool pump_events();
