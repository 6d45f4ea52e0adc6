// DirectDraw over SDL2: the memory surfaces of platform/ddraw_memory.cpp, shown by handing them
// to SDL as a streaming texture of their format and presenting it. Full screen covers the
// desktop and scales the mode to fit with its shape kept; no real mode change happens, so the
// display's format is the desktop's unless ZV_DISPLAY_DEPTH says otherwise, and
// ZV_FULLSCREEN_MODES names the modes a full-screen change accepts.
#include "platform/ddraw.h"
#include "platform/ddraw_memory.h"
#include "platform/frame_shown.h"
#include "platform/window_sdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

DDDriverFlags ddraw_driver_flags = {false, false};

struct AcceptedMode {
    uint32_t width, height, depth; // width and height 0: any size
};
static std::vector<AcceptedMode> accepted_modes;
static bool modes_from_environment = false;
static uint32_t desktop_depth = 32;

// A surface's copy on the screen: a streaming texture of its format, made on its first show.
struct DDDriverData {
    SDL_Texture* texture;
    SDL_Renderer* renderer;
};

// SDL's name for a display format; 24 bits are blue, green, red in memory: SDL's BGR24.
static uint32_t sdl_format_of(const DDPixelFormat& format)
{
    switch (format.rgb_bit_count) {
    case 32: return SDL_PIXELFORMAT_RGB888;
    case 24: return SDL_PIXELFORMAT_BGR24;
    case 16: return format.green_mask == 0x07E0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_RGB332;
    }
}

int32_t ddraw_driver_call(const DDCall&) { return dd_ok; }

bool ddraw_driver_open()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

static void read_modes()
{
    // Without a list the display keeps its own format in full screen, at any size.
    const char* modes = std::getenv("ZV_FULLSCREEN_MODES");
    modes_from_environment = modes != nullptr;
    accepted_modes.clear();
    for (const char* at = modes; at && *at;) {
        const size_t length = std::strcspn(at, ", ");
        char token[32] = {};
        std::memcpy(token, at, length < sizeof token - 1 ? length : sizeof token - 1);
        at += length + (at[length] != 0);
        if (!*token)
            continue;
        AcceptedMode mode = {0, 0, 0};
        char rest = 0;
        const bool sized = std::sscanf(token, "%ux%ux%u%c", &mode.width, &mode.height,
                                       &mode.depth, &rest) == 3;
        if (!sized)
            mode = {0, 0, 0};
        const bool plain = !sized && std::sscanf(token, "%u%c", &mode.depth, &rest) == 1;
        if ((sized || plain) && mode.depth != 8 && dd_format_of_depth(mode.depth))
            accepted_modes.push_back(mode);
        else
            std::fprintf(stderr, "ZV_FULLSCREEN_MODES: '%s' is no mode; ignored\n", token);
    }
}

DDDesktop ddraw_driver_desktop()
{
    DDDesktop desktop = {*dd_format_of_depth(32), 640, 480, 0};
    desktop_depth = 32;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        desktop.width = uint32_t(mode.w);
        desktop.height = uint32_t(mode.h);
        int bits = 0;
        Uint32 red = 0, green = 0, blue = 0, alpha = 0;
        SDL_PixelFormatEnumToMasks(mode.format, &bits, &red, &green, &blue, &alpha);
        switch (SDL_BYTESPERPIXEL(mode.format)) {
        case 3: desktop_depth = 24; break;
        case 2: desktop_depth = green == 0x07E0 ? 16 : 15; break;
        case 1: desktop_depth = 8; break;
        default: break;
        }
    }
    if (const char* depth = std::getenv("ZV_DISPLAY_DEPTH"); depth && *depth) {
        if (dd_format_of_depth(uint32_t(std::atoi(depth))))
            desktop_depth = uint32_t(std::atoi(depth));
        else
            std::fprintf(stderr, "ZV_DISPLAY_DEPTH=%s: not 32, 24, 16, 15 or 8; ignored\n", depth);
    }
    desktop.format = *dd_format_of_depth(desktop_depth);
    read_modes();
    return desktop;
}

bool ddraw_driver_mode(uint32_t width, uint32_t height, uint32_t depth, DDPixelFormat* format)
{
    bool accepted = !modes_from_environment && depth == desktop_depth;
    for (const AcceptedMode& mode : accepted_modes)
        if (mode.depth == depth &&
            (mode.width == 0 || (mode.width == width && mode.height == height)))
            accepted = true;
    if (accepted)
        *format = *dd_format_of_depth(depth);
    return accepted;
}

