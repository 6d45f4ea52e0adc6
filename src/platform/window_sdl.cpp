// The window manager over SDL2: SDL's events become the Windows messages and virtual-key codes
// the show's window procedure expects.
#include "platform/window.h"
#include "platform/window_sdl.h"

#include <cstring>

// A handful of classes at most: the show registers one.
struct WindowClass {
    char name[32];
    WindowProc proc;
};
static WindowClass classes[8];
static int class_count = 0;

// Windows sends WM_PAINT once nothing else is queued, however often the window was exposed.
static WindowHandle paint_pending = nullptr;
static WindowHandle newest_window = nullptr;

static bool video_ready()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Closing the window is the show's WM_CLOSE, not a quit request from outside.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

static WindowHandle handle_of(uint32_t window_id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(window_id);
    if (!sdl)
        return newest_window;
    return static_cast<WindowHandle>(SDL_GetWindowData(sdl, "zelvorant"));
}

bool window_register_class(const char* name, WindowProc proc)
{
    for (int i = 0; i < class_count; ++i)
        if (std::strcmp(classes[i].name, name) == 0)
            return false;
    if (class_count == int(sizeof classes / sizeof classes[0]) ||
        std::strlen(name) >= sizeof classes[0].name)
        return false;
    std::strcpy(classes[class_count].name, name);
    classes[class_count].proc = proc;
    ++class_count;
    return true;
}

// What the renderer that window_renderer will get needs of its window. A window without it is
// destroyed and made anew when the renderer comes: a second window, which flashes on a desktop
// and loses the place the window manager gave the first.
static uint32_t renderer_window_flags()
{
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    SDL_RendererInfo info;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        if (SDL_GetRenderDriverInfo(i, &info) != 0)
            continue;
        if (wanted && *wanted && SDL_strcasecmp(wanted, info.name) != 0)
            continue;
        return std::strncmp(info.name, "opengl", 6) == 0 ? SDL_WINDOW_OPENGL : 0;
    }
    return 0;
}

WindowHandle window_create(const char* class_name, const char* title, int32_t x, int32_t y,
                           int32_t width, int32_t height)
{
    WindowProc proc = nullptr;
    // Every slot, the free ones too (no procedure): bounded by the table itself, the loop
    // leaves no compiler in doubt that it stays inside it.
    for (const WindowClass& c : classes)
        if (c.proc && std::strcmp(c.name, class_name) == 0)
            proc = c.proc;
    if (!proc || width <= 0 || height <= 0 || !video_ready())
        return nullptr;
    const uint32_t flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, flags | renderer_window_flags());
    // Without OpenGL (no library, or a display without it) the renderer will be SDL's own.
    if (!sdl)
        sdl = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!sdl)
        return nullptr;
    // The show's window lives until the process ends.
    WindowHandle window =
        new PlatformWindow{sdl, nullptr, proc, {x, y, x + width, y + height}, false, false};
    SDL_SetWindowData(sdl, "zelvorant", window);
    newest_window = window;
    paint_pending = window;
    return window;
}

void window_show(WindowHandle window, int32_t show_code)
{
    if (!window || window->destroyed)
        return;
    constexpr int32_t sw_hide = 0, sw_show_minimized = 2, sw_show_maximized = 3,
                      sw_minimize = 6, sw_show_min_no_active = 7;
    switch (show_code) {
    case sw_hide:
        SDL_HideWindow(window->sdl);
        break;
    case sw_show_minimized:
    case sw_minimize:
    case sw_show_min_no_active:
        SDL_MinimizeWindow(window->sdl);
        break;
    case sw_show_maximized:
        SDL_MaximizeWindow(window->sdl);
        break;
    default:
        SDL_ShowWindow(window->sdl);
        if (show_code == sw_restore)
            SDL_RestoreWindow(window->sdl);
        break;
    }
}

