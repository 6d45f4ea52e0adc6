// DirectDraw for the capture: the memory surfaces of platform/ddraw_memory.cpp on a display of
// the show's size in 32-bit colour, and every picture shown (blitted or flipped) handed to the
// video.
#include "platform/capture/capture_sink.h"
#include "platform/ddraw_memory.h"

#include <cstddef>

DDDriverFlags ddraw_driver_flags = {false, false};

int32_t ddraw_driver_call(const DDCall&) { return dd_ok; }

bool ddraw_driver_open() { return true; }

DDDesktop ddraw_driver_desktop()
{
    return {*dd_format_of_depth(32), uint32_t(capture_picture_width),
            uint32_t(capture_picture_height), 0};
}

// The show's size in 32 bits is the one mode: a video frame of anything else would be scaled.
bool ddraw_driver_mode(uint32_t width, uint32_t height, uint32_t depth, DDPixelFormat* format)
{
    if (width != uint32_t(capture_picture_width) || height != uint32_t(capture_picture_height) ||
        depth != 32)
        return false;
    *format = *dd_format_of_depth(32);
    return true;
}

void ddraw_driver_cover(WindowHandle, bool) {}

void ddraw_driver_gone(DDSurface*) {}

// Only a whole frame of the show's size makes a video frame; a part of one has no place in it.
int32_t ddraw_driver_show(WindowHandle, DDSurface* surface, const DDRect& area, const DDRect&)
{
    if (surface->format.rgb_bit_count != 32 || area.right - area.left != capture_picture_width ||
        area.bottom - area.top != capture_picture_height)
        return dderr_invalidparams;
    capture_present(surface->memory + std::size_t(area.top) * std::size_t(surface->pitch) +
                        std::size_t(area.left) * 4,
                    surface->pitch);
    return dd_ok;
}
