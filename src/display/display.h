// The show's display: window, modes and surfaces, and the switch between full screen and window.
#pragma once
#include <cstdint>

#include "platform/ddraw.h"
#include "platform/window.h"

// How a frame reaches the screen: drawn into back_buffer and flipped, or drawn into
// offscreen_surface and blitted onto primary_surface.
enum class PresentMode { flip, blit };

// pixel_mode values beyond the plain bit counts 32, 24, 16 and 15: 16-bit surfaces of twice the
// frame's width and height, the frame shown doubled.
constexpr int32_t pixel_mode_doubled_16 = 216;
constexpr int32_t pixel_mode_doubled_15 = 215;

// rgb_layout values: the 16-bit layout of the surface.
constexpr int32_t rgb_layout_none = 0;
constexpr int32_t rgb_layout_555 = 1; // masks 0x7C00, 0x03E0, 0x001F
constexpr int32_t rgb_layout_565 = 2; // masks 0xF800, 0x07E0, 0x001F

extern DDraw* ddraw_object;
extern DDSurface* primary_surface;
extern DDSurface* back_buffer;       // full screen only
extern DDSurface* offscreen_surface; // frame-sized (doubled modes: twice), the display's format
extern DDClipper* clipper;           // in a window only
extern PresentMode present_mode;
extern int32_t pixel_mode;           // the format frames are converted to; 0 while switching
extern int32_t rgb_layout;
extern DDRect fullscreen_rect;       // {0, 0, surface width, surface height}: full-screen blits
extern WindowRect saved_window_rect; // the window's place, given back when it goes windowed

// Creates the window and the display, allocates and clears the frame buffer of width x height
// and presents it once; false when this kind of display (full screen or window) cannot be had,
// with whatever the attempt made released again (the window stays for the next attempt).
bool display_open(int32_t width, int32_t height);

// Releases the surfaces and the DirectDraw object and frees the frame buffer; safe in every
// state.
void display_close();

// Rebuilds the display in the kind `fullscreen` now names, keeping the window, the frame size and
// the frame buffer. False when that kind cannot be had: the display then goes back to the kind it
// had, with `fullscreen` set back; when neither can be had the show ends with a fatal error.
bool display_toggle();

// Makes the DirectDraw object and sets its cooperative level for the current kind; false when
// either fails.
bool ddraw_create();

// Sets up the surfaces by the fallback chain: 32, 24, 16 bits at width x height, then 16 and 15
// bits at twice the size; false when none works.
bool choose_mode(int32_t width, int32_t height, bool windowed);

// One attempt at the surfaces for width x height at `depth`; on failure whatever it made is
// released again.
bool create_surfaces(int32_t width, int32_t height, int32_t depth);

// Releases the surfaces, the clipper and the DirectDraw object, each once, and clears them.
void release_surfaces();
