// Operating-system services the show needs: pauses, the error box, and ending the process.
#pragma once
#include <cstdint>

// Waits `milliseconds`. The test double records the pause and returns at once.
void sleep_ms(uint32_t milliseconds);

// Shows `text` in a modal box with an OK button and waits for it; returns at once where no
// display exists. Safe before any other set-up.
void show_error_box(const char* caption, const char* text);

// Ends the process at once with `code`, flushing the C streams but running no destructors.
[[noreturn]] void end_process(int code);
