// Placeholder music until the sound library's stand-in lands: silent, always at order 12.
#include "music/music.h"

bool music_ready = false;
uint32_t music_handle = 0;
uint32_t music_order = 0;
uint32_t music_row = 0;

void music_init() { music_ready = true; }
void music_load(const char*) { music_init(); }
void music_start() {}

uint32_t music_poll()
{
    music_order = 12;
    music_row = 0;
    return music_order;
}

void music_shutdown() { music_ready = false; }
