// The show's entry: answers --help and --version itself, otherwise hands the arguments to the
// demo script as one writable command-line text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/engine.h"

#ifndef ZV_VERSION
// Without a build-time definition, --version reports the version as "unknown".
#define ZV_VERSION "unknown"
#endif

static constexpr const char* usage_text =
    "Usage: zelvorant [windowed] [log]\n"
    "       zelvorant --help | --version\n"
    "\n"
    "Plays the picture show 'zelvorant' by trevosk, driven by its music, and ends by itself.\n"
    "It reads zelvorant.pak (and loose files of the same names) from the working directory,\n"
    "else the installed archive. Screenshots and the log are written to the working directory.\n"
    "\n"
    "Options (anywhere on the command line, any letter case):\n"
    "  windowed   start in a window instead of full screen\n"
    "  log        write log.txt\n"
    "\n"
    "Keys:\n"
    "  Esc        quit\n"
    "  F1         save the frame on the screen as a TGA screenshot\n"
    "  F2         switch between full screen and a window\n"
    "  F8         leave full screen and open the group's web site\n"
    "\n"
    "Environment:\n"
    "  ZV_DISPLAY_DEPTH     the desktop's pixel format as the show sees it: 32, 24, 16 (5-6-5),\n"
    "                       15 (5-5-5) or 8\n"
    "  ZV_FULLSCREEN_MODES  full-screen modes a mode change accepts, separated by commas: a depth\n"
    "                       (32, 24, 16, 15) or WIDTHxHEIGHTxDEPTH; empty: none (a window)\n"
    "  SDL_RENDER_VSYNC     0 presents frames without waiting for vsync\n"
    "  ZV_FRAME_RATE        set: report the frames presented per second on stderr\n";

static constexpr const char* licence_line =
    "Copyright (c) 2026 the zelvorant developers. Free software under the MIT licence.";

int main(int argc, char** argv)
{
    // Only these exact words; any other keeps its meaning as part of the show's command line.
    for (int i = 1; i < argc; ++i) {
        // The scan returns at the first match, so with both words given, whichever comes first
        // wins.
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\nzelvorant %s\n%s\n", engine_banner, ZV_VERSION, licence_line);
            return 0;
        }
    }
    // Arguments are joined with single spaces. has_option then searches this one text for
    // substrings, so an option word can also be found inside a longer argument.
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        joined += argv[i];
    }
    // engine_init upper-cases this text in place, so it needs a writable, null-terminated buffer.
    // The buffer lives in main's frame, which never unwinds before the process ends.
    std::vector<char> command_text(joined.begin(), joined.end());
    command_text.push_back('\0');
    constexpr int32_t show_normal = 1; // the show-window code a desktop launch gets
    // run_demo is [[noreturn]] and ends the process itself through end_process, so main needs no
    // return after it. The exit code is 0 when the music ends and 1 on a fatal error or quit_now.
    run_demo(command_text.data(), nullptr, show_normal);
}
