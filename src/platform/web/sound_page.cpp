// Feeding the sound card's ring in a page: a page has no threads to spare, so the output's
// callback, which runs on the page's one thread between frames of the show, renders what it
// hands over itself.
#include <mutex>

#include "platform/sound_card.h"
#include "platform/sound_driver.h"

// 93 ms a callback. The page's callback waits for the show's frame to end; the show's first
// frames (the browser still compiling and setting up) and a frame around a change of picture
// take up to about 150 ms, and with a shorter buffer the output starves there. The output's
// delay, and with it the picture's sync, follows this figure.
const uint16_t feed_buffer_frames = 4096;

void feed_prepare() {}

void feed_start() {}

void feed_stop() {}

void feed_fill(uint64_t frames)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    card_top_up(frames, card_ring_slices, steady_ns());
}
