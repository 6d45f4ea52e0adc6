// Placeholder PCX loader until the decoder lands.
#include "gfx/pcx.h"

#include "app/engine.h"

Pixel* load_pcx(const char* name) { fatal_error("cannot decode picture [%s]", name); }
