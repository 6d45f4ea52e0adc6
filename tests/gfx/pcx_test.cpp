// The PCX decoder by value, its refusals, and the loader around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "support/pcx_encode.h"
#include "support/temp_dir.h"

namespace {

// A header built from the four corners, followed by the packed bytes as they are.
std::vector<uint8_t> pcx_file(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax,
                              const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> file = make_pcx_header(xmin, ymin, xmax, ymax);
    for (uint8_t b : packed) // not insert(): GCC 12 warns about it falsely for an empty range
        file.push_back(b);
    return file;
}

// Width and height are multiplied as size_t, so a large picture cannot overflow int.
std::vector<Pixel> decoded_pixels(const DecodedPicture& picture)
{
    return std::vector<Pixel>(picture.pixels,
                              picture.pixels + size_t(picture.width) * size_t(picture.height));
}

void write_file(const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(DecodePcx, UnpacksLinesByValue)
{
    struct Case {
        const char* name;
        int16_t width, height;
        std::vector<uint8_t> packed;
        std::vector<Pixel> expected;
    };
    // A line of width 21 holds 63 bytes, red, green and blue planes of 21 each; run byte 255 (192
    // + 63) of 0 fills the first line exactly, and 255 0x11 fills the second.
    const std::vector<Pixel> black21(21, 0x000000);
    std::vector<Pixel> black_then_11(black21);
    black_then_11.insert(black_then_11.end(), 21, 0x111111);
    // A byte above 192 repeats the next byte (byte - 192) times. Each line holds all red bytes,
    // then all green, then all blue, so width 2 with {196, 9, 1, 2} gives red 9 9, green 9 9, blue
    // 1 2.
    const Case cases[] = {
        {"192 is a literal and takes one byte", 1, 1, {192, 5, 6}, {0xC00506}},
        {"193 7 gives one 7", 1, 1, {193, 7, 8, 9}, {0x070809}},
        {"255 0 gives 63 zeros, then the next line starts", 21, 2, {255, 0, 255, 0x11},
         black_then_11},
        {"planes are red, green, blue", 4, 1, {196, 1, 196, 2, 196, 3},
         {0x010203, 0x010203, 0x010203, 0x010203}},
        {"a run crosses from red into green", 2, 1, {196, 9, 1, 2}, {0x090901, 0x090902}},
        {"a run crosses from green into blue", 2, 1, {1, 2, 3, 195, 4, 5},
         {0x010304, 0x020404}},
        // 20 bytes of 7 asked for with 5 left in the line: 5 are written, the rest dropped
        {"a run is cut at the line's end", 3, 2, {1, 2, 3, 4, 192 + 20, 7, 201, 5},
         {0x010407, 0x020707, 0x030707, 0x050505, 0x050505, 0x050505}},
        {"the first line is the top row", 1, 2, {10, 20, 30, 40, 50, 60}, {0x0A141E, 0x28323C}},
        {"bytes after the last line are ignored", 1, 1, {1, 2, 3, 0xC1, 0x99, 12}, {0x010203}},
        {"data ending inside a line leaves the rest black", 2, 3, {1, 2, 3, 4, 5, 6, 7, 8},
         {0x010305, 0x020406, 0x070000, 0x080000, 0, 0}},
        {"a run byte without its value ends the data", 2, 2, {1, 2, 3, 4, 5, 6, 7, 200},
         {0x010305, 0x020406, 0x070000, 0}},
        {"no packed data at all gives a black picture", 2, 1, {}, {0, 0}},
        {"width 0 consumes nothing and gives an empty picture", 0, 3, {1, 2, 3}, {}},
        {"height 0 decodes no line", 2, 0, {1, 2, 3, 4, 5, 6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file =
            pcx_file(0, 0, int16_t(c.width - 1), int16_t(c.height - 1), c.packed);
        // xmax is width - 1, so width 0 gives corners 0 and -1, a size of 0.
        DecodedPicture picture;
        // Every case decodes, including those whose data runs short or is missing.
        ASSERT_TRUE(decode_pcx(file.data(), file.size(), picture));
        EXPECT_EQ(picture.problem, nullptr);
        ASSERT_NE(picture.pixels, nullptr) << "even an empty picture is a block";
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(decoded_pixels(picture), c.expected);
        std::free(picture.pixels);
    }
}

// The size is max - min + 1 on each side: corners -5 and 4 give 10, corners 3 and 2 give 0,
// corners -8192 and 8191 give 16384.
TEST(DecodePcx, TakesOnlyTheDifferencesOfTheCorners)
{
    struct Case {
        const char* name;
        int16_t xmin, ymin, xmax, ymax;
        int32_t width, height;
    };
    const Case cases[] = {
        {"origin at 0", 0, 0, 639, 479, 640, 480},
        {"origin at 10", 10, 0, 649, 479, 640, 480},
        {"negative origin", -5, -7, 4, 2, 10, 10},
        {"one pixel", 3, 3, 3, 3, 1, 1},
        {"empty", 3, 3, 2, 2, 0, 0},
        {"at the side limit", -8192, 0, 8191, 0, 16384, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = pcx_file(c.xmin, c.ymin, c.xmax, c.ymax, {});
        DecodedPicture picture;
        ASSERT_TRUE(decode_pcx(file.data(), file.size(), picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        std::free(picture.pixels);
    }
}

TEST(DecodePcx, RefusesHeadersItCannotHonour)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int64_t pixel_limit;
        const char* problem;
    };
    // One byte short of the 128-byte header.
    std::vector<uint8_t> short_file = make_pcx_header(0, 0, 0, 0);
    short_file.pop_back();
    // Corners 5 and 3 give -1; -32768 to 32767 gives 65536, over the 16384 side limit; ymax 16384
    // gives a height of 16385; 100 x 100 = 10000 is one over the limit 9999.
    const Case cases[] = {
        {"no bytes", {}, picture_pixel_limit, "shorter than the 128-byte PCX header"},
        {"127 bytes", short_file, picture_pixel_limit, "shorter than the 128-byte PCX header"},
        {"negative width", pcx_file(5, 0, 3, 0, {}), picture_pixel_limit, "negative size"},
        {"negative height", pcx_file(0, 5, 0, 3, {}), picture_pixel_limit, "negative size"},
        {"widest corners", pcx_file(-32768, 0, 32767, 0, {}), picture_pixel_limit, "too large"},
        {"one past the side limit", pcx_file(0, 0, 0, 16384, {}), picture_pixel_limit,
         "too large"},
        {"beyond the caller's pixel limit", pcx_file(0, 0, 99, 99, {}), 9999, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture picture;
        EXPECT_FALSE(decode_pcx(c.file.data(), c.file.size(), picture, c.pixel_limit));
        EXPECT_EQ(picture.pixels, nullptr);
        ASSERT_NE(picture.problem, nullptr);
        EXPECT_NE(std::string(picture.problem).find(c.problem), std::string::npos)
            << picture.problem;
    }
}

// Red differs from blue in every pixel and each row differs, so a flip, a mirror or a swap of
// channels shows.
TEST(DecodePcx, KeepsAnAsymmetricPictureAsItWas)
{
    const std::vector<Pixel> pixels = {
        0xFF0000, 0x00FF00, 0x0000FF, 0x102030, //
        0xC1C2C3, 0x0A0B0C, 0xFFFFFF, 0x00C000, //
        0x808080, 0x7F7F7F, 0xE00010, 0x000001, //
    };
    // Encoding and then decoding must give back the same pixels in the same order.
    const std::vector<uint8_t> file = encode_pcx(pixels, 4, 3);
    DecodedPicture picture;
    ASSERT_TRUE(decode_pcx(file.data(), file.size(), picture));
    EXPECT_EQ(decoded_pixels(picture), pixels);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.pixels);
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 8)),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}))
        << "blue, green, red, then a zero fourth byte in memory";
    std::free(picture.pixels);
}

