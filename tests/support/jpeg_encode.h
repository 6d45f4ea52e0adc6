// Small JPEG files made in memory with the library's compressor, for tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// Compresses `width` x `height` pixels of `components` interleaved samples each (3: RGB,
// 1: grey, 4: CMYK) at `quality`. `keep_rgb` stores RGB as RGB, without the YCbCr transform
// and its rounding, so flat colours come back exact.
inline std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t>& samples, int width, int height,
                                        int components, int quality, bool keep_rgb = false)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (keep_rgb && components == 3)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data()) +
                       size_t(cinfo.next_scanline) * size_t(width) * size_t(components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> result(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

// A photo-like RGB picture: smooth gradients with some texture, the same on every call.
inline std::vector<uint8_t> make_photo_samples(int width, int height)
{
    std::vector<uint8_t> samples(size_t(width) * size_t(height) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 15) - 8;
            uint8_t* s = &samples[(size_t(y) * size_t(width) + size_t(x)) * 3];
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            s[0] = clamp(x * 255 / width + grain);
            s[1] = clamp(y * 255 / height + grain);
            s[2] = clamp(128 + (x - y) / 5 + grain);
        }
    }
    return samples;
}
