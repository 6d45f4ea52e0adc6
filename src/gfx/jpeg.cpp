// Placeholder JPEG loader until the decoder lands.
#include "gfx/jpeg.h"

Pixel* load_jpeg(const char*) { return nullptr; }
