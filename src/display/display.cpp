// Placeholder display until the window and surfaces land: holds the frame buffer only.
#include "display/display.h"

#include <cstdlib>

#include "gfx/frame.h"

bool display_open(int32_t width, int32_t height)
{
    frame_width = width;
    frame_height = height;
    frame_pixels = uint32_t(width) * uint32_t(height);
    std::free(frame_buffer);
    frame_buffer = alloc_pixels(int32_t(frame_pixels));
    fill_frame(frame_buffer, 0);
    return true;
}

void display_close()
{
    std::free(frame_buffer);
    frame_buffer = nullptr;
}
