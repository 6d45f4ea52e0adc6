// The sound library on a real sound output: a PulseAudio server of the test's own, in user mode,
// playing to a null sink. The position reported is the one being heard, which trails what has
// been rendered by the output's delay; the end and the closing slide are the heard ones too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/bass.h"
#include "platform/server_delay.h"
#include "support/timed_modules.h"

extern char** environ;

namespace {

// Starts a program found on the path, its input read from `input` when one is named; 0 when it
// cannot be started.
pid_t start_program(std::vector<std::string> words, const char* input = nullptr)
{
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, arguments.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop_program(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

class BassOnSoundServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/zelvorant-pulse-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/home");
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("HOME", (folder + "/home").c_str(), 1);
        server = start_program({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                "--log-target=file:" + folder + "/pulse.log",
                                "--load=module-null-sink sink_name=test_sink rate=44100",
                                "--load=module-native-protocol-unix",
                                "--load=module-always-sink"});
        if (server == 0)
            return;
        const std::filesystem::path socket = folder + "/pulse/native";
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A null sink with nothing to play sleeps in blocks of two seconds, and a stream that
        // opens meanwhile waits for the block's end; a desktop's sink plays a new stream at
        // once. A stream of silence keeps this one running as a desktop's does, asking for the
        // latency the sound library asks for itself.
        holder = start_program({"pacat", "--playback", "--device=test_sink",
                                "--latency-msec=150", "--format=s16le", "--rate=44100",
                                "--channels=2"},
                               "/dev/zero");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    static void TearDownTestSuite()
    {
        stop_program(holder);
        stop_program(server);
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
        // The show loads its pictures between opening the output and playing its music, and
        // the output settles meanwhile: it asks for its first buffers only after a quarter to
        // one and a half seconds, and then for several at once. A short module played until it
        // is heard stands for that, and the test's own music follows it.
        const std::vector<uint8_t> bytes = tiny_module(1, 64);
        const uint32_t handle = BASS_MusicLoad(bytes.data(), uint32_t(bytes.size()), 1, 5);
        ASSERT_NE(BASS_Start(), 0);
        ASSERT_NE(BASS_MusicPlay(handle), 0);
        const Clock::time_point start = Clock::now();
        while (row_of(BASS_ChannelGetPosition(handle)) < 4 && seconds_since(start) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(row_of(BASS_ChannelGetPosition(handle)), 4u) << "nothing heard in 20 s";
    }

    void TearDown() override
    {
        BASS_Free();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    static std::string folder;
    static pid_t server;
    static pid_t holder;
};

std::string BassOnSoundServer::folder;
pid_t BassOnSoundServer::server = 0;
pid_t BassOnSoundServer::holder = 0;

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
    // The frame heard is reckoned from the output's requests for buffers, and a busy machine
    // may answer all of them late for a while, shifting it by tens of milliseconds; so three
    // slides, and the middle length is judged.
    std::vector<double> lengths;
    for (int32_t volume : {0, 100, 0}) {
        const Clock::time_point sliding = Clock::now();
        ASSERT_NE(BASS_SlideVolume(volume, 1, 1), 0);
        std::tie(before, after) = bracket(sliding, 3, [] { return BASS_IsSliding() == 0; });
        lengths.push_back((before + after) / 2);
    }
    const std::string measured = "slides of " + std::to_string(lengths[0]) + ", " +
                                 std::to_string(lengths[1]) + " and " +
                                 std::to_string(lengths[2]) + " s";
    std::sort(lengths.begin(), lengths.end());
    EXPECT_GT(lengths[1], 1.0 - 0.05) << measured;
    EXPECT_LT(lengths[1], 1.0 + 0.07)
        << measured << ": a slide ends a second after it was asked for";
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

// The delay is the one the server granted the stream, not the one asked for, and it follows a
// user's own latency setting: on this sink, a little under the setting for a short one and a
// little over half of it for a long one, where the model guesses half plus a buffer.
class BassOnSoundServerWithUsersLatency : public BassOnSoundServer,
                                          public ::testing::WithParamInterface<int> {
    void SetUp() override
    {
        setenv("PULSE_LATENCY_MSEC", std::to_string(GetParam()).c_str(), 1);
        BassOnSoundServer::SetUp();
    }
    void TearDown() override
    {
        BassOnSoundServer::TearDown();
        unsetenv("PULSE_LATENCY_MSEC");
    }
};

TEST_P(BassOnSoundServerWithUsersLatency, TheServerSaysHowLongItsStreamWaits)
{
    const Clock::time_point start = Clock::now();
    while (server_delay_frames() == 0 && seconds_since(start) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(server_delay_frames(), 0u) << "the server told nothing in 5 s";
    // Two seconds of answers, past those of the stream's first moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const double told_ms = server_delay_frames() * 1000.0 / 44100;
    const double asked_ms = GetParam();
    EXPECT_GT(told_ms, 0.4 * asked_ms);
    EXPECT_LT(told_ms, 1.2 * asked_ms + 25);
}

INSTANTIATE_TEST_SUITE_P(Latencies, BassOnSoundServerWithUsersLatency,
                         ::testing::Values(40, 150, 400));

} // namespace
