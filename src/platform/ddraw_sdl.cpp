// DirectDraw over SDL2. A surface is memory of its own in the display's pixel format; showing one
// hands it to SDL as a streaming texture of that format and presents it. Full screen covers the
// desktop and scales the mode to fit with its shape kept; no real mode change happens, so the
// display's format is the desktop's unless ZV_DISPLAY_DEPTH says otherwise, and
// ZV_FULLSCREEN_MODES names the modes a full-screen change accepts.
#include "platform/ddraw.h"
#include "platform/window_sdl.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/page.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct DisplayFormat {
    uint32_t depth; // as the modes name it: 32, 24, 16 (5-6-5), 15 (5-5-5) or 8
    DDPixelFormat reported;
    uint32_t bytes;
    uint32_t sdl_format;
};

// 24 bits are blue, green, red in memory: SDL names that order BGR24.
static const DisplayFormat formats[] = {
    {32, {32, 0xFF0000, 0x00FF00, 0x0000FF}, 4, SDL_PIXELFORMAT_RGB888},
    {24, {24, 0xFF0000, 0x00FF00, 0x0000FF}, 3, SDL_PIXELFORMAT_BGR24},
    {16, {16, 0xF800, 0x07E0, 0x001F}, 2, SDL_PIXELFORMAT_RGB565},
    {15, {16, 0x7C00, 0x03E0, 0x001F}, 2, SDL_PIXELFORMAT_RGB555},
    {8, {8, 0, 0, 0}, 1, SDL_PIXELFORMAT_RGB332},
};

static const DisplayFormat* format_of_depth(uint32_t depth)
{
    for (const DisplayFormat& format : formats)
        if (format.depth == depth)
            return &format;
    return nullptr;
}

struct DDraw {
    uint32_t refs;
};

struct DDClipper {
    uint32_t refs;
    WindowHandle window;
};

struct DDSurface {
    uint32_t refs;
    bool primary;
    uint32_t width, height;
    int32_t pitch;
    const DisplayFormat* format;
    uint8_t* memory; // null for a windowed primary: that is the screen
    uint32_t generation; // the display's generation it belongs to; older ones are lost
    bool locked;
    std::vector<DDSurface*> chain; // a primary's back buffers, the next to be shown first
    DDClipper* clipper;
    SDL_Texture* texture; // made for `renderer` on first show
    SDL_Renderer* renderer;
};

// The one screen all objects share.
struct Display {
    bool known;
    const DisplayFormat* desktop;
    int32_t desktop_width, desktop_height;
    const DisplayFormat* current;
    bool mode_set; // an exclusive full-screen mode is in force
    uint32_t mode_width, mode_height;
    DDraw* exclusive_owner;
    WindowHandle exclusive_window;
    uint32_t generation; // counts the mode changes: they take surfaces' memory away
    DDSurface* primary;
};
static Display display;

struct AcceptedMode {
    uint32_t width, height, depth; // width and height 0: any size
};
static std::vector<AcceptedMode> accepted_modes;
static bool modes_from_environment = false;

static void read_desktop()
{
    display.desktop = format_of_depth(32);
    display.desktop_width = 640;
    display.desktop_height = 480;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        display.desktop_width = mode.w;
        display.desktop_height = mode.h;
        int bits = 0;
        Uint32 red = 0, green = 0, blue = 0, alpha = 0;
        SDL_PixelFormatEnumToMasks(mode.format, &bits, &red, &green, &blue, &alpha);
        switch (SDL_BYTESPERPIXEL(mode.format)) {
        case 3: display.desktop = format_of_depth(24); break;
        case 2: display.desktop = format_of_depth(green == 0x07E0 ? 16 : 15); break;
        case 1: display.desktop = format_of_depth(8); break;
        default: break;
        }
    }
    if (const char* depth = std::getenv("ZV_DISPLAY_DEPTH"); depth && *depth) {
        const DisplayFormat* format = format_of_depth(uint32_t(std::atoi(depth)));
        if (format)
            display.desktop = format;
        else
            std::fprintf(stderr, "ZV_DISPLAY_DEPTH=%s: not 32, 24, 16, 15 or 8; ignored\n", depth);
    }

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
        if ((sized || plain) && mode.depth != 8 && format_of_depth(mode.depth))
            accepted_modes.push_back(mode);
        else
            std::fprintf(stderr, "ZV_FULLSCREEN_MODES: '%s' is no mode; ignored\n", token);
    }
    // A desktop that changed its format took the memory of every surface with it.
    if (display.known && display.current != display.desktop)
        ++display.generation;
    display.current = display.desktop;
    display.known = true;
}

