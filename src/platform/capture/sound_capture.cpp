// The sound library's output in a capture: the capture program renders the module for exactly
// the time that passes on its frame clock, so the position heard is where the rendering stands,
// the frame's start.
#include "platform/capture/capture_sink.h"

#include "platform/module_render.h"
#include "platform/sound_driver.h"

static bool open_capture(uint32_t rate, const char**)
{
    return rate == capture_clock_rate();
}

static void close_capture()
{
    // The module goes, but the clock runs on: what is rendered from here is silence.
}

static uint32_t capture_position()
{
    uint32_t position = 0;
    render_peek(&position);
    return position;
}

static bool capture_playing()
{
    uint32_t position = 0;
    return render_peek(&position);
}

static void capture_slide(float target, uint64_t frames)
{
    render_slide_volume(target, frames);
}

static bool capture_sliding(bool)
{
    // The slide moves with the rendering, which keeps up with the clock, not the wall's: it ends
    // on time however long the capture takes.
    return render_slide_frames_left() > 0;
}

const SoundDriver sound_output = {
    open_capture,     close_capture,   nullptr,       nullptr,         capture_start_clock,
    nullptr,          capture_position, capture_playing, capture_slide, capture_sliding,
};
// A capture has no wall clock to keep: without sound the music goes by the frame clock as well.
const SoundDriver sound_silence = sound_output;

void* get_foreground_window()
{
    return nullptr;
}
