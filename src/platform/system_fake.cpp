// Test double of the operating-system services: pauses are recorded, not waited.
#include "platform/system.h"
#include "platform/system_fake.h"

#include <cstdio>
#include <cstdlib>

uint32_t fake_sleep_count = 0;
uint64_t fake_sleep_total_ms = 0;
int fake_error_box_count = 0;

void sleep_ms(uint32_t milliseconds)
{
    ++fake_sleep_count;
    fake_sleep_total_ms += milliseconds;
}

void show_error_box(const char*, const char*)
{
    ++fake_error_box_count;
}

void end_process(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}
