// Operating-system services for the capture: a pause is time passing on the frame clock, and
// ending the process first finishes the video (exit code 0) or removes it (any other).
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>

#include "platform/capture/capture_sink.h"

void sleep_ms(uint32_t milliseconds)
{
    capture_sleep(milliseconds);
}

void show_error_box(const char*, const char*)
{
    // No one to click a box: the show has written the same text to the error stream already.
}

void end_process(int code)
{
    capture_finish(code);
    std::fflush(nullptr);
    std::_Exit(code);
}