void ddraw_driver_cover(WindowHandle window, bool exclusive)
{
    window_cover_desktop(window, exclusive);
}

// Where a rectangle of screen coordinates lands in the window's renderer: in an exclusive mode
// the mode's screen is scaled to fit the desktop with its shape kept (black bars); otherwise the
// window's client area shows its part of the desktop.
static SDL_Rect screen_to_output(WindowHandle window, SDL_Renderer* renderer, const DDRect& rect)
{
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
    if (dd_display.mode_set) {
        const double scale_x = double(output_width) / dd_display.mode_width;
        const double scale_y = double(output_height) / dd_display.mode_height;
        const double scale = scale_x < scale_y ? scale_x : scale_y;
        const double left = (output_width - dd_display.mode_width * scale) / 2;
        const double top = (output_height - dd_display.mode_height * scale) / 2;
        return {int(left + rect.left * scale), int(top + rect.top * scale),
                int((rect.right - rect.left) * scale), int((rect.bottom - rect.top) * scale)};
    }
    const WindowPoint origin = window_client_to_screen(window, {0, 0});
    const WindowRect client = window_get_client_rect(window);
    const double scale_x = client.right > 0 ? double(output_width) / client.right : 1;
    const double scale_y = client.bottom > 0 ? double(output_height) / client.bottom : 1;
    return {int((rect.left - origin.x) * scale_x), int((rect.top - origin.y) * scale_y),
            int((rect.right - rect.left) * scale_x), int((rect.bottom - rect.top) * scale_y)};
}

// With ZV_FRAME_RATE set, says on the standard error stream about once a second how many frames
// were presented: what presentation costs, measured where nothing waits for the screen.
static void count_frame()
{
    static const bool wanted = std::getenv("ZV_FRAME_RATE") != nullptr;
    static uint64_t since = SDL_GetPerformanceCounter();
    static uint32_t frames = 0;
    if (!wanted)
        return;
    ++frames;
    const uint64_t now = SDL_GetPerformanceCounter();
    const double seconds = double(now - since) / double(SDL_GetPerformanceFrequency());
    if (seconds >= 1) {
        std::fprintf(stderr, "zelvorant: %.1f frames per second\n", frames / seconds);
        frames = 0;
        since = now;
    }
}

// The surface's texture in `renderer`, made anew for another renderer; null when none can be.
static SDL_Texture* texture_for(SDL_Renderer* renderer, DDSurface* surface)
{
    if (!surface->driver_data)
        surface->driver_data = new (std::nothrow) DDDriverData{nullptr, nullptr};
    DDDriverData* data = surface->driver_data;
    if (!data)
        return nullptr;
    if (data->texture && data->renderer != renderer) {
        SDL_DestroyTexture(data->texture);
        data->texture = nullptr;
    }
    if (!data->texture) {
        data->texture =
            SDL_CreateTexture(renderer, sdl_format_of(surface->format), SDL_TEXTUREACCESS_STREAMING,
                              int(surface->width), int(surface->height));
        data->renderer = renderer;
    }
    return data->texture;
}

void ddraw_driver_gone(DDSurface* surface)
{
    if (!surface->driver_data)
        return;
    if (surface->driver_data->texture)
        SDL_DestroyTexture(surface->driver_data->texture);
    delete surface->driver_data;
}

int32_t ddraw_driver_show(WindowHandle window, DDSurface* surface, const DDRect& area,
                          const DDRect& screen)
{
    SDL_Renderer* renderer = window_renderer(window);
    if (!renderer)
        return dderr_generic;
    SDL_Texture* shown = texture_for(renderer, surface);
    if (!shown)
        return dderr_generic;
    const SDL_Rect source = {area.left, area.top, area.right - area.left, area.bottom - area.top};
    const uint8_t* first = surface->memory + size_t(area.top) * size_t(surface->pitch) +
                           size_t(area.left) * surface->bytes;
    SDL_UpdateTexture(shown, &source, first, surface->pitch);
    const SDL_Rect dest = screen_to_output(window, renderer, screen);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, shown, &source, &dest);
    SDL_RenderPresent(renderer);
    count_frame();
    frame_shown();
    return dd_ok;
}
