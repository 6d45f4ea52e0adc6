// The sound card's ring and the time heard.
//
// The callback never renders and never waits for the show's thread, so a busy machine may delay
// the rendering but not the output. Because the rendering runs ahead of the output, the position
// the show is told is worked out from what is heard: the callback notes when it hands each buffer
// over, and the frame heard now follows from the output's schedule so found, the clock and the
// output's delay.
//
// An output can go away: its server dies, or its stream waits for a sink that does not play.
// Then the music's clock goes on from the frame last heard on the wall clock, and the rendering
// with it, so the picture never stalls; when the output asks again, it is handed the music from
// where the show is, faded in.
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
constexpr uint64_t mark_window_frames = uint64_t(mark_count) * render_slice_frames;
constexpr uint64_t no_frame = UINT64_MAX;
// No handover for this long and the output counts as lost: longer than the sound server holds,
// so what was handed over has been played out by then, and short enough that the picture's
// pause is barely seen.
constexpr int64_t stall_ns = 250'000'000;
// An output that has not asked for anything yet is given this long: SDL's PulseAudio output asks
// for its first buffer up to a second and a half after it opens.
constexpr int64_t start_grace_ns = 2'000'000'000;
// Music heard again after a loss fades in over this long, so that it does not click.
constexpr uint32_t fade_in_ms = 30;

static uint32_t mix_rate = 44100;

// The ring. Only one thread at a time renders (under sound_lock): it writes frames and advances
// ring_written; the callback alone reads them and advances ring_read. Frames count every frame
// handed over since the output opened, so they are the output's clock: a buffer that found too
// little in the ring is handed over filled with silence all the same and counts whole, and the
// rendering goes on after it (the music pauses rather than falling behind the output). After a
// loss of the output the callback skips the frames the wall clock has passed meanwhile.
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

// The buffer handed over last, for the show's thread. No lock: the show's thread, preempted while
// holding one, would stall the output.
static HandoverSlot handover;
static HandoverClock handover_clock; // the callback's own
// From a buffer's handover to its first frame heard; set when an output opens.
static std::atomic<uint64_t> output_delay_frames{0};

// While the output is lost, ring frame f is heard at lost_origin_ns + f / mix_rate on the wall
// clock (0: not lost). Each loss has a number; the callback, once it runs again, goes on from
// where that clock is and says in its handovers which loss it has come back from.
static std::atomic<int64_t> lost_origin_ns{0};
static std::atomic<uint32_t> loss_count{0};
static uint32_t resumed_loss = 0;        // the callback's own: the loss it came back from last
static uint64_t fade_in_from = no_frame; // the callback's own: the first frame heard again

// The show's thread's own.
static bool lost = false;
static int64_t opened_ns = 0;    // when the output opened
static uint64_t heard_frame = 0; // the last answer; never goes back

static int64_t frames_to_ns(uint64_t frames)
{
    return int64_t(frames / mix_rate) * 1000000000 +
           int64_t(frames % mix_rate) * 1000000000 / int64_t(mix_rate);
}

static uint64_t ns_to_frames(int64_t ns)
{
    if (ns <= 0)
        return 0;
    return uint64_t(ns / 1000000000) * mix_rate +
           uint64_t(ns % 1000000000) * mix_rate / 1000000000;
}

// The ring frame the output takes next: where the callback stands, or while the output is lost,
// where the wall clock says it would go on from.
static uint64_t next_handed_frame(int64_t now_ns)
{
    uint64_t read = ring_read.load(std::memory_order_acquire);
    int64_t origin = lost_origin_ns.load(std::memory_order_acquire);
    if (origin == 0)
        return read;
    return std::max(read, ns_to_frames(now_ns - origin) +
                              output_delay_frames.load(std::memory_order_relaxed));
}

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
        // after it, and was at the same place all through it. Only the last window's worth of
        // places can be kept, and only those can still be asked for.
        uint64_t from = read - first > mark_window_frames ? read - mark_window_frames : first;
        for (uint64_t frame = from; frame < read; frame += render_slice_frames)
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

bool card_top_up(uint64_t lead, int slices, int64_t now_ns)
{
    for (int i = 0; i < slices; ++i) {
        uint64_t written = ring_written.load(std::memory_order_relaxed);
        // While the output is lost, what lies before the frame it would go on from is never
        // handed over: the music renders on through it, in time with the wall clock.
        uint64_t taken = next_handed_frame(now_ns);
        uint64_t queued = written > taken ? written - taken : 0;
        if (!render_playing() || queued >= lead || queued + render_slice_frames > ring_frames)
            return false;
        render_slice();
    }
    return true;
}

