// The show's module as the sound library reads it: taken from the built archive the way the
// show takes it, it has the orders the show runs on and reaches order 12, where the show ends,
// after twelve orders of 7.68 s.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <libopenmpt/libopenmpt.h>

#include "res/pak.h"
#include "res/resource.h"
#include "support/temp_dir.h"

namespace {

constexpr double seconds_per_order = 64 * 6 * 2.5 / 125; // rows x ticks per row x tick length
constexpr int end_order = 12;

TEST(ShowModule, ReachesTheEndOrderAfterTwelveOrders)
{
    const char* dir = std::getenv("ZV_BINARY_DIR");
    // Without the variable, the build folder is the working folder ctest gives the test.
    std::filesystem::path archive = std::filesystem::absolute(std::filesystem::path(dir ? dir : ".") / "zelvorant.pak");
    ASSERT_TRUE(std::filesystem::exists(archive)) << archive << " missing: build the show_data target";
    // Only the archive in the working folder, so a loose "mooi.xm" cannot stand in for it.
    TempDir work;
    std::filesystem::create_symlink(archive, work.path / "zelvorant.pak");
    pak_mount("zelvorant.pak");
    MemFile file = open_resource("mooi.xm");

    openmpt_module* module = openmpt_module_create_from_memory2(
        file.data, file.size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    close_resource(file);
    ASSERT_NE(module, nullptr);
    EXPECT_GE(openmpt_module_get_num_orders(module), end_order + 1);
    // Seeking answers with the time of the position: the show's end arrives on schedule.
    double end = openmpt_module_set_position_order_row(module, end_order, 0);
    EXPECT_NEAR(end, end_order * seconds_per_order, 0.05);
    double eleven = openmpt_module_set_position_order_row(module, end_order - 1, 0);
    EXPECT_NEAR(eleven, (end_order - 1) * seconds_per_order, 0.05);
    // The end order plays on while the show slows the music down and fades it out.
    EXPECT_GT(openmpt_module_get_duration_seconds(module), end + 3.0);
    openmpt_module_destroy(module);
}

} // namespace
