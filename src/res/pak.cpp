// Placeholder archive until the archive format lands.
#include "res/pak.h"

void pak_mount(const char*) {}