void card_fill(float* out, uint64_t frames, int64_t now_ns)
{
    uint64_t first = ring_read.load(std::memory_order_relaxed);
    uint32_t loss = loss_count.load(std::memory_order_acquire);
    if (loss != resumed_loss) {
        // Back after a loss: on from where the wall clock has taken the music, faded in, on a
        // schedule of its own.
        resumed_loss = loss;
        int64_t origin = lost_origin_ns.load(std::memory_order_relaxed);
        if (origin != 0)
            first = std::max(first, ns_to_frames(now_ns - origin) +
                                        output_delay_frames.load(std::memory_order_relaxed));
        fade_in_from = first;
        handover_clock = HandoverClock{};
    }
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
    const uint64_t fade_frames = uint64_t(mix_rate) * fade_in_ms / 1000;
    const bool fading = fade_in_from != no_frame && first < fade_in_from + fade_frames;
    if (fading || slide_volume_at(slide, first) != 1 ||
        slide_volume_at(slide, first + taken) != 1) {
        for (uint64_t i = 0; i < taken; ++i) {
            float volume = slide_volume_at(slide, first + i);
            if (fading && first + i < fade_in_from + fade_frames)
                volume *= float(first + i - fade_in_from) / float(fade_frames);
            out[2 * i] *= volume;
            out[2 * i + 1] *= volume;
        }
    }
    // Nothing rendered in time (or nothing plays): silence, rather than waiting for it.
    std::memset(out + 2 * taken, 0, (frames - taken) * 2 * sizeof(float));
    ring_read.store(first + frames, std::memory_order_release);
    const int64_t first_ns = frames_to_ns(first);
    publish_handover(handover, Handover{first, frames,
                                        note_handover(handover_clock, now_ns, first_ns), now_ns,
                                        resumed_loss});
}

// From now on the music keeps the wall clock's time, from the frame heard last.
static void lose_output(int64_t now_ns)
{
    lost = true;
    int64_t origin = now_ns - frames_to_ns(heard_frame);
    lost_origin_ns.store(origin != 0 ? origin : 1, std::memory_order_relaxed);
    loss_count.store(loss_count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// The ring frame being heard at `now_ns`, never going back: from the output's schedule, never
// past what was handed over, or while the output is lost, from the wall clock.
static uint64_t heard_frame_at(int64_t now_ns)
{
    Handover last;
    bool read = read_handover(handover, last);
    if (lost && read && last.loss == loss_count.load(std::memory_order_relaxed)) {
        lost = false; // heard again
        lost_origin_ns.store(0, std::memory_order_release);
    }
    if (!lost) {
        // Waiting for an output that has stopped asking would stop the show with it.
        int64_t asked_last = last.scheduled_ns != 0 ? last.handed_ns : opened_ns;
        int64_t patience = last.scheduled_ns != 0 ? stall_ns : start_grace_ns;
        if (read && now_ns - asked_last > patience)
            lose_output(now_ns);
    }
    int64_t frame;
    if (lost) {
        frame = int64_t(ns_to_frames(now_ns - lost_origin_ns.load(std::memory_order_relaxed)));
    } else {
        if (!read || last.scheduled_ns == 0)
            return heard_frame;
        frame = int64_t(last.first_frame) +
                (now_ns - last.scheduled_ns) * int64_t(mix_rate) / 1000000000 -
                int64_t(output_delay_frames.load(std::memory_order_relaxed));
        frame = std::min(frame, int64_t(last.first_frame + last.frames));
    }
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
        return render_position(); // not rendered yet: the rendering has fallen behind
    return slice_positions[(frame / render_slice_frames) % mark_count].load(
        std::memory_order_relaxed);
}

void card_reset(uint32_t rate, uint64_t delay_frames, int64_t now_ns)
{
    mix_rate = rate;
    output_delay_frames = delay_frames;
    ring_written = ring_read = 0;
    play_start_frame = end_frame = no_frame;
    handover.count = 0;
    handover.scheduled_ns = 0;
    handover.loss = 0;
    handover_clock = HandoverClock{};
    for (VolumeSlide& slide : volume_slides) {
        slide.first_frame = slide.frames = 0;
        slide.from = slide.to = 1;
    }
    lost_origin_ns = 0;
    loss_count = 0;
    resumed_loss = 0;
    fade_in_from = no_frame;
    lost = false;
    opened_ns = now_ns;
    heard_frame = 0;
}

void card_reopened(uint64_t delay_frames, int64_t now_ns)
{
    output_delay_frames.store(delay_frames, std::memory_order_relaxed);
    if (!lost)
        lose_output(now_ns);
}

void card_set_delay(uint64_t delay_frames)
{
    output_delay_frames.store(delay_frames, std::memory_order_relaxed);
}

void card_lose(int64_t now_ns)
{
    heard_frame_at(now_ns);
    if (!lost)
        lose_output(now_ns);
}

void card_loaded()
{
    play_start_frame = end_frame = no_frame;
}

void card_play(int64_t now_ns)
{
    end_frame = no_frame;
    // Rendering goes on from where the output takes the next frame; nothing before it is heard.
    uint64_t start = std::max(ring_written.load(), next_handed_frame(now_ns));
    ring_written.store(start, std::memory_order_release);
    play_start_frame = start;
    // The first buffers are rendered here, so the music starts with the next callback.
    card_top_up(card_lead_frames, card_ring_slices, now_ns);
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
