// What the demo script's test doubles are given and what they record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/frame.h"

struct ScriptedPosition {
    uint32_t order;
    uint32_t row;
};

struct PresentedFrame {
    uint32_t order; // the position the frame was composed for
    uint32_t row;
    std::vector<Pixel> pixels;
};

extern std::vector<ScriptedPosition> scripted_positions; // music_poll takes them in turn
extern std::vector<PresentedFrame> presented_frames;     // a copy of every presented frame
extern std::vector<std::string> double_calls;            // the neighbours' calls, in order
extern int display_open_failures;                        // display_open fails this many times
extern int32_t double_picture_width;                     // the size the loaders report
extern int32_t double_picture_height;

// The colour each loader double paints its picture: distinct per file, red != blue.
Pixel picture_colour(const std::string& name);

// Forgets everything scripted and recorded.
void reset_doubles();
