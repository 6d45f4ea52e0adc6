// The show's display: window, modes and surfaces, and the switch between full screen and window.
#pragma once
#include <cstdint>

// Creates the window and the display, allocates and clears the frame buffer of width x height
// and presents it once; false when this kind of display (full screen or window) cannot be had.
bool display_open(int32_t width, int32_t height);

// Releases the display and the window and frees the frame buffer; safe in every state.
void display_close();
