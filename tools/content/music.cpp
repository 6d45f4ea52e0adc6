// Placeholder module until the module writer lands.
#include "content/music.h"

std::vector<uint8_t> compose_module() { return {}; }
