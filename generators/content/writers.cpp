// The PCX and JPEG writers and plain file output.
#include "content/writers.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

static void put16(std::vector<uint8_t>& out, size_t at, int v)
{
    out[at] = uint8_t(v & 255);
    out[at + 1] = uint8_t(v >> 8 & 255);
}

// Packs one plane line. Values of 192 and up always go out as a run of one: readers that
// count 192 as a run of zero and readers that count it as a literal both read them right.
// A pair below 192 stays two plain bytes, as long as its run form and closer to the pixels,
// which the archive's packer then matches better.
static void pack_plane(std::vector<uint8_t>& out, const uint8_t* line, int width)
{
    int x = 0;
    while (x < width) {
        uint8_t v = line[x];
        int n = 1;
        while (x + n < width && n < 63 && line[x + n] == v)
            ++n;
        if (n > 2 || v >= 192) {
            out.push_back(uint8_t(192 + n));
            out.push_back(v);
        } else {
            for (int k = 0; k < n; ++k)
                out.push_back(v);
        }
        x += n;
    }
}

std::vector<uint8_t> encode_pcx(const Image& image)
{
    std::vector<uint8_t> out(128, 0);
    out[0] = 10; // ZSoft
    out[1] = 5;  // version 3.0 and later: 24-bit allowed
    out[2] = 1;  // run-length
    out[3] = 8;  // bits per pixel per plane
    put16(out, 4, 0);
    put16(out, 6, 0);
    put16(out, 8, image.width - 1);
    put16(out, 10, image.height - 1);
    put16(out, 12, 72);
    put16(out, 14, 72);
    out[65] = 3;                 // planes
    put16(out, 66, image.width); // bytes per plane line (even, as the format wants, for 640)
    put16(out, 68, 1);           // colour
    std::vector<uint8_t> plane(size_t(image.width));
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = &image.pixels[size_t(y) * image.width];
        for (int shift = 16; shift >= 0; shift -= 8) {
            for (int x = 0; x < image.width; ++x)
                plane[x] = uint8_t(row[x] >> shift & 255);
            pack_plane(out, plane.data(), image.width);
        }
    }
    return out;
}

std::vector<uint8_t> encode_jpeg(const Image& image, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The default error exit ends the process with the library's message; for a generator fed
    // only its own pictures that is the right reaction to a library failure.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Tables fitted to this picture: the same pixels in fewer bytes.
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> line(size_t(image.width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* row = &image.pixels[size_t(cinfo.next_scanline) * image.width];
        for (int x = 0; x < image.width; ++x) {
            line[3 * x] = uint8_t(row[x] >> 16 & 255);
            line[3 * x + 1] = uint8_t(row[x] >> 8 & 255);
            line[3 * x + 2] = uint8_t(row[x] & 255);
        }
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
