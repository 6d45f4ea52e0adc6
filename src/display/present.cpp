// Presenting frames: the surface locked, the frame converted into its format, the surface shown,
// then the music position and the window's messages.
#include "display/present.h"

#include <algorithm>
#include <cstddef>

#include "app/engine.h"
#include "display/convert.h"
#include "display/display.h"
#include "display/main_window.h"
#include "music/music.h"

const Pixel* presented_frame = nullptr;

static bool is_doubled(int32_t mode)
{
    return mode == pixel_mode_doubled_16 || mode == pixel_mode_doubled_15;
}

static DDSurface* drawn_surface()
{
    return present_mode == PresentMode::blit ? offscreen_surface : back_buffer;
}

bool lock_surface(LockedSurface& locked)
{
    // A mode change elsewhere takes the surfaces' memory; they get it back before every lock.
    if (offscreen_surface && dd_surface_is_lost(offscreen_surface) == dderr_surfacelost)
        dd_surface_restore(offscreen_surface);
    if (primary_surface && dd_surface_is_lost(primary_surface) == dderr_surfacelost)
        dd_surface_restore(primary_surface); // the back buffer comes back with its chain
    DDSurface* surface = drawn_surface();
    if (!surface) // a switch that found no display leaves none; the next frame tries again
        return false;
    SurfaceDesc desc{};
    desc.size = surface_desc_size;
    if (dd_surface_lock(surface, nullptr, &desc, ddlock_wait) != dd_ok)
        return false;
    locked.base = static_cast<uint8_t*>(desc.surface);
    locked.pitch = desc.pitch;
    locked.height = int32_t(desc.height);
    return true;
}

void unlock_surface()
{
    dd_surface_unlock(drawn_surface(), nullptr);
}

void show_surface()
{
    if (present_mode == PresentMode::flip) {
        if (fullscreen && primary_surface)
            dd_surface_flip(primary_surface, nullptr, 0);
        return;
    }
    if (!primary_surface || !offscreen_surface)
        return;
    // A doubled surface is shown whole, not its top-left frame-sized quarter.
    const int32_t scale = is_doubled(pixel_mode) ? 2 : 1;
    const DDRect source = {0, 0, scale * frame_width, scale * frame_height};
    DDRect dest = fullscreen_rect;
    if (!fullscreen) {
        const WindowPoint origin = window_client_to_screen(main_window, {0, 0});
        dest = {client_rect.left + origin.x, client_rect.top + origin.y,
                client_rect.right + origin.x, client_rect.bottom + origin.y};
    }
    dd_surface_blt(primary_surface, &dest, offscreen_surface, &source, ddblt_wait);
}

void convert_frame(const Pixel* frame)
{
    LockedSurface locked;
    if (!lock_surface(locked))
        return;
    lock_pitch = locked.pitch;
    const ConvertRow convert = choose_row_converter(pixel_mode, rgb_layout);
    if (is_doubled(pixel_mode)) {
        draw_doubled(locked.base, locked.height, frame, convert);
    } else if (convert && locked.pitch > 0) {
        const int32_t rows = std::min(frame_height, locked.height);
        for (int32_t y = 0; y < rows; ++y)
            convert(locked.base + size_t(y) * size_t(locked.pitch),
                    frame + size_t(y) * size_t(frame_width), uint32_t(frame_width) * 4);
    }
    unlock_surface();
    show_surface();
}

void present_frame(const Pixel* frame)
{
    presented_frame = frame;
    convert_frame(frame);
    music_poll();
    if (pump_events())
        quit_now();
}
