// The demo script: names the show's archive, music and pictures, sets the engine up in order
// and lets the music's order and row pick the picture and its brightness.
#include "app/demo.h"

#include <cstring>

#include "app/engine.h"
#include "display/display.h"
#include "display/present.h"
#include "gfx/fade.h"
#include "gfx/jpeg.h"
#include "gfx/pcx.h"
#include "music/music.h"
#include "platform/system.h"
#include "res/pak.h"

Pixel* picture_slots[picture_slot_count];
Pixel* black_picture = nullptr;

static constexpr const char* archive_file = "zelvorant.pak";
static constexpr const char* module_file = "mooi.xm";
static constexpr const char* show_title = "'zelvorant' by trevosk";
static constexpr const char* picture_files[] = {
    "komns.pcx", "zoja.pcx",    "legnu.pcx",   "handen.pcx", "klaar.pcx",
    "tit.jpg",   "nuvoel.pcx", "trevosk.pcx", "shots.pcx",  "greets.pcx",
};
static constexpr int picture_count = sizeof picture_files / sizeof picture_files[0];

int32_t fade_level(uint32_t order, uint32_t row)
{
    // Rows past 63 (65 in the title) would leave the table; the clamp keeps long patterns
    // black (or at their last level) instead. A row is 16 bits, so these products fit.
    const int32_t r = int32_t(row & 0xffff);
    int32_t level = 4 * r <= 127 ? 4 * r : 255 - 4 * r;
    if (order == title_order)
        level = 196 - 3 * r;
    if (level < 0)
        return 0;
    return level > fade_levels - 1 ? fade_levels - 1 : level;
}

// The loaders take any size, but every frame copies show_pixels from each picture.
static Pixel* load_picture(const char* name)
{
    const size_t length = std::strlen(name);
    const bool is_jpeg = length >= 4 && std::strcmp(name + length - 4, ".jpg") == 0;
    Pixel* picture = is_jpeg ? load_jpeg(name) : load_pcx(name);
    if (!picture)
        fatal_error("cannot decode picture [%s]", name);
    if (picture_width != show_width || picture_height != show_height)
        fatal_error("picture [%s] is %dx%d, the show needs %dx%d", name, picture_width,
                    picture_height, show_width, show_height);
    return picture;
}

void show_loop()
{
    do {
        music_poll();
        // An order past the end (a module that jumps there) has no picture: show black.
        const Pixel* picture = music_order < picture_slot_count ? picture_slots[music_order]
                                                                : black_picture;
        // One pass instead of a copy and a fade: the same bytes, a third of the memory traffic.
        copy_faded(frame_buffer, picture, fade_level(music_order, music_row));
        present_frame(frame_buffer);
    } while (music_order < end_order);
}

void run_demo(char* command_text, void* instance, int32_t show_code)
{
    engine_init(command_text, instance, show_code);
    window_title = show_title;
    pak_mount(archive_file);
    music_load(module_file);
    if (!display_open(show_width, show_height)) {
        fullscreen = false;
        if (!display_open(show_width, show_height))
            fatal_error("cannot init directx");
    }

    for (int slot = 0; slot < picture_count; ++slot)
        picture_slots[slot] = load_picture(picture_files[slot]);
    black_picture = alloc_pixels(show_pixels);
    fill_frame(black_picture, 0);
    for (int slot = picture_count; slot < picture_slot_count; ++slot)
        picture_slots[slot] = black_picture;

    music_start();
    show_loop();
    // The display stays as it is: the window goes with the process.
    music_shutdown();
    end_process(0);
}
