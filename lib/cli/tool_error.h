// The command-line programs' fatal_error: the message on the standard error stream as
// "<tool_name>: <message>" and the exit code tool_error_code, without the show's message box or
// its engine. A program sets both first thing in main.
#pragma once

#include "platform/fatal_error.h"

extern const char* tool_name;  // default "error"
extern int tool_error_code;    // default 1
