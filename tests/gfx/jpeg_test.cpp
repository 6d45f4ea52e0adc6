// The JPEG loader: its memory-file source, its error exit, and the pixels it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/jpeg.h"
#include "gfx/jpeg_source.h"
#include "support/jpeg_encode.h"
#include "support/temp_dir.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// An empty part is found at position 0, so a case with an empty library message passes whatever
// was printed.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Top left red, top right blue, bottom left green, bottom right white, each 16 x 16: a flip,
// a mirror or a swap of red and blue puts another colour where it is looked for.
std::vector<uint8_t> quadrant_samples()
{
    // Three bytes per pixel, red, green, blue, row by row from the top.
    std::vector<uint8_t> samples(32 * 32 * 3);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint32_t colour = y < 16 ? (x < 16 ? 0xFF0000 : 0x0000FF)
                                           : (x < 16 ? 0x00FF00 : 0xFFFFFF);
            uint8_t* s = &samples[size_t(y * 32 + x) * 3];
            s[0] = uint8_t(colour >> 16);
            s[1] = uint8_t(colour >> 8);
            s[2] = uint8_t(colour);
        }
    }
    return samples;
}

// The sample is repeated once per pixel, so its length sets the channel count: 1 for grey, 3 for
// RGB, 4 for CMYK.
std::vector<uint8_t> flat_samples(int width, int height, std::vector<uint8_t> sample)
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < width * height; ++i)
        samples.insert(samples.end(), sample.begin(), sample.end());
    return samples;
}

// JPEG is lossy, so colours are compared within a tolerance rather than exactly.
bool near(uint8_t a, uint8_t b, int tolerance)
{
    return std::abs(int(a) - int(b)) <= tolerance;
}

TEST(DecodeJpeg, GivesTheFirstPixelsColourInPixelByteOrder)
{
    // Quality 100 on a flat 8 x 8 colour brings the samples back exactly.
    const std::vector<uint8_t> file =
        encode_jpeg(flat_samples(8, 8, {10, 20, 30}), 8, 8, 3, 100, true);
    DecodedPicture picture;
    ASSERT_TRUE(decode_jpeg(file.data(), file.size(), picture));
    ASSERT_EQ(picture.width, 8);
    ASSERT_EQ(picture.height, 8);
    // In memory the pixel reads blue, green, red, zero, while as a value it is 0x0A141E; both hold
    // together only on a little-endian machine.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.pixels);
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{30, 20, 10, 0}));
    EXPECT_EQ(picture.pixels[63], 0x0A141Eu);
    std::free(picture.pixels);
}

TEST(DecodeJpeg, KeepsTopLeftAndColoursWhereTheyWere)
{
    const std::vector<uint8_t> file = encode_jpeg(quadrant_samples(), 32, 32, 3, 95);
    DecodedPicture picture;
    ASSERT_TRUE(decode_jpeg(file.data(), file.size(), picture));
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 32);
    struct Case {
        const char* name;
        int x, y;
        uint8_t red, green, blue;
    };
    // Each point lies 4 pixels inside its quadrant, away from the edges where compression blurs
    // colours into each other.
    const Case cases[] = {
        {"top left red", 4, 4, 255, 0, 0},
        {"top right blue", 27, 4, 0, 0, 255},
        {"bottom left green", 4, 27, 0, 255, 0},
        {"bottom right white", 27, 27, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixel p = picture.pixels[c.y * 32 + c.x];
        EXPECT_TRUE(near(uint8_t(p >> 16), c.red, 8)) << std::hex << p;
        EXPECT_TRUE(near(uint8_t(p >> 8), c.green, 8)) << std::hex << p;
        EXPECT_TRUE(near(uint8_t(p), c.blue, 8)) << std::hex << p;
        // The fourth byte of every decoded pixel is zero.
        EXPECT_EQ(p >> 24, 0u);
    }
    std::free(picture.pixels);
}

TEST(DecodeJpeg, TurnsGreyIntoGreyPixels)
{
    // Grey 77 is 0x4D, so each pixel has 0x4D in all three colour bytes.
    const std::vector<uint8_t> file = encode_jpeg(flat_samples(9, 5, {77}), 9, 5, 1, 100);
    DecodedPicture picture;
    ASSERT_TRUE(decode_jpeg(file.data(), file.size(), picture));
    ASSERT_EQ(picture.width, 9);
    ASSERT_EQ(picture.height, 5);
    EXPECT_EQ(std::vector<Pixel>(picture.pixels, picture.pixels + 45),
              std::vector<Pixel>(45, 0x4D4D4D));
    std::free(picture.pixels);
}

