// Windows without a screen, kept once for the worlds that have none (the test double, the
// capture): a window is a record of its procedure, its place and whether it needs painting, and
// the window manager's rules over it live in window_memory.cpp. What each such world's driver
// supplies where it differs is declared here; only the drivers include this.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct PlatformWindow {
    WindowProc proc;
    WindowRect rect;  // the client area on the screen, as placed
    bool destroyed;
    bool needs_paint; // new or resized, until window_update paints it
};

// Forgets the registered classes; windows made before stay valid.
void window_forget_classes();

// ---- What each world's driver defines.

enum class WindowOperation : uint8_t {
    register_class, create, show, update, get_rect, set_pos, default_proc, destroy,
};

// One call as it arrives; the fields its operation has are set.
struct WindowCall {
    WindowOperation operation;
    const char* name = nullptr; // a class's
    const char* title = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t show_code = 0;
    uint32_t message = 0; // what the default procedure was given
};

// Sees every call first; false makes window_create fail, and is ignored elsewhere.
bool window_driver_call(const WindowCall& call);

// A window has been made.
void window_driver_created(WindowHandle window);
