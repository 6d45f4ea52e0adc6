// The music family over the sound library's double: start-up and its fallback, loading, the
// position, and the closing slow-down and fade-out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "music/music.h"
#include "platform/bass.h"
#include "platform/bass_fake.h"
#include "platform/system_fake.h"
#include "support/temp_dir.h"

namespace {

struct Expected {
    BassCall call;
    // Arguments beyond these are not compared.
    std::vector<int64_t> arguments; // the leading ones to compare
};

static void expect_calls(int first, const std::vector<Expected>& expected)
{
    // An ASSERT in a void helper returns from the helper only, so the test carries on after this
    // check fails.
    ASSERT_LE(first + int(expected.size()), fake_bass_call_count);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(first + int(i)));
        const BassCallRecord& call = fake_bass_calls[first + int(i)];
        EXPECT_EQ(int(call.call), int(expected[i].call));
        for (size_t a = 0; a < expected[i].arguments.size(); ++a)
            EXPECT_EQ(call.arguments[a], expected[i].arguments[a]) << "argument " << a;
    }
}

static void write_file(const char* name, const std::string& bytes)
{
    FILE* file = std::fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

class Music : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        // Shutting down first and then resetting the fake erases the calls the shutdown itself
        // records.
        music_shutdown(); // forgets whether an earlier test left the music playing
        fake_bass_reset();
        music_ready = false;
        music_handle = 0;
        music_order = music_row = 0;
        fake_sleep_count = 0;
        fake_sleep_total_ms = 0;
        // Each test starts with this 27-byte file: "Extended Module:" is 16 bytes and " not
        // really" is 11.
        write_file("mooi.xm", "Extended Module: not really");
    }
};

TEST_F(Music, StartsOnTheDefaultDeviceElseWithoutSound)
{
    // Two distinct static addresses stand in for windows, so the second init's window argument can
    // be told apart from the first.
    static int window_a, window_b;
    void* const window = &window_a;
    fake_bass_window = window;
    music_init();
    EXPECT_TRUE(music_ready);
    expect_calls(0,
                 {{BassCall::get_version, {}},
                  {BassCall::foreground_window, {}},
                  {BassCall::init, {-1, 44100, 0, int64_t(reinterpret_cast<intptr_t>(window))}}});
    EXPECT_EQ(fake_bass_call_count, 3);

    music_shutdown();
    fake_bass_reset();
    // The fallback to device -2 appears only after the default device fails.
    fake_bass_default_fails = true;
    fake_bass_window = &window_b;
    music_init();
    EXPECT_TRUE(music_ready);
    // the foreground window is asked for afresh before the second attempt
    expect_calls(
        0, {{BassCall::get_version, {}},
            {BassCall::foreground_window, {}},
            {BassCall::init, {-1, 44100, 0}},
            {BassCall::foreground_window, {}},
            {BassCall::init, {-2, 44100, 0, int64_t(reinterpret_cast<intptr_t>(&window_b))}}});
    EXPECT_EQ(fake_bass_call_count, 5);
    EXPECT_TRUE(fake_bass_started);
}

