// Fuzz entry for the JPEG loader's path from memory: the memory-file source, the error exit
// back into the loader, and the conversion of lines into pixels.
#include <cstdint>
#include <cstdlib>

#include "gfx/jpeg.h"

// Headers may claim pictures of 65500 x 65500; a smaller cap keeps each run quick.
static constexpr int64_t fuzz_pixel_limit = int64_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedPicture picture;
    if (decode_jpeg(data, size, picture, fuzz_pixel_limit)) {
        volatile Pixel last = picture.width && picture.height
                                  ? picture.pixels[size_t(picture.width) * picture.height - 1]
                                  : 0;
        (void)last;
        std::free(picture.pixels);
    }
    return 0;
}
