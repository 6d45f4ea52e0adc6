// The sound card's ring and the time heard.
//
// The callback never renders and never waits for the show's thread, so a busy machine may delay
// the rendering but not the output. Because the rendering runs ahead of the output, the position
// the show is told is worked out from what is heard: the callback notes when it hands each buffer
// over, and the frame heard now follows from the output's schedule so found, the clock and the
// output's delay.
#include "platform/sound_card.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/handover_clock.h"
#include "platform/module_render.h"

constexpr uint32_t ring_frames = 32768; // a power of two, well above the lead plus one buffer
// Positions of the rendered slices, kept for any frame between heard and rendered: six seconds,
// more than any sound server's latency that a user may set.
constexpr uint32_t mark_count = 8 * ring_frames / render_slice_frames;
constexpr uint64_t no_frame = UINT64_MAX;

static uint32_t mix_rate = 44100;

// The ring. Only one thread at a time renders (under sound_lock): it writes frames and advances
// ring_written; the callback alone reads them and advances ring_read. Frames count every frame
// handed over since the output opened, so they are the output's clock: a buffer that found too
// little in the ring is handed over filled with silence all the same and counts whole, and the
// rendering goes on after it (the music pauses rather than falling behind the output).
static float ring[2 * ring_frames];
static std::atomic<uint64_t> ring_written{0};
static std::atomic<uint64_t> ring_read{0};
// The position at the start of each rendered slice, by slice number modulo mark_count.
static std::atomic<uint32_t> slice_positions[mark_count];
// The ring frames where the module started (BASS_MusicPlay) and where its end was rendered.
static std::atomic<uint64_t> play_start_frame{no_frame};
static std::atomic<uint64_t> end_frame{no_frame};

// The whole output's volume, applied as the callback hands frames over rather than as they are
// rendered, so that a render lead does not delay a slide. A slide goes from `from` at ring frame
// `first_frame` to `to` over `frames` frames; it starts at the frame heard when it is asked for,
// so that it ends when it would on an output without delay. What was already handed over keeps
// its volume, and the rest of the slide follows. The show's thread fills the slot the callback is
// not reading, then makes it current; slides come seconds apart, so the callback is long done
// with a slot before it is filled again.
struct VolumeSlide {
    std::atomic<uint64_t> first_frame{0};
    std::atomic<uint64_t> frames{0};
    std::atomic<float> from{1};
    std::atomic<float> to{1};
};
static VolumeSlide volume_slides[2];
static std::atomic<int> current_slide{0};

static float slide_volume_at(const VolumeSlide& slide, uint64_t frame)
{
    uint64_t first = slide.first_frame.load(std::memory_order_relaxed);
    uint64_t frames = slide.frames.load(std::memory_order_relaxed);
    float from = slide.from.load(std::memory_order_relaxed);
    float to = slide.to.load(std::memory_order_relaxed);
    if (frame < first)
        return from;
    if (frame - first >= frames)
        return to;
    return from + (to - from) * float(frame - first) / float(frames);
}

// The buffer the callback handed over last: its first ring frame, its length and when on the
// output's schedule, in nanoseconds of the steady clock (0: none yet). The callback writes them
// between two steps of handover_count, which is odd meanwhile; a reader that sees the count
// change reads again.
// No lock: the show's thread, preempted while holding one, would stall the output.
static std::atomic<uint32_t> handover_count{0};
static std::atomic<uint64_t> handover_first_frame{0};
static std::atomic<uint64_t> handover_frames{0};
static std::atomic<int64_t> handover_time{0};
static HandoverClock handover_clock;     // the callback's own
static uint64_t output_delay_frames = 0; // from a buffer's handover to its first frame heard
static uint64_t heard_frame = 0;         // the show's thread's last answer; never goes back

static void note_position(uint64_t frame, uint32_t position)
{
    slice_positions[(frame / render_slice_frames) % mark_count].store(position,
                                                                      std::memory_order_relaxed);
}

