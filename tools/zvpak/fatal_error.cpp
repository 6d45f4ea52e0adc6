// The tool's own fatal_error: the archive code it shares with the show ends through this one,
// with the message on the standard error stream and no message box. Linking it here keeps the
// show's engine (and its display and music) out of the tool.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/engine.h"

void fatal_error(const char* format, ...)
{
    char message[800];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "zvpak: %s\n", message);
    std::exit(1);
}
