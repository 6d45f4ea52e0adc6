// The PCX picture loader: 24-bit pictures, three colour planes per line, run-length packed.
#include "gfx/pcx.h"

#include <cstdlib>
#include <cstring>

#include "platform/fatal_error.h"
#include "res/resource.h"

static constexpr size_t pcx_header_size = 128;
// 192 is still a literal; only bytes above it start a run.
static constexpr uint8_t pcx_literal_max = 192;
static constexpr uint8_t pcx_run_count_mask = 63;
static constexpr size_t pcx_xmin = 4, pcx_ymin = 6, pcx_xmax = 8, pcx_ymax = 10;

static int32_t read_pcx_s16(const uint8_t* bytes, size_t offset)
{
    return int16_t(uint16_t(bytes[offset] | bytes[offset + 1] << 8));
}

// Unpacks one line of `length` bytes from the packed data at `in`, moving `in` past what it
// used. Returns the bytes produced: fewer than `length` only when the data ran out.
static size_t unpack_pcx_line(const uint8_t*& in, const uint8_t* end, uint8_t* line,
                              size_t length)
{
    size_t p = 0;
    while (p < length) {
        if (in == end)
            return p;
        const uint8_t b = *in++;
        if (b <= pcx_literal_max) {
            line[p++] = b;
            continue;
        }
        if (in == end)
            return p; // a run without its value byte: the data ends here
        const uint8_t value = *in++;
        size_t count = b & pcx_run_count_mask;
        // Runs never carry into the next line; the planes of one line are one stream, though,
        // so a run may well cross from red into green or from green into blue.
        if (count > length - p)
            count = length - p;
        std::memset(line + p, value, count);
        p += count;
    }
    return p;
}

// The line holds the red plane, then the green, then the blue, each `width` bytes.
static void convert_pcx_line(const uint8_t* line, int32_t width, Pixel* row)
{
    const uint8_t* red = line;
    const uint8_t* green = line + width;
    const uint8_t* blue = line + 2 * size_t(width);
    for (int32_t x = 0; x < width; ++x)
        row[x] = Pixel(red[x]) << 16 | Pixel(green[x]) << 8 | Pixel(blue[x]);
}

bool decode_pcx(const uint8_t* bytes, size_t size, DecodedPicture& picture, int64_t pixel_limit)
{
    picture = {nullptr, 0, 0, nullptr};
    if (!bytes || size < pcx_header_size) {
        picture.problem = "the file is shorter than the 128-byte PCX header";
        return false;
    }
    // Only the differences count: the origin itself has no effect. Sixteen-bit corners cannot
    // overflow 32 bits here.
    const int32_t width = read_pcx_s16(bytes, pcx_xmax) - read_pcx_s16(bytes, pcx_xmin) + 1;
    const int32_t height = read_pcx_s16(bytes, pcx_ymax) - read_pcx_s16(bytes, pcx_ymin) + 1;
    picture.width = width;
    picture.height = height;
    if (width < 0 || height < 0) {
        picture.problem = "the PCX header gives a negative size";
        return false;
    }
    if (width > picture_side_limit || height > picture_side_limit ||
        int64_t(width) * height > pixel_limit) {
        picture.problem = "the PCX header gives a size too large to hold";
        return false;
    }

    const size_t pixel_count = size_t(width) * size_t(height);
    const size_t line_length = 3 * size_t(width);
    // Cleared, so that lines the packed data never reaches come out black. One element at
    // least, so that an empty picture is still a picture and not "no memory".
    Pixel* pixels = static_cast<Pixel*>(std::calloc(pixel_count ? pixel_count : 1, sizeof(Pixel)));
    uint8_t* line = static_cast<uint8_t*>(std::malloc(line_length ? line_length : 1));
    if (!pixels || !line) {
        std::free(pixels);
        std::free(line);
        picture.problem = "there is not enough memory for the picture";
        return false;
    }

    const uint8_t* in = bytes + pcx_header_size;
    const uint8_t* const end = bytes + size;
    for (int32_t y = 0; y < height; ++y) {
        Pixel* row = pixels + size_t(y) * size_t(width);
        const size_t produced = unpack_pcx_line(in, end, line, line_length);
        if (produced < line_length) {
            // The data ended inside this line: what it never reached is black, like every line
            // below (the line buffer still holds the line above, so clear it).
            std::memset(line + produced, 0, line_length - produced);
            convert_pcx_line(line, width, row);
            break;
        }
        convert_pcx_line(line, width, row);
    }
    std::free(line);
    picture.pixels = pixels;
    return true;
}

Pixel* load_pcx(const char* name)
{
    MemFile file = open_resource(name);
    // The resource already holds the whole file in memory; decode straight from it.
    DecodedPicture picture;
    const bool decoded = decode_pcx(file.data, file.size, picture);
    const uint32_t file_size = file.size;
    close_resource(file);
    if (!decoded) {
        if (file_size < pcx_header_size)
            fatal_error("cannot decode picture [%s]: %s (%u bytes)", name, picture.problem,
                        file_size);
        fatal_error("cannot decode picture [%s]: %s (%d x %d)", name, picture.problem,
                    picture.width, picture.height);
    }
    picture_width = picture.width;
    picture_height = picture.height;
    return picture.pixels;
}
