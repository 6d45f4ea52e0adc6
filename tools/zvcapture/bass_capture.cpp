// The sound library on the capture's clock: the module is rendered by the same code the real
// library plays it with, for exactly the time that passes on the frame clock, and its position
// is read where the rendering stands, the frame's start.
#include "platform/bass.h"

#include <libopenmpt/libopenmpt.hpp>

#include <sstream>

#include "app/demo.h"
#include "platform/module_render.h"
#include "zvcapture/capture.h"
#include "zvcapture/encoder.h"

constexpr double slide_seconds = 1.0; // as long as the real library's volume slide

static bool started = false;
static bool output_running = false;
static uint32_t module_handle = 0;
static double show_seconds = 0; // from the music's start to the show's end, for the progress

static bool is_loaded(uint32_t handle)
{
    return started && render_has_module() && handle != 0 && handle == module_handle;
}

void music_render_on(uint64_t frames)
{
    static float samples[2 * 4096];
    while (frames > 0) {
        const uint32_t count = frames < 4096 ? uint32_t(frames) : 4096;
        render_frames(samples, count);
        encoder_write_samples(samples, count);
        frames -= count;
    }
}

// How long the show will run: until the music reaches the order that ends it (or its end), then
// the slow-down and the fade. Only for the progress report; the clock decides the real length.
static double estimate_show_seconds(const void* data, uint32_t length)
{
    try {
        std::ostringstream remarks;
        openmpt::module module(static_cast<const uint8_t*>(data), length, remarks);
        double seconds = module.get_duration_seconds();
        if (int32_t(end_order) < module.get_num_orders())
            seconds = module.set_position_order_row(int32_t(end_order), 0);
        return seconds + 0.53 + slide_seconds;
    } catch (...) {
        return 0;
    }
}

uint32_t BASS_GetVersion()
{
    return bass_version;
}

int32_t BASS_Init(int32_t, uint32_t rate, uint32_t, void*)
{
    if (started || rate != capture_sample_rate)
        return 0;
    started = true;
    output_running = false;
    render_slide_volume(1, 0);
    return 1;
}

uint32_t BASS_MusicLoad(const void* data, uint32_t length, uint32_t, uint32_t)
{
    if (!started || !render_load(data, length, capture_sample_rate))
        return 0;
    show_seconds = estimate_show_seconds(data, length);
    module_handle = 1;
    return module_handle;
}

int32_t BASS_Start()
{
    if (!started)
        return 0;
    output_running = true;
    return 1;
}

int32_t BASS_MusicPlay(uint32_t handle)
{
    if (!is_loaded(handle) || !render_restart())
        return 0;
    // The video's time runs from the music's first sample.
    capture_start_clock(show_seconds);
    return 1;
}

uint32_t BASS_ChannelGetPosition(uint32_t handle)
{
    if (!is_loaded(handle))
        return bass_no_position;
    uint32_t position = 0;
    render_peek(&position);
    return position;
}

uint32_t BASS_ChannelIsActive(uint32_t handle)
{
    uint32_t position = 0;
    return is_loaded(handle) && render_peek(&position) ? bass_playing : bass_stopped;
}

int32_t BASS_ChannelSetAttributes(uint32_t handle, int32_t rate, int32_t volume, int32_t panning)
{
    if (!is_loaded(handle) || !render_attributes_valid(rate, volume, panning))
        return 0;
    // Everything up to the clock is rendered already: the change takes effect now.
    render_set_attributes(rate, volume, panning);
    return 1;
}

int32_t BASS_SlideVolume(int32_t volume, int32_t, int32_t)
{
    if (!started || volume < 0 || volume > 100)
        return 0;
    render_slide_volume(float(volume) / 100,
                        output_running ? uint64_t(slide_seconds * capture_sample_rate) : 0);
    return 1;
}

int32_t BASS_IsSliding()
{
    // The slide moves with the rendering, which keeps up with the clock: it ends on time.
    return started && render_slide_frames_left() > 0;
}

int32_t BASS_Free()
{
    if (!started)
        return 0;
    // The module goes, but the clock runs on: what is rendered from here is silence.
    render_unload();
    module_handle = 0;
    started = false;
    output_running = false;
    return 1;
}

void* get_foreground_window()
{
    return nullptr;
}
