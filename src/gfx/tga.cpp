// Placeholder screenshot writer until the TGA writer lands.
#include "gfx/tga.h"

void save_screenshot() {}
void write_tga(const char*, const Pixel*, int32_t, int32_t) {}
