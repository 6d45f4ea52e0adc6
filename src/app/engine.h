// The engine's frame around the show: start-up, options, the log, and the ways it stops early.
#pragma once
#include <cstdint>

#include "platform/fatal_error.h"

constexpr const char* engine_banner = "mvz/win v1.0 (alpha)";

extern char* command_line;        // the arguments after the program's name, upper-cased in place
extern void* instance_handle;     // the entry point's instance handle (none on our platforms)
extern int32_t show_command;      // the entry point's show-window code
extern bool fullscreen;           // true: full screen; false: a window
extern const char* window_title;  // the title the window is created with

// Takes over the entry point's arguments, writes "log.txt" when asked, builds the fade table,
// sets `fullscreen` and `window_title`. Called once, before anything else.
void engine_init(char* command_text, void* instance, int32_t show_code);

// Whether `name` occurs anywhere in the command line, ignoring ASCII letter case.
bool has_option(const char* name);

// fatal_error (platform/fatal_error.h), the show's body: formats the message, shuts the engine
// down, shows "error: <message>" on stderr and in a message box captioned "error", and ends the
// process with exit code 1.

// Shuts the engine down and ends the process with exit code 1.
[[noreturn]] void quit_now();

// Stops the music and closes the display; safe whatever has been started so far.
void engine_shutdown();
