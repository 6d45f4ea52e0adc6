// Test double of the window manager: the windows of platform/window_memory.cpp, a queue that is
// the test's script, and every call written to the shared call record.
#include "platform/window_fake.h"

#include <cstdio>

#include "platform/calls_fake.h"
#include "platform/window_memory.h"

// Messages are taken from the front in the order the test pushed them, and each one is removed as
// it is taken.
std::deque<WindowMessage> fake_messages;
bool fake_cursor_visible = true;
int32_t fake_window_count = 0;
WindowHandle fake_newest_window = nullptr;

static std::string point_text(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}
static std::string size_text(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// A null handle counts as not destroyed, so the answer is false rather than a crash.
bool fake_window_destroyed(WindowHandle window) { return window && window->destroyed; }

void fake_window_reset()
{
    // Clearing the classes lets a test register the same class name again and have it succeed.
    window_forget_classes();
    fake_messages.clear();
    fake_cursor_visible = true;
    fake_window_count = 0;
    fake_newest_window = nullptr;
}

// Each operation becomes one line for fake_call, and the answer is its negation: when fake_call
// returns true, window_create fails. For example, class "main" titled Demo at 10,20, 640 by 480,
// is recorded as "window_create main 'Demo' 10,20 640x480".
bool window_driver_call(const WindowCall& call)
{
    switch (call.operation) {
    case WindowOperation::register_class:
        return !fake_call(std::string("window_register_class ") + call.name);
    case WindowOperation::create:
        return !fake_call(std::string("window_create ") + call.name + " '" + call.title + "' " +
                          point_text(call.x, call.y) + " " + size_text(call.width, call.height));
    case WindowOperation::show: return !fake_call("window_show " + std::to_string(call.show_code));
    case WindowOperation::update: return !fake_call("window_update");
    case WindowOperation::get_rect: return !fake_call("window_get_rect");
    case WindowOperation::set_pos:
        return !fake_call("window_set_pos " + point_text(call.x, call.y) + " " +
                          size_text(call.width, call.height));
    case WindowOperation::destroy: return !fake_call("window_destroy");
    case WindowOperation::default_proc: {
        char text[40];
        // Message 0x10 is written as "window_default_proc 0x10". The fixed text and at most eight
        // hex digits fit well within 40 bytes.
        std::snprintf(text, sizeof text, "window_default_proc 0x%x", unsigned(call.message));
        return !fake_call(text);
    }
    }
    // This is reached only for a value outside the named operations, and such a call is allowed.
    return true;
}

void window_driver_created(WindowHandle window)
{
    // window_create calls this only after the driver allowed the call and the class was found, so
    // refused creations are not counted.
    ++fake_window_count;
    fake_newest_window = window;
}

void window_set_cursor(bool visible)
{
    fake_call(visible ? "window_set_cursor arrow" : "window_set_cursor hidden");
    fake_cursor_visible = visible;
}

bool window_peek_message(WindowMessage* message)
{
    if (fake_messages.empty())
        return false;
    *message = fake_messages.front();
    fake_messages.pop_front();
    // WM_QUIT keeps its null window, so window_dispatch_message ignores it.
    if (!message->window && message->message != wm_quit)
        message->window = fake_newest_window;
    return true;
}

void window_open_url(const char* url) { fake_call(std::string("window_open_url ") + url); }
