// The show's window, the keys that command the show, and the message pump that runs them.
#include "display/main_window.h"

#include "app/engine.h"
#include "display/display.h"
#include "display/screenshot.h"
#include "gfx/frame.h"

WindowHandle main_window = nullptr;
WindowRect client_rect = {0, 0, 0, 0};

static void paint(WindowHandle window)
{
    client_rect = window_get_client_rect(window);
}

bool create_window(void*, int32_t show_code)
{
    // A second call finds the class taken and goes on with it.
    window_register_class(window_class_name, window_proc);
    // The client area holds the frame at its natural size; the frame round it is the desktop's.
    main_window = window_create(window_class_name, window_title ? window_title : "", 0, 0,
                                frame_width, frame_height);
    if (!main_window)
        return false;
    window_show(main_window, show_code);
    window_update(main_window);
    saved_window_rect = window_get_rect(main_window);
    return true;
}

// A held key repeats its command with every auto-repeat: the repeat bit is not looked at.
static void run_key_command(uintptr_t key)
{
    switch (key) {
    case vk_escape:
        quit_now();
    case vk_f1:
        save_screenshot();
        break;
    case vk_f2:
        fullscreen = !fullscreen;
        display_toggle();
        break;
    case vk_f8:
        if (fullscreen) {
            fullscreen = false;
            display_toggle();
        }
        window_open_url(group_url);
        break;
    default:
        break;
    }
}

intptr_t window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case wm_destroy:
        quit_now();
    case wm_setcursor:
        if (fullscreen) {
            window_set_cursor(false);
            return 1;
        }
        paint(window);
        break;
    case wm_keydown:
        run_key_command(wparam);
        paint(window);
        break;
    case wm_paint:
        paint(window);
        break;
    default:
        break;
    }
    return window_default_proc(window, message, wparam, lparam);
}

bool pump_events()
{
    WindowMessage message;
    while (window_peek_message(&message)) {
        if (message.message == wm_quit)
            return true;
        window_dispatch_message(message);
    }
    return false;
}
