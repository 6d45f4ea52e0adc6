// The sound library's stand-in over libopenmpt, headless: calls before start-up, refused
// modules, attributes, and the no-sound device keeping the music in wall-clock time.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "music/music.h"
#include "platform/bass.h"
#include "support/temp_dir.h"
#include "support/timed_modules.h"

namespace {

class Bass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No sound card here, and SDL's stand-in drivers do not count as one.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        BASS_Free();
    }
    void TearDown() override { BASS_Free(); }
};

TEST_F(Bass, EveryCallBeforeStartUpFailsWithoutEffect)
{
    const std::vector<uint8_t> module = tiny_module(1, 1);
    EXPECT_EQ(BASS_GetVersion(), 0x40000u);
    EXPECT_EQ(BASS_MusicLoad(module.data(), uint32_t(module.size()), 1, 5), 0u);
    EXPECT_EQ(BASS_Start(), 0);
    EXPECT_EQ(BASS_MusicPlay(1), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(1), bass_no_position);
    EXPECT_EQ(BASS_ChannelIsActive(1), bass_stopped);
    EXPECT_EQ(BASS_ChannelSetAttributes(0, 44100, -1, -101), 0);
    EXPECT_EQ(BASS_SlideVolume(0, 1, 1), 0);
    EXPECT_EQ(BASS_IsSliding(), 0);
    EXPECT_EQ(BASS_Free(), 0);
    // and after all that, the library starts as if nothing had happened
    ASSERT_NE(BASS_Init(bass_no_sound_device, 44100, 0, nullptr), 0);
    EXPECT_EQ(BASS_Init(bass_no_sound_device, 44100, 0, nullptr), 0); // started already
    EXPECT_NE(BASS_MusicLoad(module.data(), uint32_t(module.size()), 1, 5), 0u);
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_EQ(BASS_Free(), 0);
}

TEST_F(Bass, DevicesAndRates)
{
    struct Case {
        const char* name;
        int32_t device;
        uint32_t rate;
        bool starts;
    };
    const Case cases[] = {
        {"default output, none here", bass_default_device, 44100, false},
        {"no sound", bass_no_sound_device, 44100, true},
        {"no sound at 48000 Hz", bass_no_sound_device, 48000, true},
        {"an unknown device", 3, 44100, false},
        {"rate too low", bass_no_sound_device, 7999, false},
        {"rate too high", bass_no_sound_device, 192001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BASS_Init(c.device, c.rate, 0, get_foreground_window()) != 0, c.starts);
        EXPECT_EQ(BASS_Free() != 0, c.starts);
    }
}

TEST_F(Bass, RefusedModulesGiveHandleZeroAndKeepTheLoadedOne)
{
    ASSERT_NE(BASS_Init(bass_no_sound_device, 44100, 0, nullptr), 0);
    const std::vector<uint8_t> good = tiny_module(2, 1);
    const uint32_t handle = BASS_MusicLoad(good.data(), uint32_t(good.size()), 1, 5);
    ASSERT_NE(handle, 0u);
    const std::string text = "this is no tracker module, only some words of text";
    const std::vector<uint8_t> zeros(4096, 0);
    struct Case {
        const char* name;
        const void* data;
        uint32_t length;
    };
    const Case cases[] = {
        {"null", nullptr, 100},
        {"no bytes", good.data(), 0},
        {"text", text.data(), uint32_t(text.size())},
        {"zeros", zeros.data(), uint32_t(zeros.size())},
        {"only the signature", good.data(), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BASS_MusicLoad(c.data, c.length, 1, 5), 0u);
        EXPECT_EQ(BASS_MusicPlay(handle), 1);
    }
    EXPECT_EQ(BASS_MusicPlay(handle + 1), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(handle + 1), bass_no_position);
}

TEST_F(Bass, AttributesTakeTheirRangesAndTheirKeepValues)
{
    ASSERT_NE(BASS_Init(bass_no_sound_device, 44100, 0, nullptr), 0);
    const std::vector<uint8_t> module = tiny_module(1, 1);
    const uint32_t handle = BASS_MusicLoad(module.data(), uint32_t(module.size()), 1, 5);
    ASSERT_NE(handle, 0u);
    struct Case {
        int32_t rate, volume, panning;
        bool accepted;
    };
    const Case cases[] = {
        {44100, -1, -101, true}, {2500, -1, -101, true}, {0, -1, -101, true},
        {-1, 0, -101, true},     {-1, 100, 100, true},   {-1, -1, -100, true},
        {100, -1, -101, true},   {100000, -1, -101, true},
        {99, -1, -101, false},   {100001, -1, -101, false}, {-2, -1, -101, false},
        {-1, 101, -101, false},  {-1, -2, -101, false},  {-1, -1, 101, false},
        {-1, -1, -102, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.volume) + " " +
                     std::to_string(c.panning));
        EXPECT_EQ(BASS_ChannelSetAttributes(handle, c.rate, c.volume, c.panning) != 0, c.accepted);
    }
    EXPECT_EQ(BASS_ChannelSetAttributes(handle + 1, 44100, -1, -101), 0);
}

