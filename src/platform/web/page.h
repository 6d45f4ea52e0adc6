// The web page around the show, as the platform's stand-ins in a browser meet it.
#pragma once
#include <cstdint>

// A frame has been drawn on the page's canvas: hands control to the browser until it has shown
// it and its next frame is due, then comes back. The show's loop never returns, so this is where
// the page breathes: the canvas is composited, input arrives, and the show's own time per frame
// (from coming back until the next call) is measured for the page.
void page_frame_shown();

// Tells the page that the show ended with `code`; the page says so and offers to play again.
void page_show_ended(int code);

// Puts the show's error message on the page in place of the canvas.
void page_show_error(const char* text);

// Never returns: the show is over and the page has the control for good.
[[noreturn]] void page_halt();
