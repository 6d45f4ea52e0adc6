// The error box over SDL's message box, which needs no initialised video subsystem.
#include "platform/system.h"

#include <SDL.h>

void show_error_box(const char* caption, const char* text)
{
    // Without a display SDL fails at once; the text is on stderr already.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
