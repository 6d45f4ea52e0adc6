// The page side of the stand-ins: each call goes to a hook of the page (web/page.js), which it
// finds on the module object; a page without the hook simply does without.
#include "platform/web/page.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdlib>

#include "platform/sound_driver.h"

// Asyncify suspends the show's whole stack here and resumes it from the browser's frame
// callback; requestAnimationFrame paces the show to the display, as vsync does on the desktop.
// A hidden page gets no animation frames, so a timer stands in (the music goes on either way).
EM_JS(void, page_wait_frame, (), {
    Asyncify.handleSleep(function(wakeUp) {
        var page = Module["page"];
        if (page && page.frameShown)
            page.frameShown();
        var done = false;
        var resume = function() {
            if (done)
                return;
            done = true;
            if (page && page.frameResumed)
                page.frameResumed();
            wakeUp();
        };
        requestAnimationFrame(resume);
        setTimeout(resume, 250);
    });
});

EM_JS(void, page_wait_forever, (), {
    Asyncify.handleSleep(function(wakeUp) {});
});

EM_JS(void, page_call_ended, (int code), {
    var page = Module["page"];
    if (page && page.showEnded)
        page.showEnded(code);
});

EM_JS(void, page_call_error, (const char* text), {
    var page = Module["page"];
    if (page && page.showError)
        page.showError(UTF8ToString(text));
});

void page_frame_shown()
{
    page_wait_frame();
}

void page_show_ended(int code)
{
    page_call_ended(code);
}

void page_show_error(const char* text)
{
    page_call_error(text);
}

void page_halt()
{
    page_wait_forever();
    std::abort(); // not reached: nothing wakes the show again
}

// The position the show last read from the music (order in bits 0..15, row in 16..31), for the
// page's tests of the sound in a browser.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t page_music_position()
{
    return sound_position_read();
}

// The page found that the browser will not start its sound (no output device, or a browser that
// refuses): the show's sound output then fails to open, as on a machine without a sound card, and
// the show plays silently on its own clock. Called before the show starts.
extern "C" EMSCRIPTEN_KEEPALIVE void page_sound_off()
{
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}