// Renders one slice into the ring and notes its position, and where the end was rendered.
static void render_slice()
{
    uint64_t first = ring_written.load(std::memory_order_relaxed);
    uint64_t read = ring_read.load(std::memory_order_acquire);
    if (first < read) {
        // The output went on with silence where nothing had been rendered: the music resumes
        // after it, and was at the same place all through it.
        for (uint64_t frame = first; frame < read && read - frame <= uint64_t(mark_count) *
                                                                         render_slice_frames;
             frame += render_slice_frames)
            note_position(frame, render_position());
        first = read;
    }
    bool was_playing = render_playing();
    float slice[2 * render_slice_frames];
    uint32_t position = render_frames(slice, render_slice_frames);
    for (uint32_t done = 0; done < render_slice_frames;) {
        uint64_t at = (first + done) % ring_frames;
        uint64_t run = std::min<uint64_t>(ring_frames - at, render_slice_frames - done);
        std::memcpy(ring + 2 * at, slice + 2 * done, run * 2 * sizeof(float));
        done += uint32_t(run);
    }
    note_position(first, position);
    if (was_playing && !render_playing())
        end_frame.store(first + render_slice_frames, std::memory_order_relaxed);
    ring_written.store(first + render_slice_frames, std::memory_order_release);
}

bool card_top_up(uint64_t lead, int slices)
{
    for (int i = 0; i < slices; ++i) {
        uint64_t written = ring_written.load(std::memory_order_relaxed);
        uint64_t read = ring_read.load(std::memory_order_acquire);
        uint64_t queued = written > read ? written - read : 0;
        if (!render_playing() || queued >= lead || queued + render_slice_frames > ring_frames)
            return false;
        render_slice();
    }
    return true;
}

void card_fill(float* out, uint64_t frames, int64_t now_ns)
{
    uint64_t first = ring_read.load(std::memory_order_relaxed);
    uint64_t written = ring_written.load(std::memory_order_acquire);
    uint64_t available = written > first ? written - first : 0;
    uint64_t taken = available < frames ? available : frames;
    for (uint64_t done = 0; done < taken;) {
        uint64_t at = (first + done) % ring_frames;
        uint64_t run = ring_frames - at < taken - done ? ring_frames - at : taken - done;
        std::memcpy(out + 2 * done, ring + 2 * at, run * 2 * sizeof(float));
        done += run;
    }
    const VolumeSlide& slide = volume_slides[current_slide.load(std::memory_order_acquire)];
    if (slide_volume_at(slide, first) != 1 || slide_volume_at(slide, first + taken) != 1) {
        for (uint64_t i = 0; i < taken; ++i) {
            float volume = slide_volume_at(slide, first + i);
            out[2 * i] *= volume;
            out[2 * i + 1] *= volume;
        }
    }
    // Nothing rendered in time (or nothing plays): silence, rather than waiting for it.
    std::memset(out + 2 * taken, 0, (frames - taken) * 2 * sizeof(float));
    ring_read.store(first + frames, std::memory_order_release);
    const int64_t first_ns = int64_t(first / mix_rate) * 1000000000 +
                             int64_t(first % mix_rate) * 1000000000 / int64_t(mix_rate);
    const int64_t punctual_time = note_handover(handover_clock, now_ns, first_ns);
    handover_count.fetch_add(1, std::memory_order_acq_rel);
    handover_first_frame.store(first, std::memory_order_relaxed);
    handover_frames.store(frames, std::memory_order_relaxed);
    handover_time.store(punctual_time, std::memory_order_relaxed);
    handover_count.fetch_add(1, std::memory_order_release);
}

