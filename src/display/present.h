// Presenting frames on the display.
#pragma once
#include "gfx/frame.h"

extern const Pixel* presented_frame; // the frame last handed to present_frame, for screenshots

// Shows `frame` (frame_width x frame_height pixels), then reads the music position and handles
// the window's messages; a quit request ends the process here.
void present_frame(const Pixel* frame);
