// The JPEG picture loader, built on the IJG library interface.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/frame.h"
#include "res/resource.h"

// Decodes the JPEG file that `file` holds, reading it through read_resource; the file stays
// open. Library messages go to the standard error stream. False, with `picture.problem` set,
// when the library gave up before the picture existed, the colours are CMYK (refused: the file
// carries no reliable way to turn them into screen colours), or the size is beyond
// `pixel_limit` pixels or a side beyond picture_side_limit. A library error after that returns
// the picture, its undecoded lines black; greyscale pictures come out grey.
bool decode_jpeg_file(MemFile& file, DecodedPicture& picture,
                      int64_t pixel_limit = picture_pixel_limit);

// The same from `size` bytes in memory, which are only read.
bool decode_jpeg(const uint8_t* bytes, size_t size, DecodedPicture& picture,
                 int64_t pixel_limit = picture_pixel_limit);

// Decodes the JPEG picture held in the resource `name`; sets picture_width and picture_height.
// Null when decoding failed before the picture was allocated; the reason is then on the
// standard error stream.
Pixel* load_jpeg(const char* name);