TEST(LoadPcx, DecodesALooseFileAndSetsThePictureSize)
{
    // The file names below are relative, so they go into the current working directory.
    TempDir dir;
    const std::vector<Pixel> pixels = {0x010203, 0x040506, 0x070809,
                                       0xF0E0D0, 0xC0B0A0, 0x908070};
    write_file("small.pcx", encode_pcx(pixels, 3, 2));
    // load_pcx reports the size through picture_width and picture_height.
    Pixel* picture = load_pcx("small.pcx");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture_width, 3);
    EXPECT_EQ(picture_height, 2);
    EXPECT_EQ(std::vector<Pixel>(picture, picture + 6), pixels);
    std::free(picture);
}

// load_pcx ends the program with code 1 and a message naming the file. EXPECT_EXIT matches the
// message as a regular expression, so brackets and parentheses are escaped.
TEST(LoadPcxDeathTest, NamesTheFileItCannotDecode)
{
    TempDir dir;
    write_file("short.pcx", std::vector<uint8_t>(40, 0));
    // 0 - 10 + 1 = -9 wide and 479 - 0 + 1 = 480 high.
    write_file("negative.pcx", pcx_file(10, 0, 0, 479, {}));
    // 20001 on a side is over the 16384 side limit.
    write_file("huge.pcx", pcx_file(0, 0, 20000, 20000, {}));
    EXPECT_EXIT(load_pcx("short.pcx"), ::testing::ExitedWithCode(1),
                "error: cannot decode picture \\[short.pcx\\]: the file is shorter than the "
                "128-byte PCX header \\(40 bytes\\)");
    EXPECT_EXIT(load_pcx("negative.pcx"), ::testing::ExitedWithCode(1),
                "error: cannot decode picture \\[negative.pcx\\]: the PCX header gives a "
                "negative size \\(-9 x 480\\)");
    EXPECT_EXIT(load_pcx("huge.pcx"), ::testing::ExitedWithCode(1),
                "error: cannot decode picture \\[huge.pcx\\]: the PCX header gives a size too "
                "large to hold \\(20001 x 20001\\)");
    EXPECT_EXIT(load_pcx("missing.pcx"), ::testing::ExitedWithCode(1),
                "error: file not found \\[missing.pcx\\]");
}

} // namespace
