// The display: the DirectDraw object, the fallback chain of modes and surfaces, the switch
// between full screen and window, and the frame buffer.
#include "display/display.h"

#include <cstdlib>

#include "app/engine.h"
#include "display/main_window.h"
#include "display/present.h"
#include "gfx/frame.h"

DDraw* ddraw_object = nullptr;
DDSurface* primary_surface = nullptr;
DDSurface* back_buffer = nullptr;
DDSurface* offscreen_surface = nullptr;
DDClipper* clipper = nullptr;
PresentMode present_mode = PresentMode::flip;
int32_t pixel_mode = 0;
int32_t rgb_layout = rgb_layout_none;
DDRect fullscreen_rect = {0, 0, 0, 0};
WindowRect saved_window_rect = {0, 0, 0, 0};

constexpr uint32_t exclusive_level = ddscl_fullscreen + ddscl_exclusive + ddscl_nowindowchanges;
constexpr uint32_t flip_chain_caps =
    ddscaps_primarysurface + ddscaps_flip + ddscaps_complex + ddscaps_videomemory;
constexpr uint32_t flip_chain_lengths[] = {2, 1, 0}; // two back buffers first, then fewer

// Larger is no display the show could ask for, and keeps the frame buffer's pixel count an int32.
constexpr int32_t largest_frame_side = 16384;

static SurfaceDesc blank_desc()
{
    SurfaceDesc desc{};
    desc.size = surface_desc_size;
    return desc;
}

// Each release at most once, and the pointer cleared, so a second call finds nothing to do.
static void release_surface(DDSurface*& surface)
{
    if (surface)
        dd_surface_release(surface);
    surface = nullptr;
}

// The surfaces and the clipper, but not the object: what one attempt of the chain makes. The
// clipper goes with the primary it clips.
static void release_attempt()
{
    release_surface(back_buffer);
    release_surface(primary_surface);
    if (clipper)
        dd_clipper_release(clipper);
    clipper = nullptr;
    release_surface(offscreen_surface);
}

void release_surfaces()
{
    release_attempt();
    if (ddraw_object)
        dd_release(ddraw_object);
    ddraw_object = nullptr;
}

bool ddraw_create()
{
    if (ddraw_object) // left by an earlier call; one object at a time
        release_surfaces();
    if (dd_create(&ddraw_object) != dd_ok) {
        ddraw_object = nullptr;
        return false;
    }
    if (fullscreen)
        return dd_set_cooperative_level(ddraw_object, main_window, exclusive_level) == dd_ok;
    return dd_set_cooperative_level(ddraw_object, nullptr, ddscl_normal) == dd_ok;
}

static bool create_fullscreen_primary(int32_t width, int32_t height, int32_t depth,
                                      SurfaceDesc& desc)
{
    window_set_pos(main_window, 0, 0, width, height);
    window_update(main_window);
    if (dd_set_display_mode(ddraw_object, uint32_t(width), uint32_t(height), uint32_t(depth)) !=
        dd_ok)
        return false;

    present_mode = PresentMode::flip;
    desc.flags = ddsd_caps + ddsd_backbuffercount;
    desc.caps = flip_chain_caps;
    bool created = false;
    for (uint32_t length : flip_chain_lengths) {
        if (length == 0)
            present_mode = PresentMode::blit;
        desc.back_buffer_count = length;
        if (dd_create_surface(ddraw_object, &desc, &primary_surface) == dd_ok) {
            created = true;
            break;
        }
        primary_surface = nullptr;
    }
    // Without a back buffer there is nothing to flip to: full screen needs one.
    return created &&
           dd_surface_get_attached(primary_surface, ddscaps_backbuffer, &back_buffer) == dd_ok;
}

static bool create_window_primary(SurfaceDesc& desc)
{
    window_set_pos(main_window, saved_window_rect.left, saved_window_rect.top,
                   saved_window_rect.right - saved_window_rect.left,
                   saved_window_rect.bottom - saved_window_rect.top);
    window_update(main_window);
    present_mode = PresentMode::blit;
    desc.flags = ddsd_caps;
    desc.caps = ddscaps_primarysurface + ddscaps_videomemory;
    return dd_create_surface(ddraw_object, &desc, &primary_surface) == dd_ok &&
           dd_create_clipper(ddraw_object, 0, &clipper) == dd_ok &&
           dd_clipper_set_hwnd(clipper, 0, main_window) == dd_ok &&
           dd_surface_set_clipper(primary_surface, clipper) == dd_ok;
}