void window_update(WindowHandle window)
{
    if (!window || window->destroyed)
        return;
    SDL_PumpEvents();
    if (paint_pending == window) {
        paint_pending = nullptr;
        window->proc(window, wm_paint, 0, 0);
    }
}

WindowRect window_get_rect(WindowHandle window)
{
    if (!window || window->destroyed)
        return {0, 0, 0, 0};
    return window->rect;
}

void window_set_pos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!window || window->destroyed || width <= 0 || height <= 0)
        return;
    if (width != window->rect.right - window->rect.left ||
        height != window->rect.bottom - window->rect.top)
        paint_pending = window;
    window->rect = {x, y, x + width, y + height};
    // While the window covers the desktop SDL keeps these for when it stops.
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, width, height);
    SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
}

WindowRect window_get_client_rect(WindowHandle window)
{
    if (!window || window->destroyed)
        return {0, 0, 0, 0};
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    return {0, 0, width, height};
}

WindowPoint window_client_to_screen(WindowHandle window, WindowPoint point)
{
    if (!window || window->destroyed)
        return point;
    return {point.x + window->rect.left, point.y + window->rect.top};
}

void window_set_cursor(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// The procedure hears of its window's end while the window still exists; afterwards the window
// is hidden and takes no more messages.
static void destroy(WindowHandle window)
{
    if (!window || window->destroyed)
        return;
    window->proc(window, wm_destroy, 0, 0);
    window->destroyed = true;
    if (paint_pending == window)
        paint_pending = nullptr;
    SDL_HideWindow(window->sdl);
}

intptr_t window_default_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam)
{
    if (message == wm_close ||
        (message == wm_syskeydown && wparam == vk_f4 && (lparam & key_alt_down) != 0))
        destroy(window);
    else if (message == wm_setcursor)
        window_set_cursor(true);
    return 0;
}