// The show's whole path on a machine without sound: the default device fails, the no-sound
// device plays in wall-clock time and reaches order 12 when libopenmpt says it should; the
// end of the module is held; the closing slow-down and fade take about 1.5 s.
TEST_F(Bass, TheShowsMusicRunsSilentlyInRealTime)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = tiny_module(13, 2);
    FILE* file = std::fopen("tiny.xm", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    const double order_12_at = predicted_seconds(bytes, 12);
    ASSERT_NEAR(order_12_at, 12 * 2 * 0.0390625, 1e-6);

    music_ready = false;
    music_load("tiny.xm");
    ASSERT_TRUE(music_ready);
    ASSERT_NE(music_handle, 0u);
    EXPECT_EQ(music_poll(), 0u); // loaded, not playing
    EXPECT_EQ(BASS_ChannelIsActive(music_handle), bass_stopped);

    music_start();
    const Clock::time_point start = Clock::now();
    // Times are bracketed: `before` is taken ahead of the last poll that still saw the old
    // state, `after` behind the first that saw the new one, so a stall of this process (the
    // machine is shared) can only widen the bracket, never fail the test.
    double before = 0, after = 0;
    uint32_t last_order = 0;
    bool saw_row_1 = false;
    for (;;) {
        const double polled_from = seconds_since(start);
        const uint32_t order = music_poll();
        after = seconds_since(start);
        if (order >= 12 || after > 3)
            break;
        before = polled_from;
        EXPECT_GE(order, last_order); // never backwards
        last_order = order;
        saw_row_1 = saw_row_1 || music_row == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(music_order, 12u);
    EXPECT_LT(before, order_12_at + 0.050); // not late
    EXPECT_GT(after, order_12_at - 0.050);  // not early
    EXPECT_TRUE(saw_row_1);

    // Past the end the position stays on the last row; the show reads that as past every order.
    const double end_at = order_12_at + 2 * 0.0390625;
    for (;;) {
        const double polled_from = seconds_since(start);
        const bool active = BASS_ChannelIsActive(music_handle) == bass_playing;
        after = seconds_since(start);
        if (!active || after > 3)
            break;
        before = polled_from;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(before, end_at + 0.050);
    EXPECT_GT(after, end_at - 0.050);
    const uint32_t held = BASS_ChannelGetPosition(music_handle);
    EXPECT_EQ(order_of(held), 12u);
    EXPECT_EQ(row_of(held), 1u);
    EXPECT_EQ(music_poll(), 0xFFFFu);

    const Clock::time_point closing = Clock::now();
    music_shutdown();
    // 53 pauses of 10 ms, then a slide of about a second
    EXPECT_GT(seconds_since(closing), 0.53 + 0.9);
    EXPECT_LT(seconds_since(closing), 0.53 + 1.8); // a slide ends by itself, well before its limit
    EXPECT_EQ(BASS_ChannelGetPosition(music_handle), bass_no_position);
    EXPECT_EQ(BASS_IsSliding(), 0);
}

TEST_F(Bass, ASlowerRateAdvancesTheMusicLikeASlowerTape)
{
    ASSERT_NE(BASS_Init(bass_no_sound_device, 44100, 0, nullptr), 0);
    const std::vector<uint8_t> bytes = tiny_module(1, 256);
    const uint32_t handle = BASS_MusicLoad(bytes.data(), uint32_t(bytes.size()), 1, 5);
    ASSERT_NE(handle, 0u);
    constexpr double row_seconds = 0.0390625;
    ASSERT_NE(BASS_Start(), 0);
    ASSERT_NE(BASS_ChannelSetAttributes(handle, 11025, -1, -101), 0); // a quarter of the speed
    const Clock::time_point start = Clock::now();
    ASSERT_NE(BASS_MusicPlay(handle), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const double before = seconds_since(start);
    const int row = int(row_of(BASS_ChannelGetPosition(handle)));
    const double after = seconds_since(start);
    EXPECT_GE(row, int(before / 4 / row_seconds) - 1);
    EXPECT_LE(row, int(after / 4 / row_seconds) + 1);
    EXPECT_LT(row, int(before / row_seconds) / 2); // at full speed: about 10 rows on
}

TEST_F(Bass, AVolumeSlideEndsInAboutASecondAndOnlyWhileOutputRuns)
{
    ASSERT_NE(BASS_Init(bass_no_sound_device, 44100, 0, nullptr), 0);
    // Before output runs nothing is heard, so a slide is over at once.
    ASSERT_NE(BASS_SlideVolume(0, 1, 1), 0);
    EXPECT_EQ(BASS_IsSliding(), 0);
    ASSERT_NE(BASS_Start(), 0);
    ASSERT_NE(BASS_SlideVolume(100, 1, 1), 0);
    const Clock::time_point start = Clock::now();
    EXPECT_NE(BASS_IsSliding(), 0);
    double before = 0, after = 0;
    for (;;) {
        const double polled_from = seconds_since(start);
        const bool sliding = BASS_IsSliding() != 0;
        after = seconds_since(start);
        if (!sliding || after > 3)
            break;
        before = polled_from;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(before, 1.0 + 0.050);
    EXPECT_GT(after, 1.0 - 0.050);
    EXPECT_EQ(BASS_SlideVolume(101, 1, 1), 0);
    EXPECT_EQ(BASS_IsSliding(), 0);
}

} // namespace