// The display's own report decides the format: 16 bits whose masks add up to 15 bits are 5-5-5.
static void take_pixel_format(const DDPixelFormat& format)
{
    pixel_mode = int32_t(format.rgb_bit_count);
    const uint32_t mask_sum = format.red_mask + format.green_mask + format.blue_mask;
    if (mask_sum == 0xFFFF)
        pixel_mode = 16;
    else if (mask_sum == 0x7FFF)
        pixel_mode = 15;
    // Masks of neither layout leave the layout as it was.
    if (format.red_mask == 0x7C00 && format.green_mask == 0x03E0 && format.blue_mask == 0x001F)
        rgb_layout = rgb_layout_555;
    else if (format.red_mask == 0xF800 && format.green_mask == 0x07E0 &&
             format.blue_mask == 0x001F)
        rgb_layout = rgb_layout_565;
}

bool create_surfaces(int32_t width, int32_t height, int32_t depth)
{
    SurfaceDesc desc = blank_desc();
    const bool made = fullscreen ? create_fullscreen_primary(width, height, depth, desc)
                                 : create_window_primary(desc);
    if (!made) {
        release_attempt();
        return false;
    }

    dd_get_display_mode(ddraw_object, &desc);
    take_pixel_format(desc.pixel_format);
    fullscreen_rect = {0, 0, width, height};

    desc = blank_desc();
    desc.flags = ddsd_caps + ddsd_height + ddsd_width;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.caps = ddscaps_offscreenplain;
    if (dd_create_surface(ddraw_object, &desc, &offscreen_surface) != dd_ok) {
        offscreen_surface = nullptr;
        release_attempt();
        return false;
    }
    return true;
}

bool choose_mode(int32_t width, int32_t height, bool windowed)
{
    if (windowed) {
        dd_set_cooperative_level(ddraw_object, nullptr, ddscl_normal);
        fullscreen = false;
    } else {
        dd_set_cooperative_level(ddraw_object, main_window, exclusive_level);
        fullscreen = true;
        // Taken once for the whole chain: a failed attempt has already moved the window, and
        // its place then would be the mode's corner, not where the user had it.
        saved_window_rect = window_get_rect(main_window);
    }

    pixel_mode = 32;
    if (create_surfaces(width, height, 32))
        return true;
    pixel_mode = 24;
    if (create_surfaces(width, height, 24))
        return true;
    pixel_mode = 16;
    if (create_surfaces(width, height, 16))
        return true;
    // Cards without a 640 x 480 high-colour mode often had the doubled one.
    if (create_surfaces(2 * width, 2 * height, 16)) {
        pixel_mode = pixel_mode_doubled_16;
        return true;
    }
    if (create_surfaces(2 * width, 2 * height, 15)) {
        pixel_mode = pixel_mode_doubled_15;
        return true;
    }
    return false;
}

bool display_open(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > largest_frame_side || height > largest_frame_side)
        return false;
    frame_width = width;
    frame_height = height;
    frame_pixels = uint32_t(width) * uint32_t(height);

    // The retry in a window reuses the window of the first attempt rather than leave it
    // standing beside a second one.
    if (!main_window && !create_window(instance_handle, show_command))
        return false;
    if (!ddraw_create() || !choose_mode(width, height, !fullscreen)) {
        release_surfaces();
        return false;
    }

    std::free(frame_buffer);
    // Twice what a frame needs; only the first frame_pixels pixels are ever used.
    frame_buffer = alloc_pixels(2 * width * height);
    fill_frame(frame_buffer, 0);
    present_frame(frame_buffer);
    return true;
}

// The switch proper; the window, the frame buffer and the frame size stay as they are.
static bool rebuild_display()
{
    release_surfaces();
    rgb_layout = rgb_layout_none;
    pixel_mode = 0;
    present_mode = PresentMode::flip;
    ddraw_create();
    return choose_mode(frame_width, frame_height, !fullscreen);
}

bool display_toggle()
{
    if (rebuild_display())
        return true;
    // The other kind worked a moment ago: go back to it rather than leave the show with no
    // surfaces to draw into.
    fullscreen = !fullscreen;
    if (!rebuild_display())
        fatal_error("cannot init directx");
    return false;
}

void display_close()
{
    std::free(frame_buffer);
    frame_buffer = nullptr;
    release_surfaces();
}
