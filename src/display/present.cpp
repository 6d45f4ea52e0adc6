// Placeholder presentation until the surfaces land: remembers the frame and polls the music.
#include "display/present.h"

#include "music/music.h"

const Pixel* presented_frame = nullptr;

void present_frame(const Pixel* frame)
{
    presented_frame = frame;
    music_poll();
}
