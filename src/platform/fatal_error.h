// The one way out of a condition the program cannot go on from. Declared at the bottom of the
// layers because everything from the archive reader to the show's script may need it; each
// program links one body: the show's shuts the engine down and shows a message box
// (app/engine.cpp), the tools' prints the message and exits (lib/cli/tool_error.cpp).
#pragma once

// Formats the message printf-style, reports it and ends the process; never returns.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
