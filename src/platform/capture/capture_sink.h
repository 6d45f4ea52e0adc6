// Where the capture's stand-ins of the platform hand what the show presents: the capture
// program (tools/zvcapture) defines this, turning each picture into a video frame.
#pragma once
#include <cstdint>

// Every picture handed on has the show's frame size.
constexpr int32_t capture_picture_width = 640;
constexpr int32_t capture_picture_height = 480;

// A picture reaches the screen (`pitch` bytes a row, capture_picture_width x
// capture_picture_height pixels 0x00RRGGBB): the next video frame, after which the clock stands
// at the start of the frame after it.
void capture_present(const uint8_t* pixels, int32_t pitch);
