// The 32-bit pixel, pictures, the working frame and the brightness fade table.
#pragma once
#include <cstdint>

// 0x00RRGGBB; in memory blue, green, red and a fourth byte the fade never changes.
using Pixel = uint32_t;

extern int32_t frame_width;   // 0 until the display opens
extern int32_t frame_height;
extern uint32_t frame_pixels; // frame_width x frame_height
extern Pixel* frame_buffer;   // the working frame, null until the display opens
extern uint8_t* fade_table;   // 256 rows (levels) of 256 component values

constexpr int fade_levels = 256;

// Allocates and fills the fade table. Called once by engine_init.
void build_fade_table();

// A block of `count` uncleared pixels from the heap; ends the program when there is no memory.
Pixel* alloc_pixels(int32_t count);

// Stores `value` into the first frame_pixels pixels at `pixels`.
void fill_frame(Pixel* pixels, uint32_t value);

// Maps the colour bytes of the first frame_pixels pixels through fade table row `level`
// (0..255), in place; the fourth byte is kept.
void apply_fade(Pixel* pixels, int32_t level);

// The size of the picture that load_pcx or load_jpeg returned last: pictures carry no header,
// and the show refuses any that is not the size it copies.
extern int32_t picture_width;
extern int32_t picture_height;

// What a picture decoder produced from bytes in memory. On refusal `pixels` is null and
// `problem` says why, in words fit for a message next to the file name.
struct DecodedPicture {
    Pixel* pixels;       // width x height pixels from the heap, top row first; the caller owns it
    int32_t width;
    int32_t height;
    const char* problem; // null when decoding succeeded
};

// The largest side a decoder accepts: a header may claim far more than memory holds, and
// 16384 x 16384 pixels (1 GiB) is already beyond any sensible picture of this show.
constexpr int32_t picture_side_limit = 16384;
constexpr int64_t picture_pixel_limit = int64_t(picture_side_limit) * picture_side_limit;
