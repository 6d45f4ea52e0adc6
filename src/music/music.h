// The show's music: the sound library's start-up, the module, its position and the closing fade.
#pragma once
#include <cstdint>

extern bool music_ready;       // the sound library has been started
extern uint32_t music_handle;  // the module's handle, 0 until loaded
extern uint32_t music_order;   // order of the last position read, 0..65535
extern uint32_t music_row;     // row of the last position read, 0..65535

// Starts the sound library, on the default device or else without sound; fatal when neither.
void music_init();

// Loads the module held in the resource `name`; fatal when it is refused.
void music_load(const char* name);

// Starts output and plays the module from its start.
void music_start();

// Reads the playing position into music_order and music_row; returns the order. Once a
// started module has ended, the order reads 0xFFFF (past every order) and the row stays.
uint32_t music_poll();

// How long music_shutdown takes on an output that keeps time: the slow-down and the fade.
double music_closing_seconds();

// Slows the music down, fades it out and frees the sound library; safe in every state.
void music_shutdown();
