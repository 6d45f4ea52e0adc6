// The capture's frame clock, which the stand-ins of the platform share: the show's presents
// become video frames, its sleeps pass time under the last one, and the music is rendered for
// exactly the time that passes. Counted in samples at 44,100 Hz from the music's start.
#pragma once
#include <cstdint>
#include <string>

#include "capture_plan/capture_plan.h"
#include "platform/capture/capture_sink.h"
#include "platform/capture/window_capture.h"

// Opens the encoder on a file beside OUTPUT that takes OUTPUT's name only when the capture is
// complete. False, with `error` set, when that file cannot be written.
bool capture_open(const CaptureOptions& options, std::string& error);

bool capture_clock_running();

// Ends the capture after a failure of its own: the message, the partial file removed, exit 1.
[[noreturn]] void capture_fail(const std::string& message);
