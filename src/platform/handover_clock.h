// When a sound output takes its buffers, as the schedule that tells what is heard now.
//
// A sound server asks for each buffer as room frees up in its queue, but now and then for two at
// once, and a busy machine answers late: a buffer handed over late is not heard later, it only
// waited less in the queue. So the handover that came most punctually of the last few keeps the
// time, and a late one changes nothing. Few enough that the output's clock and ours cannot part
// meanwhile, and that after the output really stalls its new schedule soon takes over.
#pragma once

#include <algorithm>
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
