// The show's own data as the build leaves it: zelvorant.pak beside the show verifies, holds the
// eleven files the show asks for, every picture decodes to 640 x 480 through the show's own
// decoders, and the module has the orders the show runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/jpeg.h"
#include "gfx/pcx.h"
#include "res/pak.h"
#include "res/resource.h"
#include "support/temp_dir.h"

namespace {

const char* const pictures[] = {"komns.pcx", "zoja.pcx", "legnu.pcx", "handen.pcx", "klaar.pcx", "tit.jpg",
    "nuvoel.pcx", "trevosk.pcx", "shots.pcx", "greets.pcx"};
constexpr const char* module_name = "mooi.xm";
constexpr int member_count = 11;

// Without the variable, the build folder is the working folder ctest gives the test.
std::filesystem::path built_archive()
{
    const char* dir = std::getenv("ZV_BINARY_DIR");
    return std::filesystem::absolute(std::filesystem::path(dir ? dir : ".") / "zelvorant.pak");
}

std::vector<uint8_t> read_whole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t read_u16(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// Each test works in an empty folder holding only a link to the built archive, so no loose
// file of the same name can stand in for a member.
class ShowData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(source)) << source << " missing: build the show_data target";
        std::filesystem::create_symlink(source, dir.path / "zelvorant.pak");
    }

    // The member `name` unpacked from the mounted archive.
    std::vector<uint8_t> member(const char* name)
    {
        int32_t index = find_member(name);
        EXPECT_GE(index, 0) << name;
        if (index < 0)
            return {};
        std::vector<uint8_t> bytes(entries[index].unpacked_size);
        EXPECT_TRUE(unpack_member(uint32_t(index), bytes.data())) << name;
        return bytes;
    }

    std::filesystem::path source = built_archive(); // before the working folder changes
    TempDir dir;
};

TEST_F(ShowData, ArchiveVerifiesAndHoldsTheElevenFiles)
{
    std::vector<uint8_t> archive = read_whole(source);
    ASSERT_GE(archive.size(), size_t(pak_tail_size));
    int32_t count = pak_check_tail(&archive[archive.size() - pak_tail_size], archive.size());
    ASSERT_EQ(count, member_count);
    uint64_t directory_start = archive.size() - pak_tail_size - uint64_t(count) * pak_entry_size;
    ASSERT_TRUE(pak_load_directory(&archive[directory_start], uint32_t(count), directory_start));

    pak_mount("zelvorant.pak");
    ASSERT_EQ(entry_count, uint32_t(member_count));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < entry_count; ++i) {
        names.push_back(entries[i].name);
        // Every member unpacks whole: the packed stream ends exactly at its stated size.
        std::vector<uint8_t> bytes(entries[i].unpacked_size);
        EXPECT_TRUE(unpack_member(i, bytes.data())) << entries[i].name;
        EXPECT_GT(entries[i].unpacked_size, 0u) << entries[i].name;
    }
    for (const char* name : pictures)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_NE(std::find(names.begin(), names.end(), module_name), names.end());
}

TEST_F(ShowData, EveryPictureDecodesToTheShowsSize)
{
    pak_mount("zelvorant.pak");
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = member(name);
        ASSERT_FALSE(bytes.empty());
        DecodedPicture picture{};
        bool jpeg = std::strstr(name, ".jpg") != nullptr;
        ASSERT_TRUE(jpeg ? decode_jpeg(bytes.data(), bytes.size(), picture)
                         : decode_pcx(bytes.data(), bytes.size(), picture))
            << (picture.problem ? picture.problem : "");
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        // The show fades every picture in from black: a picture worth showing spans the range,
        // and is no flat fill.
        int darkest = 255 * 3, brightest = 0;
        size_t fourth_bytes_set = 0;
        for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i) {
            Pixel p = picture.pixels[i];
            int sum = int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255);
            darkest = std::min(darkest, sum);
            brightest = std::max(brightest, sum);
            fourth_bytes_set += (p >> 24) != 0;
        }
        EXPECT_EQ(fourth_bytes_set, 0u);
        EXPECT_LT(darkest, 3 * 64);
        EXPECT_GT(brightest, 3 * 192);
        std::free(picture.pixels);
    }
}

TEST_F(ShowData, TheShowsOwnLoadersReadThePicturesFromTheArchive)
{
    pak_mount("zelvorant.pak");
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        bool jpeg = std::strstr(name, ".jpg") != nullptr;
        Pixel* pixels = jpeg ? load_jpeg(name) : load_pcx(name);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(picture_width, 640);
        EXPECT_EQ(picture_height, 480);
        std::free(pixels);
    }
}

TEST_F(ShowData, ModuleRunsThirteenOrdersOfSixtyFourRows)
{
    pak_mount("zelvorant.pak");
    std::vector<uint8_t> xm = member(module_name);
    ASSERT_GE(xm.size(), size_t(80 + 256));
    ASSERT_EQ(std::memcmp(xm.data(), "Extended Module: ", 17), 0);
    uint32_t header_size
        = uint32_t(xm[60]) | uint32_t(xm[61]) << 8 | uint32_t(xm[62]) << 16 | uint32_t(xm[63]) << 24;
    uint32_t orders = read_u16(xm, 64);
    uint32_t patterns = read_u16(xm, 70);
    EXPECT_GE(orders, 13u);
    // Speed 6 at 125 BPM: 0.12 s a row, so each order of 64 rows lasts 7.68 s.
    EXPECT_EQ(read_u16(xm, 76), 6u);
    EXPECT_EQ(read_u16(xm, 78), 125u);
    // Walk the pattern headers for their row counts: the fade runs over exactly 64 rows.
    std::vector<uint32_t> rows;
    size_t at = 60 + size_t(header_size);
    for (uint32_t p = 0; p < patterns; ++p) {
        ASSERT_LE(at + 9, xm.size());
        uint32_t length = uint32_t(xm[at]) | uint32_t(xm[at + 1]) << 8 | uint32_t(xm[at + 2]) << 16
            | uint32_t(xm[at + 3]) << 24;
        rows.push_back(read_u16(xm, at + 5));
        at += length + read_u16(xm, at + 7);
    }
    for (uint32_t o = 0; o < 13 && o < orders; ++o) {
        SCOPED_TRACE(o);
        uint32_t pattern = xm[80 + o];
        ASSERT_LT(pattern, patterns);
        EXPECT_EQ(rows[pattern], 64u);
    }
}

} // namespace
