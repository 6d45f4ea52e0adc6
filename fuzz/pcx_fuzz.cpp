// Fuzz entry for the PCX decoder: any bytes as a whole PCX file.
#include <cstdint>
#include <cstdlib>

#include "gfx/pcx.h"

// Headers may claim up to 1 GiB of pixels; a smaller cap keeps each run quick without hiding
// any decoding path (the cap is the same check either way).
static constexpr int64_t fuzz_pixel_limit = int64_t(1) << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedPicture picture;
    if (decode_pcx(data, size, picture, fuzz_pixel_limit)) {
        // Touch the last pixel so a short block shows under the sanitizers.
        volatile Pixel last = picture.width && picture.height
                                  ? picture.pixels[size_t(picture.width) * picture.height - 1]
                                  : 0;
        (void)last;
        std::free(picture.pixels);
    }
    return 0;
}