TEST_F(Music, FatalWhenTheLibraryCannotStart)
{
    struct Case {
        const char* name;
        uint32_t version;
        bool default_fails;
        bool no_sound_fails;
        const char* message;
    };
    const Case cases[] = {
        // the message brings its own line break: two in all
        {"older version", 0x30000, false, false,
         "^error: wrong BASS version \\(check bass.dll\\)\n\n$"},
        {"newer version", 0x40001, false, false,
         "^error: wrong BASS version \\(check bass.dll\\)\n\n$"},
        {"neither device", bass_version, true, true,
         "^error: cannot initialize sounddevice, also tried nosound\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bass_reset();
        fake_bass_version = c.version;
        fake_bass_default_fails = c.default_fails;
        fake_bass_no_sound_fails = c.no_sound_fails;
        // EXPECT_EXIT runs the call in a child process and matches its standard error against the
        // anchored pattern.
        EXPECT_EXIT(music_init(), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(Music, LoadHandsTheModulesBytesAndLengthOverOnce)
{
    // Loading without a prior music_init still starts the library, as the counts after the second
    // load show.
    music_load("mooi.xm");
    EXPECT_TRUE(music_ready);
    EXPECT_EQ(music_handle, 1u);
    // The full 27 bytes of mooi.xm are handed over, and the head is its first 16.
    EXPECT_EQ(fake_bass_loaded_length, 27u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fake_bass_loaded_head), 16), "Extended Module:");
    ASSERT_EQ(fake_bass_count(BassCall::music_load), 1);
    expect_calls(fake_bass_call_count - 1, {{BassCall::music_load, {27, 1, 5}}});

    // a second module does not start the library again
    write_file("other.xm", "xm");
    music_load("other.xm");
    EXPECT_EQ(music_handle, 2u);
    EXPECT_EQ(fake_bass_loaded_length, 2u);
    EXPECT_EQ(fake_bass_count(BassCall::get_version), 1);
    EXPECT_EQ(fake_bass_count(BassCall::init), 1);
}

// A file refused by the library and a file that cannot be found report differently: one with a
// colon, the other with the name in brackets.
TEST_F(Music, FatalWhenTheModuleIsRefusedOrMissing)
{
    fake_bass_load_fails = true;
    EXPECT_EXIT(music_load("mooi.xm"), ::testing::ExitedWithCode(1),
                "^error: file not found: mooi.xm\n$");
    fake_bass_load_fails = false;
    EXPECT_EXIT(music_load("gone.xm"), ::testing::ExitedWithCode(1),
                "^error: file not found \\[gone.xm\\]\n$");
}

TEST_F(Music, StartPlaysTheLoadedModule)
{
    music_load("mooi.xm");
    int before = fake_bass_call_count;
    music_start();
    // The library is started before the loaded handle is played.
    expect_calls(before, {{BassCall::start, {}}, {BassCall::music_play, {int64_t(music_handle)}}});
}

TEST_F(Music, PollSplitsThePositionIntoOrderAndRow)
{
    struct Case {
        const char* name;
        uint32_t position;
        uint32_t order;
        uint32_t row;
    };
    // The low 16 bits of the position are the order and the high 16 bits are the row: 0x00200003
    // is order 3, row 0x20 = 32.
    const Case cases[] = {
        {"order 3 row 32", 0x00200003, 3, 32},
        {"start", 0, 0, 0},
        {"order 12", 0x0000000C, 12, 0},
        {"row only", 0x003F0000, 0, 63},
        {"all order bits", 0x0000FFFF, 0xFFFF, 0},
        {"all row bits", 0xFFFF0000, 0, 0xFFFF},
        {"both halves", 0x12345678, 0x5678, 0x1234},
    };
    music_load("mooi.xm");
    music_start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bass_position = c.position;
        EXPECT_EQ(music_poll(), c.order);
        EXPECT_EQ(music_order, c.order);
        EXPECT_EQ(music_row, c.row);
    }
    // Each poll asks for the position and then whether the module is still active.
    expect_calls(fake_bass_call_count - 2, {{BassCall::get_position, {int64_t(music_handle)}},
                                            {BassCall::is_active, {int64_t(music_handle)}}});
}

TEST_F(Music, PollBeforeStartReadsTheLoadedModule)
{
    music_load("mooi.xm");
    fake_bass_position = 0x00050000;
    EXPECT_EQ(music_poll(), 0u);
    EXPECT_EQ(music_row, 5u);
}

TEST_F(Music, AModuleThatHasEndedReadsAsPastEveryOrder)
{
    music_load("mooi.xm");
    music_start();
    fake_bass_position = 0x003F0004; // the last position heard: order 4, row 63
    // Once playback has stopped, the order reads 0xFFFF, past any real order, while the row keeps
    // its last value.
    fake_bass_active = bass_stopped;
    EXPECT_EQ(music_poll(), 0xFFFFu);
    EXPECT_EQ(music_order, 0xFFFFu);
    EXPECT_EQ(music_row, 63u);
}

// The closing sequence: 53 slow-down steps from 44100 Hz to 2500 Hz on `handle`, the slide,
// `slide_tests` tests of it that report a slide and one that does not, and the release.
static std::vector<Expected> shutdown_calls(uint32_t handle, int slide_tests)
{
    std::vector<Expected> calls;
    // The rate starts at 44100 and steps down by 800 while it stays above 2000. That gives 53
    // steps, the last at 44100 - 52 × 800 = 2500.
    for (int64_t rate = 44100; rate > 2000; rate -= 800)
        calls.push_back({BassCall::set_attributes, {handle, rate, -1, -101}});
    calls.push_back({BassCall::slide_volume, {0, 1, 1}});
    // slide_tests + 1 polls are made, because the final poll is the one that reports the slide has
    // ended.
    for (int i = 0; i <= slide_tests; ++i)
        calls.push_back({BassCall::is_sliding, {}});
    calls.push_back({BassCall::free, {}});
    return calls;
}

TEST_F(Music, ShutdownBeforeInitRunsWholeWithoutWaitingForASlide)
{
    // With no slide reported, this is 53 rate steps, one slide, one poll and one release: 56
    // calls. Handle 0 is expected because nothing was loaded.
    const std::vector<Expected> expected = shutdown_calls(0, 0);
    ASSERT_EQ(expected.size(), 53u + 3u);
    EXPECT_EQ(expected[52].arguments[1], 2500); // the last rate set
    music_shutdown();
    EXPECT_EQ(fake_bass_call_count, int(expected.size()));
    expect_calls(0, expected);
    EXPECT_EQ(fake_sleep_count, 53u);
    // Each rate step is followed by a 10 ms sleep: 53 × 10 = 530 ms.
    EXPECT_EQ(fake_sleep_total_ms, 530u);
    EXPECT_FALSE(music_ready);
}

TEST_F(Music, ShutdownWhilePlayingWaitsForTheSlideAndFrees)
{
    music_load("mooi.xm");
    music_start();
    fake_bass_slide_tests = 3;
    int before = fake_bass_call_count;
    music_shutdown();
    const std::vector<Expected> expected = shutdown_calls(music_handle, 3);
    EXPECT_EQ(fake_bass_call_count - before, int(expected.size()));
    expect_calls(before, expected);
    EXPECT_EQ(fake_sleep_count, 53u + 3u);
    // Each poll that finds the slide still running adds a 50 ms sleep, so three polls add 150 ms.
    EXPECT_EQ(fake_sleep_total_ms, 530u + 3u * 50u);
    EXPECT_FALSE(fake_bass_started);
    EXPECT_FALSE(music_ready);
}

} // namespace
