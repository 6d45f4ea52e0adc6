// The sound library without sound output: the music keeps the wall clock's time. Before anything
// reads or changes the music, what the wall clock says has played since output began is
// rendered, into nowhere.
#include <chrono>
#include <new>

#include "platform/module_render.h"
#include "platform/sound_driver.h"

using Clock = std::chrono::steady_clock;

// The wall clock's frames are rendered in pieces of at most this many.
constexpr uint32_t piece_frames = 512;

static uint32_t mix_rate = 0;
static bool running = false;
static Clock::time_point origin;  // when output began
static uint64_t frames_played = 0; // since then
static float* scratch = nullptr;   // where the output goes

static bool open_silence(uint32_t rate, const char**)
{
    scratch = new (std::nothrow) float[2 * piece_frames];
    mix_rate = rate;
    running = false;
    return scratch != nullptr;
}

static void close_silence()
{
    delete[] scratch;
    scratch = nullptr;
    running = false;
}

static void start_silence()
{
    running = true;
    origin = Clock::now();
    frames_played = 0;
}

static void catch_up_silence()
{
    if (!running)
        return;
    double elapsed = std::chrono::duration<double>(Clock::now() - origin).count();
    uint64_t due = uint64_t(elapsed * mix_rate);
    while (frames_played < due) {
        uint64_t left = due - frames_played;
        uint32_t count = left < piece_frames ? uint32_t(left) : piece_frames;
        render_frames(scratch, count);
        frames_played += count;
    }
}

static void slide_silence(float target, uint64_t frames)
{
    render_slide_volume(target, frames);
}

static bool sliding_silence(bool overdue)
{
    if (overdue)
        render_finish_slide();
    return render_slide_frames_left() > 0;
}

const SoundDriver sound_silence = {
    open_silence,     close_silence,   nullptr,       start_silence, nullptr,
    catch_up_silence, render_position, render_playing, slide_silence, sliding_silence,
};
