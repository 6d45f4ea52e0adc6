// What the test double of the operating-system services recorded.
#pragma once
#include <cstdint>

extern uint32_t fake_sleep_count;    // calls of sleep_ms
extern uint64_t fake_sleep_total_ms; // their milliseconds added up
extern int fake_error_box_count;     // calls of show_error_box