static bool mode_accepted(uint32_t width, uint32_t height, uint32_t depth)
{
    if (!modes_from_environment)
        return depth == display.desktop->depth;
    for (const AcceptedMode& mode : accepted_modes)
        if (mode.depth == depth &&
            (mode.width == 0 || (mode.width == width && mode.height == height)))
            return true;
    return false;
}

static void end_exclusive_mode()
{
    if (display.mode_set) {
        display.mode_set = false;
        display.current = display.desktop;
        ++display.generation;
        window_cover_desktop(display.exclusive_window, false);
    }
    display.exclusive_owner = nullptr;
    display.exclusive_window = nullptr;
}

int32_t dd_create(DDraw** object)
{
    *object = nullptr;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return dderr_nodirectdrawhw;
    }
    // The desktop and the variables are read afresh while no exclusive mode stands on them.
    if (!display.known || !display.mode_set)
        read_desktop();
    *object = new (std::nothrow) DDraw{1};
    return *object ? dd_ok : dderr_outofmemory;
}

int32_t dd_set_cooperative_level(DDraw* object, WindowHandle window, uint32_t flags)
{
    if (!object)
        return dderr_invalidobject;
    if (flags & ddscl_exclusive) {
        if (!(flags & ddscl_fullscreen) || !window)
            return dderr_invalidparams;
        if (display.exclusive_owner && display.exclusive_owner != object)
            end_exclusive_mode();
        display.exclusive_owner = object;
        display.exclusive_window = window;
        return dd_ok;
    }
    if (!(flags & ddscl_normal))
        return dderr_invalidparams;
    if (display.exclusive_owner == object)
        end_exclusive_mode();
    return dd_ok;
}

int32_t dd_set_display_mode(DDraw* object, uint32_t width, uint32_t height, uint32_t depth)
{
    if (!object)
        return dderr_invalidobject;
    if (display.exclusive_owner != object)
        return dderr_noexclusivemode;
    if (width == 0 || height == 0 || !mode_accepted(width, height, depth))
        return dderr_invalidmode;
    display.current = format_of_depth(depth);
    display.mode_set = true;
    display.mode_width = width;
    display.mode_height = height;
    ++display.generation;
    window_cover_desktop(display.exclusive_window, true);
    return dd_ok;
}

int32_t dd_get_display_mode(DDraw* object, SurfaceDesc* desc)
{
    if (!object || !desc)
        return dderr_invalidobject;
    desc->flags |= ddsd_width | ddsd_height | ddsd_pixelformat;
    desc->width = display.mode_set ? display.mode_width : uint32_t(display.desktop_width);
    desc->height = display.mode_set ? display.mode_height : uint32_t(display.desktop_height);
    desc->pixel_format = display.current->reported;
    return dd_ok;
}

static DDSurface* make_surface(bool primary, uint32_t width, uint32_t height,
                               const DisplayFormat* format, bool with_memory)
{
    // Rows start on 4-byte boundaries, as display memory's did; 24 bits can leave a gap.
    const int32_t pitch = int32_t((width * format->bytes + 3) & ~3u);
    uint8_t* memory = nullptr;
    if (with_memory) {
        memory = static_cast<uint8_t*>(std::calloc(size_t(pitch) * height, 1));
        if (!memory)
            return nullptr;
    }
    DDSurface* surface = new (std::nothrow) DDSurface{1, primary, width, height, pitch, format,
        memory, display.generation, false, {}, nullptr, nullptr, nullptr};
    if (!surface)
        std::free(memory);
    return surface;
}

static void free_surface(DDSurface* surface)
{
    for (DDSurface* back : surface->chain)
        if (--back->refs == 0)
            free_surface(back);
    if (surface->clipper)
        dd_clipper_release(surface->clipper);
    if (surface->texture)
        SDL_DestroyTexture(surface->texture);
    if (display.primary == surface)
        display.primary = nullptr;
    std::free(surface->memory);
    delete surface;
}

