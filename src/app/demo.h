// The demo script: the show's content, its set-up and the main loop the music drives.
#pragma once
#include <cstdint>

#include "gfx/frame.h"

constexpr int32_t show_width = 640;
constexpr int32_t show_height = 480;
constexpr int32_t show_pixels = show_width * show_height;
constexpr uint32_t end_order = 12;   // the music's order that ends the show
constexpr uint32_t title_order = 5;  // the title picture fades by a rule of its own
constexpr int picture_slot_count = end_order + 1;

extern Pixel* picture_slots[picture_slot_count]; // the picture shown at each music order
extern Pixel* black_picture;                     // shared by the slots after the last picture

// The fade table row for a music position: up from black and down again over a 64-row
// order, the title down from near white. Always within 0..255.
int32_t fade_level(uint32_t order, uint32_t row);

// Composes the frame for the current music position until the music reaches end_order.
void show_loop();

// The whole show: set-up, the loop, the closing fade; ends the process, with exit code 0 when
// the music reaches its end.
[[noreturn]] void run_demo(char* command_text, void* instance, int32_t show_code);
