// Screenshots of the frame on the screen. Apart from the TGA writer, which the tools link
// without the display.
#include "display/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/present.h"
#include "gfx/tga.h"

int32_t shot_counter = 0;

void format_shot_name(char* name, size_t capacity, int32_t counter)
{
    std::snprintf(name, capacity, "shot%4i.tga", int(counter));
}

void save_screenshot()
{
    // Room for any 32-bit counter, not only the seven digits a 16-byte name holds.
    char name[32];
    format_shot_name(name, sizeof name, shot_counter);
    if (!presented_frame)
        std::fprintf(stderr, "screenshot [%s] not written: no frame shown yet\n", name);
    else if (!write_tga(name, presented_frame, frame_width, frame_height))
        std::fprintf(stderr, "screenshot [%s] not written: %s\n", name, std::strerror(errno));
    ++shot_counter;
}
