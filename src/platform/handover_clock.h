// When a sound output takes its buffers, as the schedule that tells what is heard now, and how
// the output's callback tells the show's thread about its latest handover without a lock.
//
// A sound server asks for each buffer as room frees up in its queue, but now and then for two at
// once, and a busy machine answers late: a buffer handed over late is not heard later, it only
// waited less in the queue. So the handover that came most punctually of the last few keeps the
// time, and a late one changes nothing. Few enough that the output's clock and ours cannot part
// meanwhile, and that after the output really stalls its new schedule soon takes over.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

struct HandoverClock {
    static constexpr int window = 16;
    int64_t leads[window]; // when each was handed over, less the time of its first frame
    int kept = 0;
    int next = 0;
};

// Notes a buffer handed over at `handed_at_ns` whose first frame is `first_frame_ns` into the
// output; returns when that buffer would have been handed over on the schedule of the most
// punctual of the last few.
inline int64_t note_handover(HandoverClock& clock, int64_t handed_at_ns, int64_t first_frame_ns)
{
    clock.leads[clock.next] = handed_at_ns - first_frame_ns;
    clock.next = (clock.next + 1) % HandoverClock::window;
    clock.kept = std::min(clock.kept + 1, HandoverClock::window);
    return *std::min_element(clock.leads, clock.leads + clock.kept) + first_frame_ns;
}

// One handover as the show's thread reads it: the buffer's first frame and length, when it was
// due on the output's schedule and when it was really handed over (steady clock, nanoseconds),
// and the number of the last loss of the output that the callback had come back from.
struct Handover {
    uint64_t first_frame = 0;
    uint64_t frames = 0;
    int64_t scheduled_ns = 0; // 0: none yet
    int64_t handed_ns = 0;
    uint32_t loss = 0;
};

// The latest handover, written by the callback alone. The writer makes `count` odd, then writes,
// then makes it even again; a reader that sees it odd or changed reads again. A release fence
// after the first step keeps the fields' stores from being seen before the count turned odd (a
// release operation alone would not hold back the stores after it).
struct HandoverSlot {
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> first_frame{0};
    std::atomic<uint64_t> frames{0};
    std::atomic<int64_t> scheduled_ns{0};
    std::atomic<int64_t> handed_ns{0};
    std::atomic<uint32_t> loss{0};
};

inline void publish_handover(HandoverSlot& slot, const Handover& handover)
{
    uint32_t count = slot.count.load(std::memory_order_relaxed);
    slot.count.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.first_frame.store(handover.first_frame, std::memory_order_relaxed);
    slot.frames.store(handover.frames, std::memory_order_relaxed);
    slot.scheduled_ns.store(handover.scheduled_ns, std::memory_order_relaxed);
    slot.handed_ns.store(handover.handed_ns, std::memory_order_relaxed);
    slot.loss.store(handover.loss, std::memory_order_relaxed);
    slot.count.store(count + 2, std::memory_order_release);
}

// Reads the latest handover into `handover`; false when the writer kept writing through `tries`
// attempts (the callback preempted in the middle is waited for only briefly).
inline bool read_handover(const HandoverSlot& slot, Handover& handover, int tries = 1000)
{
    for (int i = 0; i < tries; ++i) {
        uint32_t count = slot.count.load(std::memory_order_acquire);
        handover.first_frame = slot.first_frame.load(std::memory_order_relaxed);
        handover.frames = slot.frames.load(std::memory_order_relaxed);
        handover.scheduled_ns = slot.scheduled_ns.load(std::memory_order_relaxed);
        handover.handed_ns = slot.handed_ns.load(std::memory_order_relaxed);
        handover.loss = slot.loss.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (count % 2 == 0 && count == slot.count.load(std::memory_order_relaxed))
            return true;
    }
    return false;
}