// Windows' virtual-key codes: letters and digits are their upper-case ASCII codes.
static uintptr_t virtual_key(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return uintptr_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return uintptr_t(key);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 0x70 + uintptr_t(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return 0x7C + uintptr_t(key - SDLK_F13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return 0x61 + uintptr_t(key - SDLK_KP_1);
    struct KeyCode {
        SDL_Keycode key;
        uintptr_t code;
    };
    static const KeyCode table[] = {
        {SDLK_ESCAPE, 0x1B},   {SDLK_RETURN, 0x0D},    {SDLK_KP_ENTER, 0x0D},
        {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},      {SDLK_SPACE, 0x20},
        {SDLK_PAGEUP, 0x21},   {SDLK_PAGEDOWN, 0x22},  {SDLK_END, 0x23},
        {SDLK_HOME, 0x24},     {SDLK_LEFT, 0x25},      {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},    {SDLK_DOWN, 0x28},      {SDLK_PRINTSCREEN, 0x2C},
        {SDLK_INSERT, 0x2D},   {SDLK_DELETE, 0x2E},    {SDLK_PAUSE, 0x13},
        {SDLK_CAPSLOCK, 0x14}, {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
        {SDLK_LSHIFT, 0x10},   {SDLK_RSHIFT, 0x10},    {SDLK_LCTRL, 0x11},
        {SDLK_RCTRL, 0x11},    {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},
        {SDLK_LGUI, 0x5B},     {SDLK_RGUI, 0x5C},      {SDLK_APPLICATION, 0x5D},
        {SDLK_KP_0, 0x60},     {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
        {SDLK_KP_MINUS, 0x6D}, {SDLK_KP_PERIOD, 0x6E}, {SDLK_KP_DIVIDE, 0x6F},
        {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB},   {SDLK_COMMA, 0xBC},
        {SDLK_MINUS, 0xBD},    {SDLK_PERIOD, 0xBE},    {SDLK_SLASH, 0xBF},
        {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
        {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
    };
    for (const KeyCode& entry : table)
        if (entry.key == key)
            return entry.code;
    return vk_none;
}

static bool key_message(const SDL_KeyboardEvent& key, WindowMessage* message)
{
    constexpr uintptr_t vk_menu = 0x12, vk_f10 = 0x79;
    const uintptr_t code = virtual_key(key.keysym.sym);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || code == vk_menu;
    intptr_t lparam = 1 | intptr_t(key.keysym.scancode & 0xFF) << 16;
    if (key.repeat)
        lparam |= key_previous_down;
    if (alt)
        lparam |= key_alt_down;
    // As on Windows, keys held with Alt and F10 come as system keys.
    const uint32_t kind = alt || code == vk_f10 ? wm_syskeydown : wm_keydown;
    *message = {handle_of(key.windowID), kind, code, lparam};
    return message->window != nullptr;
}

static bool window_event_message(const SDL_WindowEvent& event, WindowMessage* message)
{
    WindowHandle window = handle_of(event.windowID);
    if (!window || window->destroyed)
        return false;
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        paint_pending = window;
        return false;
    case SDL_WINDOWEVENT_MOVED:
        // While covering the desktop the window keeps the place the program gave it.
        if (!window->covering)
            window->rect = {event.data1, event.data2,
                            event.data1 + window->rect.right - window->rect.left,
                            event.data2 + window->rect.bottom - window->rect.top};
        return false;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (!window->covering)
            window->rect = {window->rect.left, window->rect.top, window->rect.left + event.data1,
                            window->rect.top + event.data2};
        paint_pending = window;
        return false;
    case SDL_WINDOWEVENT_ENTER:
        *message = {window, wm_setcursor, 0, 0};
        return true;
    case SDL_WINDOWEVENT_CLOSE:
        *message = {window, wm_close, 0, 0};
        return true;
    default:
        return false;
    }
}

static bool translate(const SDL_Event& event, WindowMessage* message)
{
    constexpr intptr_t ht_client = 1, wm_mousemove = 0x200;
    switch (event.type) {
    case SDL_QUIT:
        *message = {nullptr, wm_quit, 0, 0};
        return true;
    case SDL_KEYDOWN:
        return key_message(event.key, message);
    case SDL_WINDOWEVENT:
        return window_event_message(event.window, message);
    case SDL_MOUSEMOTION: {
        WindowHandle window = handle_of(event.motion.windowID);
        if (!window || window->destroyed)
            return false;
        *message = {window, wm_setcursor, uintptr_t(window), ht_client | wm_mousemove << 16};
        return true;
    }
    default:
        return false;
    }
}

bool window_peek_message(WindowMessage* message)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (translate(event, message))
            return true;
    if (paint_pending) {
        *message = {paint_pending, wm_paint, 0, 0};
        paint_pending = nullptr;
        return true;
    }
    return false;
}

intptr_t window_dispatch_message(const WindowMessage& message)
{
    if (!message.window || message.window->destroyed)
        return 0;
    return message.window->proc(message.window, message.message, message.wparam,
                                message.lparam);
}

void window_open_url(const char* url)
{
    SDL_OpenURL(url); // no browser, no network: the show goes on all the same
}

SDL_Renderer* window_renderer(WindowHandle window)
{
    if (!window || window->destroyed)
        return nullptr;
    if (!window->renderer)
        window->renderer = SDL_CreateRenderer(window->sdl, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!window->renderer)
        window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
    return window->renderer;
}

void window_cover_desktop(WindowHandle window, bool cover)
{
    if (!window || window->destroyed || window->covering == cover)
        return;
    window->covering = cover;
    paint_pending = window;
    SDL_SetWindowFullscreen(window->sdl, cover ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!cover) {
        const WindowRect& rect = window->rect;
        SDL_SetWindowPosition(window->sdl, rect.left, rect.top);
        SDL_SetWindowSize(window->sdl, rect.right - rect.left, rect.bottom - rect.top);
    }
}
