// The row converters from the 32-bit frame to the surface's pixel formats, and where a doubled
// frame goes in its surface.
#pragma once
#include <cstdint>

#include "gfx/frame.h"

// Bytes from one row of the locked surface to the next; set before the first row is converted.
// The doubled converters write their second row this far below the first.
extern int32_t lock_pitch;

// One source row to one surface row: `length` is the source row's length in bytes (4 per pixel).
using ConvertRow = void (*)(uint8_t* dst, const Pixel* src, uint32_t length);

// 16-bit values of a 0x00RRGGBB pixel: every channel keeps its top bits, no rounding.
uint16_t pack_555(uint32_t pixel);
uint16_t pack_565(uint32_t pixel);

// Each writes length / 4 pixels; the x2 forms write every pixel twice across and twice down.
// They use the kernels of simd_level.
void convert_row_32(uint8_t* dst, const Pixel* src, uint32_t length);  // a copy
void convert_row_24(uint8_t* dst, const Pixel* src, uint32_t length);  // blue, green, red
void convert_row_555(uint8_t* dst, const Pixel* src, uint32_t length);
void convert_row_565(uint8_t* dst, const Pixel* src, uint32_t length);
void convert_row_555x2(uint8_t* dst, const Pixel* src, uint32_t length);
void convert_row_565x2(uint8_t* dst, const Pixel* src, uint32_t length);

// The converter for a surface format (pixel_mode 32, 24, 16/15, 216/215 with rgb_layout 1 = 5-5-5
// or 2 = 5-6-5); null when that format gets no conversion.
ConvertRow choose_row_converter(int32_t pixel_mode, int32_t rgb_layout);

// Where a frame shown doubled goes in a surface of `surface_height` rows of `pitch` bytes: centred
// from top to bottom with black bands above and below when the surface is taller than twice the
// frame, cut to whole source rows and to the pitch otherwise. Offsets are in bytes from the
// surface's first byte; nothing reaches past pitch x surface_height.
struct DoubledPlacement {
    uint32_t top_band;      // bytes cleared from the first byte
    uint32_t bottom_start;  // first byte of the band below the picture
    uint32_t bottom_band;   // bytes cleared from there
    uint32_t first_row;     // byte where the picture's top row goes
    int32_t rows;           // source rows drawn, two surface rows each
    uint32_t row_length;    // source bytes per row handed to the converter
};
DoubledPlacement place_doubled(int32_t width, int32_t height, int32_t surface_height,
                               int32_t pitch);

// Clears the bands and draws `frame` (frame_width x frame_height) doubled with `convert` (a x2
// converter, or null for bands only) into the surface at `base` of lock_pitch x surface_height.
void draw_doubled(uint8_t* base, int32_t surface_height, const Pixel* frame, ConvertRow convert);
