// The sound library on a real sound output: a PulseAudio server of the test's own, in user mode,
// playing to a null sink. The position reported is the one being heard, which trails what has
// been rendered by the output's delay; the end and the closing slide are the heard ones too.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/bass.h"
#include "support/timed_modules.h"

extern char** environ;

namespace {

class BassOnSoundServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/zelvorant-pulse-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/home");
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("HOME", (folder + "/home").c_str(), 1);
        const std::string log = "--log-target=file:" + folder + "/pulse.log";
        std::vector<std::string> words = {"pulseaudio", "-n", "--daemonize=no",
                                          "--exit-idle-time=-1", log,
                                          "--load=module-null-sink sink_name=test_sink rate=44100",
                                          "--load=module-native-protocol-unix",
                                          "--load=module-always-sink"};
        std::vector<char*> arguments;
        for (std::string& word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        if (posix_spawnp(&server, "pulseaudio", nullptr, nullptr, arguments.data(), environ) != 0) {
            server = 0;
            return;
        }
        const std::filesystem::path socket = folder + "/pulse/native";
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    static void TearDownTestSuite()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }

    void SetUp() override
    {
        if (server <= 0 || !std::filesystem::exists(folder + "/pulse/native"))
            GTEST_SKIP() << "no PulseAudio server could be started (scripts/bootstrap.sh installs it)";
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        BASS_Free();
        ASSERT_NE(BASS_Init(bass_default_device, 44100, 0, nullptr), 0)
            << "the server is there, so the default output must start";
        // This server plays a new stream only a second or more after it opens (the show loads
        // its pictures meanwhile): a short module is played until it is heard, and the test's
        // own music follows it. Up to a render lead of it may still be heard first.
        const std::vector<uint8_t> bytes = tiny_module(1, 64);
        const uint32_t handle = BASS_MusicLoad(bytes.data(), uint32_t(bytes.size()), 1, 5);
        ASSERT_NE(BASS_Start(), 0);
        ASSERT_NE(BASS_MusicPlay(handle), 0);
        const Clock::time_point start = Clock::now();
        while (row_of(BASS_ChannelGetPosition(handle)) == 0 && seconds_since(start) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(row_of(BASS_ChannelGetPosition(handle)), 0u) << "nothing heard in 20 s";
    }

    void TearDown() override
    {
        BASS_Free();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    static std::string folder;
    static pid_t server;
};

std::string BassOnSoundServer::folder;
pid_t BassOnSoundServer::server = 0;

// Polls `heard` until it holds or `limit` seconds have passed since `start`; returns the times
// just before the last poll that saw it not hold and just after the first that saw it hold. A
// stall of this process can only widen that bracket.
template <typename Condition>
std::pair<double, double> bracket(Clock::time_point start, double limit, Condition heard)
{
    double before = 0, after = 0;
    for (;;) {
        const double polled_from = seconds_since(start);
        const bool holds = heard();
        after = seconds_since(start);
        if (holds || after > limit)
            return {before, after};
        before = polled_from;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(BassOnSoundServer, TheShowsMusicIsReportedAsItIsHeard)
{
    const std::vector<uint8_t> bytes = tiny_module(13, 2);
    const uint32_t handle = BASS_MusicLoad(bytes.data(), uint32_t(bytes.size()), 1, 5);
    ASSERT_NE(handle, 0u);
    const double order_12_at = predicted_seconds(bytes, 12);
    ASSERT_NE(BASS_MusicPlay(handle), 0);
    const Clock::time_point start = Clock::now();
    // Playing from the start, while its first notes are still on their way to be heard: the
    // show takes a module that stops playing for one at its end.
    EXPECT_EQ(BASS_ChannelIsActive(handle), bass_playing);

    // What is rendered now is heard only after the output's delay: tens of milliseconds at
    // least. Rendered positions would come early, the buffers' lead ahead of the music. The
    // upper bounds leave room for a busy machine, whose output may stall.
    uint32_t last = 0;
    auto [before, after] = bracket(start, 5, [&] {
        const uint32_t position = BASS_ChannelGetPosition(handle);
        EXPECT_GE(order_of(position) * 256 + row_of(position), order_of(last) * 256 + row_of(last))
            << "never backwards";
        last = position;
        return order_of(position) >= 12;
    });
    EXPECT_EQ(order_of(last), 12u);
    EXPECT_GT(after, order_12_at + 0.03);
    EXPECT_LT(before, order_12_at + 1.5);

    // It plays until its end is heard, one output delay after it was rendered.
    const double end_at = order_12_at + 2 * 0.0390625;
    std::tie(before, after) =
        bracket(start, 5, [&] { return BASS_ChannelIsActive(handle) == bass_stopped; });
    EXPECT_GT(after, end_at + 0.03);
    EXPECT_LT(before, end_at + 1.5);
    const uint32_t held = BASS_ChannelGetPosition(handle);
    EXPECT_EQ(order_of(held), 12u);
    EXPECT_EQ(row_of(held), 1u);

    // A slide is timed by what is heard: it starts with the frame heard when it is asked for,
    // and lasts until its end is heard, a second later, not a second and the output's delay.
    const Clock::time_point sliding = Clock::now();
    ASSERT_NE(BASS_SlideVolume(0, 1, 1), 0);
    std::tie(before, after) = bracket(sliding, 3, [] { return BASS_IsSliding() == 0; });
    EXPECT_GT(after, 1.0 - 0.03);
    EXPECT_LT(before, 1.0 + 0.07) << "the slide ends a second after it was asked for";
}

TEST_F(BassOnSoundServer, ASlowerRateSlowsTheMusicHeard)
{
    const std::vector<uint8_t> bytes = tiny_module(1, 256);
    const uint32_t handle = BASS_MusicLoad(bytes.data(), uint32_t(bytes.size()), 1, 5);
    ASSERT_NE(handle, 0u);
    constexpr double row_seconds = 0.0390625;
    ASSERT_NE(BASS_ChannelSetAttributes(handle, 11025, -1, -101), 0); // a quarter of the speed
    ASSERT_NE(BASS_MusicPlay(handle), 0);
    const Clock::time_point start = Clock::now();
    // Row 8 comes at a quarter of the speed, after the output's delay.
    auto [before, after] =
        bracket(start, 5, [&] { return row_of(BASS_ChannelGetPosition(handle)) >= 8; });
    EXPECT_LT(before, 8 * 4 * row_seconds + 1.5);
    EXPECT_GT(after, 8 * 4 * row_seconds + 0.03);
}

} // namespace
