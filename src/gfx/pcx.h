// The PCX picture loader: 24-bit pictures, three colour planes per line, run-length packed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/frame.h"

// Decodes a whole PCX file held in memory. False, with `picture.problem` set, when the file is
// shorter than its header or its header gives a negative size or one beyond `pixel_limit`
// pixels (or a side beyond picture_side_limit). Packed data that ends early is not an error:
// the part of the picture it never reached is black. Bytes after the last line are ignored.
bool decode_pcx(const uint8_t* bytes, size_t size, DecodedPicture& picture,
                int64_t pixel_limit = picture_pixel_limit);

// Decodes the PCX picture held in the resource `name`; sets picture_width and picture_height.
// Fatal, naming the file, when it cannot be decoded; so it always returns a picture.
Pixel* load_pcx(const char* name);
