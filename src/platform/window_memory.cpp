// The window manager's rules for windows without a screen (platform/window_memory.h): classes,
// places, painting on update, the default procedure and dispatch.
#include "platform/window_memory.h"

#include <map>
#include <string>

// The map keys are std::string copies, so the caller's name pointer does not need to outlive
// registration.
static std::map<std::string, WindowProc> classes;

void window_forget_classes()
{
    classes.clear();
}

bool window_register_class(const char* name, WindowProc proc)
{
    WindowCall call = {WindowOperation::register_class};
    call.name = name;
    window_driver_call(call);
    // emplace keeps an existing entry, so registering a name a second time returns false and the
    // first procedure stays.
    return classes.emplace(name, proc).second;
}

WindowHandle window_create(const char* class_name, const char* title, int32_t x, int32_t y,
                           int32_t width, int32_t height)
{
    // The driver sees the call before the class is looked up, so even a call for an unknown class
    // is recorded. The sizes are not checked.
    const WindowCall call = {WindowOperation::create, class_name, title, x, y, width, height};
    const bool allowed = window_driver_call(call);
    const auto found = classes.find(class_name);
    if (!allowed || found == classes.end())
        return nullptr;
    // Windows live until the process ends, as the show's one window does.
    WindowHandle window =
        new PlatformWindow{found->second, {x, y, x + width, y + height}, false, true};
    window_driver_created(window);
    return window;
}

// The handle is ignored; the call is only recorded.
void window_show(WindowHandle, int32_t show_code)
{
    WindowCall call = {WindowOperation::show};
    call.show_code = show_code;
    window_driver_call(call);
}

void window_update(WindowHandle window)
{
    window_driver_call({WindowOperation::update});
    if (window && !window->destroyed && window->needs_paint) {
        // The flag is cleared before the procedure runs, so a window_update made inside WM_PAINT
        // does not paint again.
        window->needs_paint = false;
        window->proc(window, wm_paint, 0, 0);
    }
}

WindowRect window_get_rect(WindowHandle window)
{
    window_driver_call({WindowOperation::get_rect});
    if (!window || window->destroyed)
        return {0, 0, 0, 0};
    return window->rect;
}

void window_set_pos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    window_driver_call({WindowOperation::set_pos, nullptr, nullptr, x, y, width, height});
    if (!window || window->destroyed)
        return;
    // Only a change of size asks for a paint. Moving from 10,20 to 30,40 at the same size does
    // not.
    if (width != window->rect.right - window->rect.left ||
        height != window->rect.bottom - window->rect.top)
        window->needs_paint = true;
    window->rect = {x, y, x + width, y + height};
}

WindowRect window_get_client_rect(WindowHandle window)
{
    if (!window || window->destroyed)
        return {0, 0, 0, 0};
    // {10,20,650,500} gives {0,0,640,480}.
    return {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
}

WindowPoint window_client_to_screen(WindowHandle window, WindowPoint point)
{
    if (!window || window->destroyed)
        return point;
    // With left 10 and top 20, the point 5,5 becomes 15,25.
    return {point.x + window->rect.left, point.y + window->rect.top};
}

// The procedure hears of its window's end while the window still exists, as from Windows.
static void destroy(WindowHandle window)
{
    // A second destroy records nothing and sends no second WM_DESTROY.
    if (!window || window->destroyed)
        return;
    window_driver_call({WindowOperation::destroy});
    window->proc(window, wm_destroy, 0, 0);
    window->destroyed = true;
}

intptr_t window_default_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam)
{
    WindowCall call = {WindowOperation::default_proc};
    call.message = message;
    window_driver_call(call);
    // Alt+F4 arrives as WM_SYSKEYDOWN with the Alt bit set in lparam, and it destroys the window
    // just as WM_CLOSE does. Every message returns 0.
    if (message == wm_close ||
        (message == wm_syskeydown && wparam == vk_f4 && (lparam & key_alt_down) != 0))
        destroy(window);
    else if (message == wm_setcursor)
        window_set_cursor(true);
    return 0;
}

intptr_t window_dispatch_message(const WindowMessage& message)
{
    // Messages for a null or destroyed window are dropped and return 0.
    if (!message.window || message.window->destroyed)
        return 0;
    return message.window->proc(message.window, message.message, message.wparam,
                                message.lparam);
}
