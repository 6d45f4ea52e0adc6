// The JPEG picture loader: the library's data source over a memory file, an error exit that
// returns into the loader, and the library's RGB lines turned into pixels.
#include "gfx/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/jpeg_source.h"

#include <jerror.h>

// The library's error manager, followed by where loader_error_exit jumps back to. The
// library's error pointer points at `pub`, so the jump point is reachable from the object.
struct LoaderErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

static MemFileSource* memfile_source(j_decompress_ptr cinfo)
{
    return reinterpret_cast<MemFileSource*>(cinfo->src);
}

static void memfile_init_source(j_decompress_ptr cinfo)
{
    memfile_source(cinfo)->first_fill = 1;
}

static boolean memfile_fill_input_buffer(j_decompress_ptr cinfo)
{
    MemFileSource* source = memfile_source(cinfo);
    uint32_t count = read_resource(*source->file, source->buffer, memfile_buffer_size);
    if (count == 0) {
        if (source->first_fill)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // Hand over an end-of-image marker, every time we are asked again: the library then
        // always sees its data end in a well-formed way and finishes the picture it has.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->first_fill = 0;
    return TRUE; // this source never suspends
}

// The library only skips marker segments, whose length is 16 bits, so the loop is short even
// when the data has ended and each fill brings two bytes.
static void memfile_skip_input_data(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    MemFileSource* source = memfile_source(cinfo);
    while (size_t(count) > source->pub.bytes_in_buffer) {
        count -= long(source->pub.bytes_in_buffer);
        memfile_fill_input_buffer(cinfo);
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= size_t(count);
}

static void memfile_term_source(j_decompress_ptr) {}

void install_memfile_source(j_decompress_ptr cinfo, MemFile* file)
{
    if (!cinfo->src) {
        void* record = (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_PERMANENT, sizeof(MemFileSource));
        MemFileSource* source = static_cast<MemFileSource*>(record);
        cinfo->src = &source->pub;
        source->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, memfile_buffer_size));
    }
    MemFileSource* source = memfile_source(cinfo);
    source->pub.init_source = memfile_init_source;
    source->pub.fill_input_buffer = memfile_fill_input_buffer;
    source->pub.skip_input_data = memfile_skip_input_data;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = memfile_term_source;
    source->file = file;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr; // the first read forces a fill
}

// Says what went wrong on the standard error stream, as the library would, then abandons the
// library call for the loader's recovery point.
[[noreturn]] static void loader_error_exit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<LoaderErrorManager*>(cinfo->err)->recovery, 1);
}

// Asks for blue, green, red and a filler byte per pixel, which is a Pixel in memory, whatever
// the file holds; grey comes out grey. False for colours the library cannot turn into RGB
// (CMYK, YCCK, unknown component counts).
static bool request_pixel_output(jpeg_decompress_struct& cinfo)
{
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_EXT_BGRX;
        return true;
    default:
        return false;
    }
}

// Lines asked of the library per call; a band of 16 covers its largest sampling factors, and
// a band saves the library a copy of each line through a buffer of its own.
static constexpr int jpeg_band_lines = 16;

// The library fills the fourth byte with 255; pictures carry 0 there.
static void clear_fourth_bytes(Pixel* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        pixels[i] &= 0x00FFFFFFu;
}

// Refuses with `problem` after the library object exists; the object goes with it.
static bool refuse_jpeg(jpeg_decompress_struct& cinfo, DecodedPicture& picture,
                        const char* problem)
{
    jpeg_destroy_decompress(&cinfo);
    picture.problem = problem;
    return false;
}

// Sets the jump point, so it keeps no locals with destructors; what changes after setjmp and
// is read after the jump is volatile or lives in memory the library also writes.
bool decode_jpeg_file(MemFile& file, DecodedPicture& picture, int64_t pixel_limit)
{
    picture = {nullptr, 0, 0, nullptr};
    jpeg_decompress_struct cinfo{};
    LoaderErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = loader_error_exit;
    Pixel* volatile pixels = nullptr;

    if (setjmp(errors.recovery)) {
        // The library gave up; its message is on the standard error stream already.
        if (!pixels) {
            jpeg_destroy_decompress(&cinfo);
            picture.problem = "the JPEG library could not decode it";
            return false;
        }
        // Lines from the band that failed onward are black, not half-written.
        const size_t done = size_t(cinfo.output_scanline) * cinfo.output_width;
        std::memset(pixels + done, 0,
                    (size_t(cinfo.output_width) * cinfo.output_height - done) * sizeof(Pixel));
        jpeg_destroy_decompress(&cinfo);
        picture.pixels = pixels;
        return true;
    }

    jpeg_create_decompress(&cinfo);
    install_memfile_source(&cinfo, &file);
    jpeg_read_header(&cinfo, TRUE);
    if (!request_pixel_output(cinfo))
        return refuse_jpeg(cinfo, picture, "CMYK and other non-RGB JPEG colours are not supported");
    if (cinfo.image_width > JDIMENSION(picture_side_limit) ||
        cinfo.image_height > JDIMENSION(picture_side_limit) ||
        int64_t(cinfo.image_width) * cinfo.image_height > pixel_limit) {
        picture.width = int32_t(cinfo.image_width);
        picture.height = int32_t(cinfo.image_height);
        return refuse_jpeg(cinfo, picture, "the JPEG picture is too large to hold");
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4)
        return refuse_jpeg(cinfo, picture, "the JPEG library gave no RGB lines for it");

    const JDIMENSION width = cinfo.output_width;
    picture.width = int32_t(width);
    picture.height = int32_t(cinfo.output_height);
    pixels = static_cast<Pixel*>(std::malloc(size_t(width) * cinfo.output_height * sizeof(Pixel)));
    if (!pixels)
        return refuse_jpeg(cinfo, picture, "there is not enough memory for the picture");
    // The library writes the lines straight into the picture, a band at a time.
    JSAMPROW band[jpeg_band_lines];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION left = cinfo.output_height - first;
        const JDIMENSION wanted = left < JDIMENSION(jpeg_band_lines) ? left : jpeg_band_lines;
        for (JDIMENSION i = 0; i < wanted; ++i)
            band[i] = reinterpret_cast<JSAMPROW>(pixels + (size_t(first) + i) * width);
        const JDIMENSION count = jpeg_read_scanlines(&cinfo, band, wanted);
        if (count == 0)
            break; // only a suspending source reads nothing, and ours never suspends
        clear_fourth_bytes(pixels + size_t(first) * width, size_t(count) * width);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    picture.pixels = pixels;
    return true;
}

bool decode_jpeg(const uint8_t* bytes, size_t size, DecodedPicture& picture, int64_t pixel_limit)
{
    if (size > UINT32_MAX) {
        picture = {nullptr, 0, 0, "the JPEG file is larger than 4 GiB"};
        return false;
    }
    // Only read through it, so the bytes stay the caller's; it is never closed here. No bytes
    // at all still get an address: copying zero bytes from null is undefined.
    static const uint8_t no_bytes[1] = {0};
    MemFile file{const_cast<uint8_t*>(bytes ? bytes : no_bytes), uint32_t(bytes ? size : 0), 0, 1};
    return decode_jpeg_file(file, picture, pixel_limit);
}

Pixel* load_jpeg(const char* name)
{
    MemFile file = open_resource(name);
    DecodedPicture picture;
    decode_jpeg_file(file, picture);
    close_resource(file);
    if (!picture.pixels) {
        std::fprintf(stderr, "picture [%s]: %s\n", name, picture.problem);
        return nullptr;
    }
    picture_width = picture.width;
    picture_height = picture.height;
    return picture.pixels;
}