// The ring frame being heard at `now_ns`, from the last handover, never going back and never
// past what was handed over.
static uint64_t heard_frame_at(int64_t now_ns)
{
    uint64_t first, frames;
    int64_t time;
    // The callback writes for a moment; one preempted in the middle is waited for only briefly.
    bool read = false;
    for (int tries = 0; tries < 1000 && !read; ++tries) {
        uint32_t count = handover_count.load(std::memory_order_acquire);
        first = handover_first_frame.load(std::memory_order_relaxed);
        frames = handover_frames.load(std::memory_order_relaxed);
        time = handover_time.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        read = count % 2 == 0 && count == handover_count.load(std::memory_order_relaxed);
    }
    if (!read || time == 0)
        return heard_frame;
    int64_t frame = int64_t(first) + (now_ns - time) * int64_t(mix_rate) / 1000000000 -
                    int64_t(output_delay_frames);
    int64_t last_handed = int64_t(first + frames);
    if (frame > last_handed)
        frame = last_handed;
    if (frame > int64_t(heard_frame))
        heard_frame = uint64_t(frame);
    return heard_frame;
}

// Whether the module plays at ring frame `frame`: from BASS_MusicPlay, before its first frame is
// heard too, until its end is heard.
static bool heard_playing(uint64_t frame)
{
    return play_start_frame.load(std::memory_order_relaxed) != no_frame &&
           frame < end_frame.load(std::memory_order_relaxed);
}

// The position heard at ring frame `frame`.
static uint32_t heard_position(uint64_t frame)
{
    uint64_t start = play_start_frame.load(std::memory_order_relaxed);
    if (start == no_frame || frame < start)
        return 0;
    uint64_t end = end_frame.load(std::memory_order_relaxed);
    if (frame >= end)
        frame = end - 1; // the last slice rendered stays the position
    uint64_t written = ring_written.load(std::memory_order_acquire);
    if (frame >= written)
        return render_position(); // not rendered yet: only when the output has stalled
    return slice_positions[(frame / render_slice_frames) % mark_count].load(
        std::memory_order_relaxed);
}

void card_reset(uint32_t rate, uint64_t delay_frames)
{
    mix_rate = rate;
    output_delay_frames = delay_frames;
    ring_written = ring_read = 0;
    play_start_frame = end_frame = no_frame;
    handover_time = 0;
    handover_clock = HandoverClock{};
    for (VolumeSlide& slide : volume_slides) {
        slide.first_frame = slide.frames = 0;
        slide.from = slide.to = 1;
    }
    heard_frame = 0;
}

void card_loaded()
{
    play_start_frame = end_frame = no_frame;
}

void card_play()
{
    end_frame = no_frame;
    play_start_frame = std::max(ring_written.load(), ring_read.load());
    // The first buffers are rendered here, so the music starts with the next callback.
    card_top_up(card_lead_frames, card_ring_slices);
}

uint32_t card_position(int64_t now_ns)
{
    return heard_position(heard_frame_at(now_ns));
}

bool card_playing(int64_t now_ns)
{
    return heard_playing(heard_frame_at(now_ns));
}

void card_slide(float target, uint64_t frames, int64_t now_ns)
{
    uint64_t first = heard_frame_at(now_ns);
    const VolumeSlide& now = volume_slides[current_slide.load(std::memory_order_relaxed)];
    VolumeSlide& next = volume_slides[1 - current_slide.load(std::memory_order_relaxed)];
    next.from.store(slide_volume_at(now, first), std::memory_order_relaxed);
    next.to.store(target, std::memory_order_relaxed);
    next.first_frame.store(first, std::memory_order_relaxed);
    next.frames.store(frames, std::memory_order_relaxed);
    current_slide.store(1 - current_slide.load(std::memory_order_relaxed),
                        std::memory_order_release);
}

bool card_sliding(bool overdue, int64_t now_ns)
{
    // Until the slide's end is heard.
    const VolumeSlide& slide = volume_slides[current_slide.load(std::memory_order_acquire)];
    uint64_t end = slide.first_frame.load(std::memory_order_relaxed) +
                   slide.frames.load(std::memory_order_relaxed);
    return !overdue && heard_frame_at(now_ns) < end;
}
