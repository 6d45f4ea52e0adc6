// A desktop's window shows a presented frame by itself: nothing to hand control to.
#include "platform/frame_shown.h"

void frame_shown() {}
