// The output's schedule from its handovers: a buffer handed over late or early in a pair keeps
// the schedule, and a real stall of the output moves it once the window has passed.
#include <gtest/gtest.h>

#include "platform/handover_clock.h"

namespace {

constexpr int64_t buffer_ns = 23'219'955; // 1024 frames at 44.1 kHz

// Hands over `count` buffers from buffer `first` on, each `late_ns` after the schedule that
// starts at `start_ns`; returns the schedule's time of the last.
int64_t hand_over(HandoverClock& clock, int first, int count, int64_t start_ns, int64_t late_ns)
{
    int64_t time = 0;
    for (int i = first; i < first + count; ++i)
        time = note_handover(clock, start_ns + i * buffer_ns + late_ns, i * buffer_ns);
    return time;
}

TEST(HandoverClock, LateHandoversKeepTheSchedule)
{
    HandoverClock clock;
    const int64_t start = 5'000'000'000;
    EXPECT_EQ(hand_over(clock, 0, 1, start, 0), start) << "the first is the schedule";
    EXPECT_EQ(hand_over(clock, 1, 10, start, 0), start + 10 * buffer_ns);
    // A busy machine answers three requests 40 ms late, or the server asks for two at once.
    EXPECT_EQ(hand_over(clock, 11, 3, start, 40'000'000), start + 13 * buffer_ns);
    EXPECT_EQ(note_handover(clock, start + 15 * buffer_ns, 14 * buffer_ns), start + 14 * buffer_ns);
    // Earlier than the schedule: the schedule was late, and this one keeps the time from now.
    EXPECT_EQ(hand_over(clock, 15, 1, start, -5'000'000), start + 15 * buffer_ns - 5'000'000);
    EXPECT_EQ(hand_over(clock, 16, 4, start, 0), start + 19 * buffer_ns - 5'000'000);
}

TEST(HandoverClock, AfterARealStallTheNewScheduleTakesOver)
{
    HandoverClock clock;
    const int64_t start = 1'000'000'000;
    hand_over(clock, 0, 40, start, 0);
    // The output ran dry for half a second: what follows is heard that much later, for good.
    const int64_t stall = 500'000'000;
    EXPECT_EQ(hand_over(clock, 40, HandoverClock::window - 1, start, stall),
              start + (40 + HandoverClock::window - 2) * buffer_ns)
        << "within the window the old schedule holds";
    EXPECT_EQ(hand_over(clock, 40 + HandoverClock::window - 1, 1, start, stall),
              start + (40 + HandoverClock::window - 1) * buffer_ns + stall)
        << "a window later the new one";
}

} // namespace
