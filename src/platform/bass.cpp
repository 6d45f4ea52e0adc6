// The sound library's rules, one copy for every world: start-up and its arguments, module handles,
// attribute ranges and how long the closing slide lasts. Where the samples go and how the time
// heard is told belong to the output started (sound_driver.h): the world's own output for the
// default device, the wall clock for no sound. The module itself is module_render's.
#include "platform/bass.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/module_render.h"
#include "platform/sound_driver.h"

using Clock = std::chrono::steady_clock;

constexpr uint32_t min_mix_rate = 8000; // mixing rates BASS_Init accepts
constexpr uint32_t max_mix_rate = 192000;
// A slide on an output that has stalled must still end: after this long it is over.
constexpr double slide_limit_seconds = 2.0;

std::mutex sound_lock;

static const SoundDriver* driver = nullptr; // the output started; null when not started
static uint32_t mix_rate = 0;
static bool output_running = false;         // BASS_Start has run
static uint32_t module_handle = 0;
static uint32_t next_handle = 1;
static Clock::time_point slide_began;
static uint32_t position_read = 0;

static bool is_loaded(uint32_t handle)
{
    return driver && render_has_module() && handle != 0 && handle == module_handle;
}

static void catch_up()
{
    if (driver->catch_up)
        driver->catch_up();
}

uint32_t sound_position_read()
{
    std::lock_guard<std::mutex> guard(sound_lock);
    return position_read;
}

uint32_t BASS_GetVersion()
{
    return bass_version;
}

int32_t BASS_Init(int32_t device, uint32_t rate, uint32_t, void*)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (driver || rate < min_mix_rate || rate > max_mix_rate)
        return 0;
    const SoundDriver* chosen = device == bass_default_device    ? &sound_output
                                : device == bass_no_sound_device ? &sound_silence
                                                                 : nullptr;
    if (!chosen)
        return 0;
    render_slide_volume(1, 0);
    const char* why = nullptr;
    if (!chosen->open(rate, &why)) {
        if (why)
            std::fprintf(stderr, "no sound output (%s): the music plays silently\n", why);
        return 0;
    }
    driver = chosen;
    mix_rate = rate;
    output_running = false;
    return 1;
}

uint32_t BASS_MusicLoad(const void* data, uint32_t length, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!driver)
        return 0;
    catch_up();
    if (!render_load(data, length, mix_rate))
        return 0;
    module_handle = next_handle++;
    if (next_handle == 0)
        next_handle = 1;
    if (driver->loaded)
        driver->loaded();
    return module_handle;
}

int32_t BASS_Start()
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!driver)
        return 0;
    if (!output_running) {
        output_running = true;
        if (driver->start)
            driver->start();
    }
    return 1;
}

int32_t BASS_MusicPlay(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!is_loaded(handle))
        return 0;
    catch_up();
    if (!render_restart())
        return 0;
    if (driver->play)
        driver->play();
    return 1;
}

uint32_t BASS_ChannelGetPosition(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!is_loaded(handle))
        return bass_no_position;
    catch_up();
    position_read = driver->position();
    return position_read;
}

uint32_t BASS_ChannelIsActive(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!is_loaded(handle))
        return bass_stopped;
    catch_up();
    return driver->playing() ? bass_playing : bass_stopped;
}

int32_t BASS_ChannelSetAttributes(uint32_t handle, int32_t rate, int32_t volume, int32_t panning)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!is_loaded(handle) || !render_attributes_valid(rate, volume, panning))
        return 0;
    catch_up(); // the time so far plays at the old rate
    render_set_attributes(rate, volume, panning);
    return 1;
}

int32_t BASS_SlideVolume(int32_t volume, int32_t, int32_t)
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!driver || volume < 0 || volume > 100)
        return 0;
    catch_up();
    // Before output runs nothing is heard, so there is nothing to wait for.
    driver->slide(float(volume) / 100,
                  output_running ? uint64_t(bass_slide_seconds * mix_rate) : 0);
    slide_began = Clock::now();
    return 1;
}

int32_t BASS_IsSliding()
{
    std::lock_guard<std::mutex> guard(sound_lock);
    if (!driver)
        return 0;
    catch_up();
    double elapsed = std::chrono::duration<double>(Clock::now() - slide_began).count();
    return driver->sliding(elapsed >= slide_limit_seconds);
}

int32_t BASS_Free()
{
    const SoundDriver* closing = nullptr;
    {
        std::lock_guard<std::mutex> guard(sound_lock);
        if (!driver)
            return 0;
        closing = driver;
    }
    closing->close();
    std::lock_guard<std::mutex> guard(sound_lock);
    render_unload();
    module_handle = 0;
    driver = nullptr;
    output_running = false;
    position_read = 0;
    render_finish_slide();
    return 1;
}
