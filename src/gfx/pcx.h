// The PCX picture loader.
#pragma once
#include "gfx/frame.h"

// Decodes the 24-bit three-plane run-length PCX picture held in the resource `name`;
// sets picture_width and picture_height.
Pixel* load_pcx(const char* name);
