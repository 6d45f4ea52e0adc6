// What the sound library's output in a capture (sound_capture.cpp) needs from the capture program
// (tools/zvcapture), which owns the frame clock and renders the music as the clock passes.
#pragma once
#include <cstdint>

// The one rate the frame clock counts and the video's sound is recorded at.
uint32_t capture_clock_rate();

// The music has started: the clock runs from here, and the video's time with it.
void capture_start_clock();
