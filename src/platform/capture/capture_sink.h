// Where the capture's stand-ins of the platform hand what the show does: the capture program
// (tools/zvcapture) defines these. It owns the frame clock, turns each picture into a video
// frame and each pause and the show's end into time on the clock, and renders the music as the
// clock passes.
#pragma once
#include <cstdint>

// Every picture handed on has the show's frame size.
constexpr int32_t capture_picture_width = 640;
constexpr int32_t capture_picture_height = 480;

// A picture reaches the screen (`pitch` bytes a row, capture_picture_width x
// capture_picture_height pixels 0x00RRGGBB): the next video frame, after which the clock stands
// at the start of the frame after it.
void capture_present(const uint8_t* pixels, int32_t pitch);

// `milliseconds` pass with the screen as it is.
void capture_sleep(uint32_t milliseconds);

// The show has ended with exit code `code`: 0 completes the video up to the clock and gives it
// its name; any other code removes what was written. Returns when done; the caller ends the
// process.
void capture_finish(int code);

// The one rate the frame clock counts and the video's sound is recorded at.
uint32_t capture_clock_rate();

// The music has started: the clock runs from here, and the video's time with it.
void capture_start_clock();
