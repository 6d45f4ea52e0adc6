// The TGA writer: pictures as uncompressed 24-bit TGA files.
#pragma once
#include <cstdint>

#include "gfx/frame.h"

// Writes width x height pixels (top row first) as a 24-bit TGA, bottom row first, replacing
// any file `name`. False, with nothing left but a possibly partial file, when it cannot be
// created or written, or the size does not fit the format's 16-bit fields.
bool write_tga(const char* name, const Pixel* pixels, int32_t width, int32_t height);
