// Screenshots: the frame on the screen as a numbered, uncompressed 24-bit TGA file.
#pragma once
#include <cstdint>

#include "gfx/frame.h"

// Writes presented_frame (frame_width x frame_height) under the next free "shot%4i.tga" name.
void save_screenshot();

// Writes width x height pixels (top row first) as a 24-bit TGA, bottom row first.
void write_tga(const char* name, const Pixel* pixels, int32_t width, int32_t height);