static const DisplayFormat* format_of_desc(const DDPixelFormat& wanted)
{
    for (const DisplayFormat& format : formats)
        if (std::memcmp(&format.reported, &wanted, sizeof wanted) == 0)
            return &format;
    return nullptr;
}

int32_t dd_create_surface(DDraw* object, SurfaceDesc* desc, DDSurface** surface)
{
    *surface = nullptr;
    if (!object || !desc)
        return dderr_invalidobject;
    if (desc->size != surface_desc_size || !(desc->flags & ddsd_caps))
        return dderr_invalidparams;

    if (desc->caps & ddscaps_primarysurface) {
        if (display.primary)
            return dderr_primarysurfacealreadyexists;
        if (!(desc->caps & ddscaps_flip)) {
            // The screen itself: no memory of its own, drawn on by blits.
            const uint32_t width = display.mode_set ? display.mode_width : display.desktop_width;
            const uint32_t height = display.mode_set ? display.mode_height : display.desktop_height;
            *surface = make_surface(true, width, height, display.current, false);
        } else {
            constexpr uint32_t longest_chain = 3;
            if (!(desc->flags & ddsd_backbuffercount) || desc->back_buffer_count == 0 ||
                desc->back_buffer_count > longest_chain)
                return dderr_invalidparams;
            if (display.exclusive_owner != object || !display.mode_set)
                return dderr_noexclusivemode;
            DDSurface* front = make_surface(true, display.mode_width, display.mode_height,
                                            display.current, true);
            for (uint32_t i = 0; front && i < desc->back_buffer_count; ++i) {
                DDSurface* back = make_surface(false, display.mode_width, display.mode_height,
                                               display.current, true);
                if (!back) {
                    free_surface(front);
                    front = nullptr;
                    break;
                }
                front->chain.push_back(back);
            }
            *surface = front;
        }
        if (!*surface)
            return dderr_outofmemory;
        display.primary = *surface;
        return dd_ok;
    }

    constexpr uint32_t largest_side = 16384;
    if ((desc->flags & (ddsd_width | ddsd_height)) != (ddsd_width | ddsd_height) ||
        desc->width == 0 || desc->height == 0 || desc->width > largest_side ||
        desc->height > largest_side)
        return dderr_invalidparams;
    const DisplayFormat* format = display.current;
    if (desc->flags & ddsd_pixelformat) {
        format = format_of_desc(desc->pixel_format);
        if (!format)
            return dderr_invalidpixelformat;
    }
    *surface = make_surface(false, desc->width, desc->height, format, true);
    return *surface ? dd_ok : dderr_outofmemory;
}

int32_t dd_create_clipper(DDraw* object, uint32_t, DDClipper** clipper)
{
    *clipper = nullptr;
    if (!object)
        return dderr_invalidobject;
    *clipper = new (std::nothrow) DDClipper{1, nullptr};
    return *clipper ? dd_ok : dderr_outofmemory;
}

uint32_t dd_release(DDraw* object)
{
    if (!object)
        return 0;
    if (--object->refs > 0)
        return object->refs;
    // Releasing the object ends its exclusive mode, and the desktop comes back.
    if (display.exclusive_owner == object)
        end_exclusive_mode();
    delete object;
    return 0;
}

int32_t dd_surface_get_attached(DDSurface* surface, uint32_t caps, DDSurface** attached)
{
    *attached = nullptr;
    if (!surface)
        return dderr_invalidobject;
    if (caps != ddscaps_backbuffer || surface->chain.empty())
        return dderr_notfound;
    *attached = surface->chain.front();
    ++(*attached)->refs;
    return dd_ok;
}

int32_t dd_surface_set_clipper(DDSurface* surface, DDClipper* clipper)
{
    if (!surface)
        return dderr_invalidobject;
    if (clipper)
        ++clipper->refs;
    if (surface->clipper)
        dd_clipper_release(surface->clipper);
    surface->clipper = clipper;
    return dd_ok;
}

