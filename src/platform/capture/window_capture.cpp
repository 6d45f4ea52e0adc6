// The window manager for the capture: the windows of platform/window_memory.cpp, which nobody
// sees, no keys, no pointer. Ctrl+C or a termination request becomes WM_QUIT, so the show quits
// its own way and the capture removes its unfinished file.
#include "platform/capture/window_capture.h"
#include "platform/window_memory.h"

#include <csignal>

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

bool window_driver_call(const WindowCall&) { return true; }

void window_driver_created(WindowHandle) {}

void window_set_cursor(bool) {}

bool window_peek_message(WindowMessage* message)
{
    if (!quit_requested)
        return false;
    quit_requested = 0;
    *message = {nullptr, wm_quit, 0, 0};
    return true;
}

void window_open_url(const char*) {}
