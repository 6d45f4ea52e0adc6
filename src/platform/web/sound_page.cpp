// Feeding the sound card's ring in a page: a page has no threads to spare, so the output's
// callback, which runs on the page's one thread between frames of the show, renders what it
// hands over itself.
#include <mutex>

#include "platform/sound_card.h"
#include "platform/sound_driver.h"

void feed_prepare() {}

void feed_start() {}

void feed_stop() {}

void feed_fill(uint64_t frames)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    card_top_up(frames, card_ring_slices, steady_ns());
}
