// Operating-system services in a browser: a pause hands control to the page for its length, the
// error box is the page's own message, and the end of the process is the end of the show on the
// page, which stays open and can start it again.
#include "platform/system.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdio>

#include "platform/web/page.h"

void sleep_ms(uint32_t milliseconds)
{
    emscripten_sleep(milliseconds);
}

void show_error_box(const char*, const char* text)
{
    page_show_error(text);
}

void end_process(int code)
{
    std::fflush(nullptr);
    // What a process's end does for SDL on a desktop: no more key handlers on the page, the
    // audio device closed.
    SDL_Quit();
    page_show_ended(code);
    page_halt();
}
