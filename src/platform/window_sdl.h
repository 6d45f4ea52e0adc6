// Between the SDL stand-ins of the window manager and DirectDraw: the SDL window behind a handle.
#pragma once
#include <SDL.h>

#include "platform/window.h"

struct PlatformWindow {
    SDL_Window* sdl;
    SDL_Renderer* renderer; // made on first use
    WindowProc proc;
    WindowRect rect;        // the client area on the screen, as placed or as the user moved it
    bool covering;          // covers the desktop for an exclusive display mode
    bool destroyed;
};

// The window's renderer, with vsync where the driver has it; null when none can be made.
SDL_Renderer* window_renderer(WindowHandle window);

// Covers the desktop for an exclusive display mode, or gives the window its place back.
void window_cover_desktop(WindowHandle window, bool cover);
