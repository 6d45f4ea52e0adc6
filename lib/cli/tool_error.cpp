/*
 * Formats the message into an 800-byte buffer, cutting longer text short, prints it after
 * tool_name on stderr, then exits with tool_error_code.
 */
#include "cli/tool_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

const char* tool_name = "error";
int tool_error_code = 1;

void fatal_error(const char* format, ...)
{
    char message[800];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", tool_name, message);
    std::exit(tool_error_code);
}
