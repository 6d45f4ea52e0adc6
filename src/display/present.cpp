// Placeholder presentation until the pixel converters land: 32-bit surfaces only, other formats
// are shown as they are.
#include "display/present.h"

#include <cstring>

#include "app/engine.h"
#include "display/display.h"
#include "display/window.h"
#include "music/music.h"

const Pixel* presented_frame = nullptr;

static void show_frame(const Pixel* frame)
{
    DDSurface* target = present_mode == PresentMode::blit ? offscreen_surface : back_buffer;
    if (!target)
        return;
    SurfaceDesc desc{};
    desc.size = surface_desc_size;
    if (dd_surface_lock(target, nullptr, &desc, ddlock_wait) != dd_ok)
        return;
    if (pixel_mode == 32)
        for (int32_t y = 0; y < frame_height; ++y)
            std::memcpy(static_cast<uint8_t*>(desc.surface) + size_t(y) * size_t(desc.pitch),
                        frame + size_t(y) * size_t(frame_width), size_t(frame_width) * 4);
    dd_surface_unlock(target, nullptr);
    if (present_mode == PresentMode::flip) {
        dd_surface_flip(primary_surface, nullptr, 0);
        return;
    }
    const DDRect source = {0, 0, frame_width, frame_height};
    DDRect dest = fullscreen_rect;
    if (!fullscreen) {
        const WindowPoint origin = window_client_to_screen(main_window, {0, 0});
        dest = {client_rect.left + origin.x, client_rect.top + origin.y,
                client_rect.right + origin.x, client_rect.bottom + origin.y};
    }
    dd_surface_blt(primary_surface, &dest, offscreen_surface, &source, ddblt_wait);
}

void present_frame(const Pixel* frame)
{
    presented_frame = frame;
    show_frame(frame);
    music_poll();
    if (pump_events())
        quit_now();
}
