// The JPEG picture loader.
#pragma once
#include "gfx/frame.h"

// Decodes the JPEG picture held in the resource `name`; sets picture_width and picture_height.
// Null when decoding failed before the picture was allocated.
Pixel* load_jpeg(const char* name);
