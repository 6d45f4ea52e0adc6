// The window manager for the capture: one window that nobody sees, no keys, no pointer. Ctrl+C
// or a termination request becomes WM_QUIT, so the show quits its own way and the capture
// removes its unfinished file.
#include "platform/window.h"

#include <csignal>
#include <map>
#include <string>

#include "platform/capture/window_capture.h"

struct PlatformWindow {
    WindowProc proc;
    WindowRect rect;
    bool destroyed;
    bool needs_paint;
};

static std::map<std::string, WindowProc> classes;
static volatile std::sig_atomic_t quit_requested = 0;

static void request_quit(int)
{
    quit_requested = 1;
}

void capture_watch_quit_requests()
{
    struct sigaction action {};
    action.sa_handler = request_quit;
    action.sa_flags = SA_RESETHAND; // a second Ctrl+C ends the process at once
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool window_register_class(const char* name, WindowProc proc)
{
    return classes.emplace(name, proc).second;
}

WindowHandle window_create(const char* class_name, const char*, int32_t x, int32_t y,
                           int32_t width, int32_t height)
{
    const auto found = classes.find(class_name);
    if (found == classes.end())
        return nullptr;
    return new PlatformWindow{found->second, {x, y, x + width, y + height}, false, true};
}

void window_show(WindowHandle, int32_t) {}

void window_update(WindowHandle window)
{
    if (window && !window->destroyed && window->needs_paint) {
        window->needs_paint = false;
        window->proc(window, wm_paint, 0, 0);
    }
}

WindowRect window_get_rect(WindowHandle window)
{
    return window && !window->destroyed ? window->rect : WindowRect{0, 0, 0, 0};
}

void window_set_pos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!window || window->destroyed)
        return;
    if (width != window->rect.right - window->rect.left ||
        height != window->rect.bottom - window->rect.top)
        window->needs_paint = true;
    window->rect = {x, y, x + width, y + height};
}

WindowRect window_get_client_rect(WindowHandle window)
{
    const WindowRect rect = window_get_rect(window);
    return {0, 0, rect.right - rect.left, rect.bottom - rect.top};
}

WindowPoint window_client_to_screen(WindowHandle window, WindowPoint point)
{
    const WindowRect rect = window_get_rect(window);
    return {point.x + rect.left, point.y + rect.top};
}

void window_set_cursor(bool) {}

intptr_t window_default_proc(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == wm_close && window && !window->destroyed) {
        window->proc(window, wm_destroy, 0, 0);
        window->destroyed = true;
    }
    return 0;
}

bool window_peek_message(WindowMessage* message)
{
    if (!quit_requested)
        return false;
    quit_requested = 0;
    *message = {nullptr, wm_quit, 0, 0};
    return true;
}

intptr_t window_dispatch_message(const WindowMessage& message)
{
    if (!message.window || message.window->destroyed)
        return 0;
    return message.window->proc(message.window, message.message, message.wparam,
                                message.lparam);
}

void window_open_url(const char*) {}
