// Presenting frames on the display: lock, convert, unlock, show.
#pragma once
#include <cstdint>

#include "gfx/frame.h"

extern const Pixel* presented_frame; // the frame last handed to present_frame, for screenshots

// The surface frames are drawn into, while locked.
struct LockedSurface {
    uint8_t* base;   // its first byte
    int32_t pitch;   // bytes from one row to the next
    int32_t height;  // rows
};

// Shows `frame` (frame_width x frame_height pixels), then reads the music position and handles
// the window's messages; a quit request ends the process here.
void present_frame(const Pixel* frame);

// Locks the surface of this display, converts `frame` into its format, unlocks and shows it. A
// surface that cannot be locked skips the frame: nothing drawn, unlocked or shown.
void convert_frame(const Pixel* frame);

// Restores lost surfaces, then locks the one drawn into (the off-screen surface when blitting,
// the back buffer when flipping); false when it is missing or will not lock.
bool lock_surface(LockedSurface& locked);

// Unlocks the surface lock_surface chose.
void unlock_surface();

// Blits the off-screen surface onto the screen or the window, or flips the full-screen chain.
void show_surface();
