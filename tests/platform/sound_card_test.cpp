// The sound card's ring and the time heard, driven as an output would drive it but on a clock of
// the test's own: an output that stops asking for buffers or is removed, and comes back; a silence
// longer than the positions the ring keeps; the handover read while the callback writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/bass.h"
#include "platform/handover_clock.h"
#include "platform/module_render.h"
#include "platform/sound_card.h"
#include "support/timed_modules.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr uint64_t delay_frames = 2048;
constexpr uint64_t buffer_frames = 1024;
constexpr double row_seconds = 0.0390625;
constexpr double delay_seconds = double(delay_frames) / rate;

// Test time: seconds from an arbitrary start, on the steady clock's scale.
int64_t at(double seconds)
{
    return 50'000'000'000 + int64_t(std::llround(seconds * 1e9));
}

float peak(const std::vector<float>& samples, size_t first_frame, size_t end_frame)
{
    float most = 0;
    for (size_t i = 2 * first_frame; i < 2 * end_frame; ++i)
        most = std::max(most, std::fabs(samples[i]));
    return most;
}

class SoundCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        BASS_Free(); // nothing else renders meanwhile
        const std::vector<uint8_t> bytes = tone_module(256);
        ASSERT_TRUE(render_load(bytes.data(), uint32_t(bytes.size()), rate));
        card_reset(rate, delay_frames, at(0));
        ASSERT_TRUE(render_restart());
        card_play(at(0));
    }
    void TearDown() override { render_unload(); }

    // The output asks for a buffer whenever the last has played, from `from` until `to` seconds,
    // with the ring kept filled as the feeding thread would; the show reads the position every
    // 10 ms meanwhile. The buffers handed over are kept in `handed`.
    void run_output(double from, double to)
    {
        handed.clear();
        double next_buffer = from;
        for (double now = from; now < to; now += 0.010) {
            for (; next_buffer <= now; next_buffer += double(buffer_frames) / rate) {
                card_top_up(card_lead_frames, card_ring_slices, at(next_buffer));
                std::vector<float> out(2 * buffer_frames);
                card_fill(out.data(), buffer_frames, at(next_buffer));
                handed.insert(handed.end(), out.begin(), out.end());
            }
            read_position(now);
        }
    }

    // The output is silent from `from` until `to` seconds; the show reads the position every
    // 10 ms and the feeding thread goes on.
    void run_without_output(double from, double to)
    {
        for (double now = from; now < to; now += 0.010) {
            card_top_up(card_lead_frames, card_ring_slices, at(now));
            read_position(now);
        }
    }

    // The row heard at `seconds`, checked never to go back.
    uint32_t read_position(double seconds)
    {
        const uint32_t row = row_of(card_position(at(seconds)));
        EXPECT_GE(row, last_row) << "at " << seconds << " s the music went back";
        last_row = row;
        return row;
    }

    // The row heard at `seconds` had the output never stopped.
    static double uninterrupted_row(double seconds)
    {
        return (seconds - delay_seconds) / row_seconds;
    }

    std::vector<float> handed;
    uint32_t last_row = 0;
};

// The music's clock goes on on the wall clock when the output goes away, whether it just stops
// asking (after a quarter of a second) or is reported removed (at once); when it comes back it
// is handed the music from where the show is, faded in, and the time heard goes on from there.
TEST_F(SoundCard, ALostOutputLeavesTheMusicOnTheWallClockUntilItComesBack)
{
    run_output(0, 1.0);
    EXPECT_NEAR(read_position(1.0), uninterrupted_row(1.0), 1.5);

    card_lose(at(1.0)); // reported removed; an output that only stops is found out by itself
    run_without_output(1.0, 2.0);
    const uint32_t at_2 = read_position(2.0);
    run_without_output(2.0, 3.0);
    const uint32_t at_3 = read_position(3.0);
    const double rows_in_a_second = 1.0 / row_seconds;
    EXPECT_NEAR(double(at_3 - at_2), rows_in_a_second, 1.5) << "the wall clock's pace";
    EXPECT_NEAR(at_3, uninterrupted_row(3.0), 1.5) << "no time lost when the loss is reported";

    card_reopened(delay_frames, at(3.0));
    run_output(3.0, 4.0);
    EXPECT_EQ(handed[0], 0.0f) << "faded in from silence";
    EXPECT_LT(peak(handed, 0, 100), 0.1f * peak(handed, 1500, 2048)) << "faded in";
    EXPECT_GT(peak(handed, 1500, 2048), 0.1f) << "the tone is heard again";
    EXPECT_NEAR(read_position(4.0), uninterrupted_row(4.0), 1.5)
        << "the time heard goes on where the wall clock had taken it";
}

TEST_F(SoundCard, AnOutputThatStopsAskingIsLostAfterAQuarterOfASecond)
{
    run_output(0, 1.0);
    run_without_output(1.0, 2.0); // no buffer asked for after about 1.0 s
    const uint32_t at_2 = read_position(2.0);
    run_without_output(2.0, 3.0);
    const uint32_t at_3 = read_position(3.0);
    EXPECT_NEAR(double(at_3 - at_2), 1.0 / row_seconds, 1.5) << "the wall clock's pace";
    // The picture waited from the last frame handed over until the loss was found out.
    EXPECT_LT(at_3, uninterrupted_row(3.0) - 0.15 / row_seconds);
    EXPECT_GT(at_3, uninterrupted_row(3.0) - 0.30 / row_seconds);

    run_output(3.0, 4.0); // asks again by itself
    EXPECT_EQ(handed[0], 0.0f) << "faded in from silence";
    EXPECT_NEAR(double(read_position(4.0) - at_3), 1.0 / row_seconds, 1.5)
        << "the time heard goes on from the wall clock's";
}

// The output handed over silence for longer than the ring keeps positions (the rendering could
// not keep up): the music resumes after it, and was at the same place all through the last of it.
TEST_F(SoundCard, AfterASilenceLongerThanTheRingRemembersTheMusicWasWhereItStopped)
{
    const uint32_t stopped_at = render_position(); // card_play rendered the first lead
    ASSERT_GT(row_of(stopped_at), 0u);
    double now = 0;
    for (; now < 8.0; now += double(buffer_frames) / rate) { // no rendering meanwhile
        std::vector<float> out(2 * buffer_frames);
        card_fill(out.data(), buffer_frames, at(now));
    }
    card_top_up(card_lead_frames, card_ring_slices, at(now));
    EXPECT_EQ(card_position(at(now)), stopped_at);
}

// The callback's handover is read whole or not at all while the callback keeps writing it.
TEST(HandoverSlot, AReaderSeesWholeHandoversOnly)
{
    HandoverSlot slot;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint64_t i = 1; !stop.load(std::memory_order_relaxed); ++i)
            publish_handover(slot, Handover{i, 2 * i, int64_t(3 * i), int64_t(4 * i),
                                            uint32_t(i)});
    });
    int whole = 0;
    for (int reads = 0; reads < 200000; ++reads) {
        Handover seen;
        if (!read_handover(slot, seen))
            continue;
        ++whole;
        const uint64_t i = seen.first_frame;
        ASSERT_EQ(seen.frames, 2 * i);
        ASSERT_EQ(seen.scheduled_ns, int64_t(3 * i));
        ASSERT_EQ(seen.handed_ns, int64_t(4 * i));
        ASSERT_EQ(seen.loss, uint32_t(i));
    }
    stop = true;
    writer.join();
    EXPECT_GT(whole, 0);
}

} // namespace
