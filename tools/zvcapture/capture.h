// The capture's frame clock, which the stand-ins of the platform share: the show's presents
// become video frames, its sleeps pass time under the last one, and the music is rendered for
// exactly the time that passes. Counted in samples at 44,100 Hz from the music's start.
#pragma once
#include <cstdint>
#include <string>

#include "capture/capture_plan.h"

// Opens the encoder on a file beside OUTPUT that takes OUTPUT's name only when the capture is
// complete. False, with `error` set, when that file cannot be written.
bool capture_open(const CaptureOptions& options, std::string& error);

bool capture_clock_running();

// A picture reaches the screen (`pitch` bytes a row, 640 x 480 pixels 0x00RRGGBB): the next
// video frame, after which the clock stands at the start of the frame after it.
void capture_present(const uint8_t* pixels, int32_t pitch);

// `milliseconds` pass with the screen as it is.
void capture_sleep(uint32_t milliseconds);

// The show has ended with exit code `code`: 0 completes the video up to the clock and gives it
// OUTPUT's name; any other code removes what was written. Returns when done; the caller ends the
// process.
void capture_finish(int code);

// Ends the capture after a failure of its own: the message, the partial file removed, exit 1.
[[noreturn]] void capture_fail(const std::string& message);

// From now on Ctrl+C and termination requests reach the show as WM_QUIT (window_capture.cpp).
void capture_watch_quit_requests();
