// What the window manager's double is scripted with and what it keeps.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

// window_peek_message takes these in turn; a message for a null window goes to the newest one,
// except WM_QUIT.
extern std::deque<WindowMessage> fake_messages;
extern bool fake_cursor_visible;            // as the last window_set_cursor left it
extern int32_t fake_window_count;           // windows made so far
extern WindowHandle fake_newest_window;

// Whether the window has been destroyed (by WM_CLOSE through the default procedure).
bool fake_window_destroyed(WindowHandle window);

// Forgets the classes, the queue and the cursor; windows made before stay valid but unknown.
void fake_window_reset();
