// A sound card's side of the sound library, whatever opens the device: the module rendered ahead
// into a ring that the output's callback only copies from, and the time heard told from when the
// output takes its buffers. SDL's output (sound_sdl.cpp) opens the device and calls card_fill;
// who keeps the ring filled is the world's own (the feed_* operations below).
#pragma once
#include <chrono>
#include <cstdint>

// How far the rendering keeps ahead of the callback: as long as a late wake-up of the rendering
// on a busy machine, and no longer, since a change of rate is heard this much later.
constexpr uint64_t card_lead_frames = 8192;
// More slices than the ring holds: enough to fill it whatever it holds.
constexpr int card_ring_slices = 1 << 10;

// Nanoseconds of the steady clock, the time every card_* operation is told.
inline int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts the ring afresh, empty, for an output at `rate` Hz opened at `now_ns` whose frames are
// heard `delay_frames` after they are handed over. Caller holds sound_lock; no callback runs.
void card_reset(uint32_t rate, uint64_t delay_frames, int64_t now_ns);

// The output has gone away (its device was removed): the music keeps the wall clock's time from
// the frame heard last. Also when no buffer has been asked for in a quarter of a second; an output
// that has not asked at all is given two seconds. Caller holds sound_lock.
void card_lose(int64_t now_ns);

// A new output has opened after a loss, with a delay of its own: it goes on from where the wall
// clock has taken the music, faded in. Caller holds sound_lock.
void card_reopened(uint64_t delay_frames, int64_t now_ns);

// The output's delay is now known better: `delay_frames`. The frame heard never goes back, so a
// longer delay holds it that much longer. Caller holds sound_lock.
void card_set_delay(uint64_t delay_frames);

// The output's callback: hands `frames` stereo frames over into `out` at `now_ns`. Takes no lock
// and never waits: what is not rendered yet goes out as silence.
void card_fill(float* out, uint64_t frames, int64_t now_ns);

// Renders until the ring holds `lead` frames beyond what the output takes next, or as much as
// fits, or `slices` slices at most. Whether it rendered all of them. Caller holds sound_lock.
bool card_top_up(uint64_t lead, int slices, int64_t now_ns);

// The card's answers to the sound library, at `now_ns`; caller holds sound_lock.
void card_loaded();
void card_play(int64_t now_ns);
uint32_t card_position(int64_t now_ns);
bool card_playing(int64_t now_ns);
void card_slide(float target, uint64_t frames, int64_t now_ns);
bool card_sliding(bool overdue, int64_t now_ns);

// What each world does to keep the ring filled: a desktop's thread (sound_thread.cpp), the page's
// callback itself (web/sound_page.cpp).
void feed_prepare();             // before the output opens
void feed_start();               // the output runs: keep the ring filled from now
void feed_stop();                // before the output closes; sound_lock is not held
void feed_fill(uint64_t frames); // in the callback, before it takes `frames` frames
extern const uint16_t feed_buffer_frames; // what each callback takes: the output's buffer
