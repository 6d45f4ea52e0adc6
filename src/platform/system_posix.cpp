// Operating-system services over POSIX and the C library.
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void sleep_ms(uint32_t milliseconds)
{
    timespec pause{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

void end_process(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}