int32_t dd_surface_is_lost(DDSurface* surface)
{
    if (!surface)
        return dderr_invalidobject;
    return surface->generation == display.generation ? dd_ok : dderr_surfacelost;
}

int32_t dd_surface_restore(DDSurface* surface)
{
    if (!surface)
        return dderr_invalidobject;
    if (surface->format != display.current)
        return dderr_wrongmode;
    if (surface->primary && surface->memory &&
        (!display.mode_set || surface->width != display.mode_width ||
         surface->height != display.mode_height))
        return dderr_wrongmode;
    surface->generation = display.generation;
    for (DDSurface* back : surface->chain)
        back->generation = display.generation;
    return dd_ok;
}

int32_t dd_surface_lock(DDSurface* surface, const DDRect* rect, SurfaceDesc* desc, uint32_t)
{
    if (!surface || !desc)
        return dderr_invalidobject;
    if (rect || desc->size != surface_desc_size)
        return dderr_invalidparams;
    if (surface->generation != display.generation)
        return dderr_surfacelost;
    if (!surface->memory)
        return dderr_cantlocksurface;
    if (surface->locked)
        return dderr_surfacebusy;
    surface->locked = true;
    desc->flags = ddsd_width | ddsd_height | ddsd_pitch | ddsd_lpsurface | ddsd_pixelformat;
    desc->width = surface->width;
    desc->height = surface->height;
    desc->pitch = surface->pitch;
    desc->surface = surface->memory;
    desc->pixel_format = surface->format->reported;
    return dd_ok;
}

int32_t dd_surface_unlock(DDSurface* surface, const DDRect*)
{
    if (!surface)
        return dderr_invalidobject;
    if (!surface->locked)
        return dderr_notlocked;
    surface->locked = false;
    return dd_ok;
}

// Whole rectangles inside the surface only: DirectDraw refuses the rest too.
static bool rect_inside(const DDRect& rect, uint32_t width, uint32_t height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           uint32_t(rect.right) <= width && uint32_t(rect.bottom) <= height;
}