TEST(DecodeJpeg, RefusesWhatItCannotShow)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int64_t pixel_limit;
        const char* problem;
        const char* library_message; // on the standard error stream
    };
    const std::vector<uint8_t> good = encode_jpeg(quadrant_samples(), 32, 32, 3, 90);
    // Every case must fail, leave pixels null, set a problem text containing the given words and,
    // where one is given, make the library print its own message.
    const Case cases[] = {
        {"no bytes", {}, picture_pixel_limit, "could not decode", "Empty input file"},
        {"not a JPEG", {'P', 'K', 3, 4, 0, 0}, picture_pixel_limit, "could not decode",
         "Not a JPEG file"},
        {"cut off before the picture begins", std::vector<uint8_t>(good.begin(), good.begin() + 20),
         picture_pixel_limit, "could not decode", "Premature end of JPEG file"},
        {"CMYK", encode_jpeg(flat_samples(8, 8, {0, 50, 100, 20}), 8, 8, 4, 90),
         picture_pixel_limit, "CMYK", ""},
        {"beyond the pixel limit", good, 32 * 32 - 1, "too large", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture picture;
        // The library writes its warnings and errors to the standard error stream, so they are
        // captured for checking.
        CaptureStderr();
        const bool decoded = decode_jpeg(c.file.data(), c.file.size(), picture, c.pixel_limit);
        const std::string messages = GetCapturedStderr();
        EXPECT_FALSE(decoded);
        // A failed decode leaves no block to free.
        EXPECT_EQ(picture.pixels, nullptr);
        ASSERT_NE(picture.problem, nullptr);
        EXPECT_TRUE(contains(picture.problem, c.problem)) << picture.problem;
        EXPECT_TRUE(contains(messages, c.library_message)) << messages;
    }
}

TEST(DecodeJpeg, FinishesAPictureWhoseDataIsCutOff)
{
    const std::vector<uint8_t> whole =
        encode_jpeg(make_photo_samples(64, 64), 64, 64, 3, 90);
    // Two thirds of the file keeps the headers but loses part of the coded data. Past the end, the
    // memory source keeps supplying end-of-image markers (see MemFileSourceTest), so the library
    // warns and finishes the picture instead of failing.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
    DecodedPicture picture;
    CaptureStderr();
    const bool decoded = decode_jpeg(cut.data(), cut.size(), picture);
    const std::string messages = GetCapturedStderr();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 64);
    EXPECT_TRUE(contains(messages, "Premature end of JPEG file")) << messages;
    std::free(picture.pixels);
}

// A second frame header where the end of the picture should be: the library errors out in
// its last step, after every line was decoded, and the picture comes back all the same.
TEST(DecodeJpeg, ReturnsThePictureWhenTheLibraryFailsAfterIt)
{
    std::vector<uint8_t> file = encode_jpeg(quadrant_samples(), 32, 32, 3, 90);
    // The file must end in a two-byte marker beginning with 0xFF, so that dropping two bytes
    // removes exactly that marker.
    ASSERT_EQ(file[file.size() - 2], 0xFF);
    file.pop_back(); // drop the end-of-image marker
    file.pop_back();
    // A baseline frame header segment of length 11: precision 8, height 32, width 32, one
    // component with id 1, sampling 0x11 and table 0.
    const uint8_t second_frame[] = {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 32, 0, 32, 1, 1, 0x11, 0};
    file.insert(file.end(), std::begin(second_frame), std::end(second_frame));
    DecodedPicture picture;
    CaptureStderr();
    const bool decoded = decode_jpeg(file.data(), file.size(), picture);
    const std::string messages = GetCapturedStderr();
    ASSERT_TRUE(decoded) << messages;
    EXPECT_TRUE(contains(messages, "two SOF markers")) << messages;
    EXPECT_EQ(picture.width, 32);
    // Pixel (4, 4) is still red, so the lines decoded before the failure are kept.
    EXPECT_TRUE(near(uint8_t(picture.pixels[4 * 32 + 4] >> 16), 255, 8));
    EXPECT_EQ(picture.pixels[32 * 32 - 1] >> 24, 0u);
    std::free(picture.pixels);
}

