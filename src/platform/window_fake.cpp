// Test double of the window manager: windows are records, the queue is the test's script, and
// every call is written to the shared call record.
#include "platform/window.h"
#include "platform/window_fake.h"

#include <cstdio>
#include <map>

#include "platform/calls_fake.h"

struct PlatformWindow {
    WindowProc proc;
    WindowRect rect;
    bool destroyed;
    bool needs_paint; // new or resized, until window_update paints it
};

std::deque<WindowMessage> fake_messages;
bool fake_cursor_visible = true;
int32_t fake_window_count = 0;
WindowHandle fake_newest_window = nullptr;

static std::map<std::string, WindowProc> classes;

static std::string point_text(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}
static std::string size_text(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

bool fake_window_destroyed(WindowHandle window) { return window && window->destroyed; }

void fake_window_reset()
{
    classes.clear();
    fake_messages.clear();
    fake_cursor_visible = true;
    fake_window_count = 0;
    fake_newest_window = nullptr;
}

bool window_register_class(const char* name, WindowProc proc)
{
    fake_call(std::string("window_register_class ") + name);
    return classes.emplace(name, proc).second;
}

WindowHandle window_create(const char* class_name, const char* title, int32_t x, int32_t y,
                           int32_t width, int32_t height)
{
    const bool fail = fake_call(std::string("window_create ") + class_name + " '" + title + "' " +
                                point_text(x, y) + " " + size_text(width, height));
    const auto found = classes.find(class_name);
    if (fail || found == classes.end())
        return nullptr;
    ++fake_window_count;
    // Windows live until the process ends, as the show's one window does.
    fake_newest_window =
        new PlatformWindow{found->second, {x, y, x + width, y + height}, false, true};
    return fake_newest_window;
}

void window_show(WindowHandle, int32_t show_code)
{
    fake_call("window_show " + std::to_string(show_code));
}

void window_update(WindowHandle window)
{
    fake_call("window_update");
    if (window && !window->destroyed && window->needs_paint) {
        window->needs_paint = false;
        window->proc(window, wm_paint, 0, 0);
    }
}

WindowRect window_get_rect(WindowHandle window)
{
    fake_call("window_get_rect");
    if (!window || window->destroyed)
        return {0, 0, 0, 0};
    return window->rect;
}

void window_set_pos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    fake_call("window_set_pos " + point_text(x, y) + " " + size_text(width, height));
    if (!window || window->destroyed)
        return;
    if (width != window->rect.right - window->rect.left ||
        height != window->rect.bottom - window->rect.top)
        window->needs_paint = true;
    window->rect = {x, y, x + width, y + height};
}

WindowRect window_get_client_rect(WindowHandle window)
{
    if (!window || window->destroyed)
        return {0, 0, 0, 0};
    return {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
}

WindowPoint window_client_to_screen(WindowHandle window, WindowPoint point)
{
    if (!window || window->destroyed)
        return point;
    return {point.x + window->rect.left, point.y + window->rect.top};
}

void window_set_cursor(bool visible)
{
    fake_call(visible ? "window_set_cursor arrow" : "window_set_cursor hidden");
    fake_cursor_visible = visible;
}

static void destroy(WindowHandle window)
{
    if (!window || window->destroyed)
        return;
    fake_call("window_destroy");
    window->destroyed = true;
    window->proc(window, wm_destroy, 0, 0);
}

intptr_t window_default_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam)
{
    char text[40];
    std::snprintf(text, sizeof text, "window_default_proc 0x%x", unsigned(message));
    fake_call(text);
    if (message == wm_close || (message == wm_syskeydown && wparam == vk_f4 &&
                                (lparam & key_alt_down) != 0))
        destroy(window);
    else if (message == wm_setcursor)
        window_set_cursor(true);
    return 0;
}

bool window_peek_message(WindowMessage* message)
{
    if (fake_messages.empty())
        return false;
    *message = fake_messages.front();
    fake_messages.pop_front();
    if (!message->window && message->message != wm_quit)
        message->window = fake_newest_window;
    return true;
}

intptr_t window_dispatch_message(const WindowMessage& message)
{
    if (!message.window || message.window->destroyed)
        return 0;
    return message.window->proc(message.window, message.message, message.wparam, message.lparam);
}

void window_open_url(const char* url) { fake_call(std::string("window_open_url ") + url); }