// Where a rectangle of screen coordinates lands in the window's renderer: in an exclusive mode
// the mode's screen is scaled to fit the desktop with its shape kept (black bars); otherwise the
// window's client area shows its part of the desktop.
static SDL_Rect screen_to_output(WindowHandle window, SDL_Renderer* renderer, const DDRect& rect)
{
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
    if (display.mode_set) {
        const double scale_x = double(output_width) / display.mode_width;
        const double scale_y = double(output_height) / display.mode_height;
        const double scale = scale_x < scale_y ? scale_x : scale_y;
        const double left = (output_width - display.mode_width * scale) / 2;
        const double top = (output_height - display.mode_height * scale) / 2;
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

// Hands `area` of the surface to SDL and presents it at `screen` (screen coordinates).
static int32_t show(WindowHandle window, DDSurface* surface, const DDRect& area,
                    const DDRect& screen)
{
    SDL_Renderer* renderer = window_renderer(window);
    if (!renderer)
        return dderr_generic;
    if (surface->texture && surface->renderer != renderer) {
        SDL_DestroyTexture(surface->texture);
        surface->texture = nullptr;
    }
    if (!surface->texture) {
        surface->texture = SDL_CreateTexture(renderer, surface->format->sdl_format,
                                             SDL_TEXTUREACCESS_STREAMING, int(surface->width),
                                             int(surface->height));
        surface->renderer = renderer;
        if (!surface->texture)
            return dderr_generic;
    }
    const SDL_Rect source = {area.left, area.top, area.right - area.left, area.bottom - area.top};
    const uint8_t* first = surface->memory + size_t(area.top) * size_t(surface->pitch) +
                           size_t(area.left) * surface->format->bytes;
    SDL_UpdateTexture(surface->texture, &source, first, surface->pitch);
    const SDL_Rect dest = screen_to_output(window, renderer, screen);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, surface->texture, &source, &dest);
    SDL_RenderPresent(renderer);
    count_frame();
#ifdef __EMSCRIPTEN__
    page_frame_shown(); // a page must hand control back to the browser for it to be seen
#endif
    return dd_ok;
}

// Nearest-pixel scaling between two memory surfaces of one format.
static void copy_scaled(DDSurface* dest, const DDRect& to, DDSurface* source, const DDRect& from)
{
    const uint32_t bytes = dest->format->bytes;
    const int32_t to_width = to.right - to.left, to_height = to.bottom - to.top;
    const int32_t from_width = from.right - from.left, from_height = from.bottom - from.top;
    for (int32_t y = 0; y < to_height; ++y) {
        const int32_t from_y = from.top + int32_t(int64_t(y) * from_height / to_height);
        uint8_t* out = dest->memory + size_t(to.top + y) * size_t(dest->pitch) +
                       size_t(to.left) * bytes;
        const uint8_t* in = source->memory + size_t(from_y) * size_t(source->pitch);
        for (int32_t x = 0; x < to_width; ++x) {
            const int32_t from_x = from.left + int32_t(int64_t(x) * from_width / to_width);
            std::memcpy(out + size_t(x) * bytes, in + size_t(from_x) * bytes, bytes);
        }
    }
}

int32_t dd_surface_blt(DDSurface* dest, const DDRect* dest_rect, DDSurface* source,
                       const DDRect* source_rect, uint32_t)
{
    if (!dest || !source)
        return dderr_invalidobject;
    if (dest->generation != display.generation || source->generation != display.generation)
        return dderr_surfacelost;
    if (dest->locked || source->locked)
        return dderr_surfacebusy;
    const DDRect from = source_rect ? *source_rect
                                    : DDRect{0, 0, int32_t(source->width), int32_t(source->height)};
    if (!source->memory || !rect_inside(from, source->width, source->height))
        return dderr_invalidparams;

    if (dest->primary && !dest->memory) {
        WindowHandle window = dest->clipper ? dest->clipper->window : display.exclusive_window;
        if (!window)
            return dd_ok; // the desktop beyond the show's windows is not ours to draw on
        const WindowPoint origin = window_client_to_screen(window, {0, 0});
        const WindowRect client = window_get_client_rect(window);
        const DDRect to = dest_rect ? *dest_rect
                                    : DDRect{origin.x, origin.y, origin.x + client.right,
                                             origin.y + client.bottom};
        if (to.left >= to.right || to.top >= to.bottom)
            return dderr_invalidparams;
        return show(window, source, from, to);
    }

    const DDRect to = dest_rect ? *dest_rect
                                : DDRect{0, 0, int32_t(dest->width), int32_t(dest->height)};
    if (!rect_inside(to, dest->width, dest->height))
        return dderr_invalidparams;
    if (dest->format != source->format)
        return dderr_invalidpixelformat;
    copy_scaled(dest, to, source, from);
    if (dest == display.primary && display.mode_set)
        return show(display.exclusive_window, dest, to, to);
    return dd_ok;
}

int32_t dd_surface_flip(DDSurface* surface, DDSurface*, uint32_t)
{
    if (!surface)
        return dderr_invalidobject;
    if (!surface->primary || surface->chain.empty())
        return dderr_notflippable;
    if (surface->generation != display.generation)
        return dderr_surfacelost;
    if (surface->locked)
        return dderr_surfacebusy;
    for (DDSurface* back : surface->chain)
        if (back->locked)
            return dderr_surfacebusy;
    // The buffers' memory moves round the chain, walked from its far end so that the front gets
    // the first back buffer's picture; the surfaces the caller holds stay where they are.
    for (auto back = surface->chain.rbegin(); back != surface->chain.rend(); ++back)
        std::swap(surface->memory, (*back)->memory);
    const DDRect whole = {0, 0, int32_t(surface->width), int32_t(surface->height)};
    return show(display.exclusive_window, surface, whole, whole);
}

uint32_t dd_surface_release(DDSurface* surface)
{
    if (!surface)
        return 0;
    if (--surface->refs > 0)
        return surface->refs;
    free_surface(surface);
    return 0;
}

int32_t dd_clipper_set_hwnd(DDClipper* clipper, uint32_t, WindowHandle window)
{
    if (!clipper)
        return dderr_invalidobject;
    clipper->window = window;
    return dd_ok;
}

uint32_t dd_clipper_release(DDClipper* clipper)
{
    if (!clipper)
        return 0;
    if (--clipper->refs > 0)
        return clipper->refs;
    delete clipper;
    return 0;
}