// A decompress object with the standard error manager gets the memory source installed;
// init_source is called by hand, as the library would call it at the start of reading.
class MemFileSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + i / 256);
        file = MemFile{bytes.data(), uint32_t(bytes.size()), 0, 1};
        install_memfile_source(&cinfo, &file);
        // Reads cinfo.src as the MemFileSource that install_memfile_source put there, to reach its
        // first_fill field.
        source = reinterpret_cast<MemFileSource*>(cinfo.src);
        cinfo.src->init_source(&cinfo);
    }
    void TearDown() override { jpeg_destroy_decompress(&cinfo); }
    // The source must never answer FALSE, which the library would take to mean the input is
    // suspended.
    void fill() { ASSERT_TRUE(cinfo.src->fill_input_buffer(&cinfo)); }

    // 8292 bytes: two full fills of 4096 and a short one of 100.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096 + 4096 + 100);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors;
    MemFile file;
    MemFileSource* source = nullptr;
};

TEST_F(MemFileSourceTest, DeliversFillsOf4096_4096_100ThenEndMarkers)
{
    EXPECT_EQ(cinfo.src->bytes_in_buffer, 0u) << "the first read forces a fill";
    EXPECT_EQ(source->first_fill, 1);
    const size_t sizes[] = {4096, 4096, 100};
    size_t offset = 0;
    for (size_t size : sizes) {
        SCOPED_TRACE("fill at " + std::to_string(offset));
        fill();
        EXPECT_EQ(source->first_fill, 0);
        ASSERT_EQ(cinfo.src->bytes_in_buffer, size);
        EXPECT_EQ(cinfo.src->next_input_byte[0], bytes[offset]);
        EXPECT_EQ(cinfo.src->next_input_byte[size - 1], bytes[offset + size - 1]);
        offset += size;
    }
    // Every fill after the end brings a fresh end-of-image marker; the warning is said once.
    CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        fill();
        ASSERT_EQ(cinfo.src->bytes_in_buffer, 2u);
        EXPECT_EQ(cinfo.src->next_input_byte[0], 0xFF);
        EXPECT_EQ(cinfo.src->next_input_byte[1], 0xD9);
    }
    // Two fills past the end print the warning only once.
    EXPECT_EQ(GetCapturedStderr(), "Premature end of JPEG file\n");
}

TEST_F(MemFileSourceTest, SkipsWithinAndAcrossFills)
{
    fill();
    struct Case {
        const char* name;
        long count;
        size_t lands_at; // the byte of the file that is next afterwards
        size_t left;     // what is left of the fill it lies in
    };
    // After the first fill the source sits at byte 0 with 4096 left. Skipping 5000 from byte 10
    // lands at 5010, inside the second fill (4096 to 8191), with 8192 - 5010 = 3182 left; 3200
    // more lands at 8210 in the short fill, leaving 82.
    const Case cases[] = {
        {"zero changes nothing", 0, 0, 4096},
        {"a negative count changes nothing", -5, 0, 4096},
        {"within the buffer", 10, 10, 4086},
        {"across one refill", 5000, 5010, 8192 - 5010},
        {"into the last, short fill", 3200, 8210, 8292 - 8210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cinfo.src->skip_input_data(&cinfo, c.count);
        ASSERT_EQ(cinfo.src->bytes_in_buffer, c.left);
        EXPECT_EQ(cinfo.src->next_input_byte[0], bytes[c.lands_at]);
    }
}

TEST(LoadJpeg, DecodesALooseFileAndSetsThePictureSize)
{
    TempDir dir;
    const std::vector<uint8_t> file = encode_jpeg(quadrant_samples(), 32, 32, 3, 90);
    // The name is relative, so the file goes into the current working directory.
    std::ofstream("title.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // load_jpeg returns the block and reports the size through picture_width and picture_height.
    Pixel* picture = load_jpeg("title.jpg");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture_width, 32);
    EXPECT_EQ(picture_height, 32);
    EXPECT_TRUE(near(uint8_t(picture[0] >> 16), 255, 8));
    std::free(picture);
}

TEST(LoadJpeg, GivesNoPictureForAnEmptyFileAndGoesOn)
{
    TempDir dir;
    std::ofstream("empty.jpg", std::ios::binary).close();
    CaptureStderr();
    Pixel* picture = load_jpeg("empty.jpg");
    const std::string messages = GetCapturedStderr();
    EXPECT_EQ(picture, nullptr);
    // The library's own line comes first, then the loader's line naming the file; load_jpeg
    // returns null instead of ending the program.
    EXPECT_EQ(messages, "Empty input file\npicture [empty.jpg]: the JPEG library could not "
                        "decode it\n");
}

} // namespace
