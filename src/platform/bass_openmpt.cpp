// The sound library over libopenmpt (decoding) and SDL2 audio (output), with a no-sound
// device of its own whose music keeps wall-clock time.
#include "platform/bass.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/module_render.h"

using Clock = std::chrono::steady_clock;

// Output buffers are kept short: the position heard is at most one buffer behind the one
// rendered, and reported as the one heard.
constexpr uint16_t buffer_frames = 512;
constexpr int32_t min_rate = 100;      // playback rates a channel accepts, in Hz
constexpr int32_t max_rate = 100000;
constexpr uint32_t min_mix_rate = 8000; // mixing rates BASS_Init accepts
constexpr uint32_t max_mix_rate = 192000;
constexpr double slide_seconds = 1.0;
// A slide on an output that has stalled must still end: after this long it is over.
constexpr double slide_limit_seconds = 2.0;

// Everything below is shared with SDL's audio thread and guarded by `lock`.
static std::mutex lock;
static bool started = false;
static bool output_running = false;     // BASS_Start has run
static int32_t device = 0;
static uint32_t mix_rate = 0;
static SDL_AudioDeviceID sdl_device = 0;

static uint32_t module_handle = 0;
static uint32_t next_handle = 1;
static uint32_t queued_position = 0;   // at the start of the buffer last handed to SDL
static uint32_t heard_position = 0;
static Clock::time_point slide_began;

static Clock::time_point clock_origin;  // no-sound device: when output started
static uint64_t clock_frames = 0;       // no-sound device: frames "played" since then
static float* scratch = nullptr;        // no-sound device: where its output goes

static void SDLCALL fill_output(void*, Uint8* stream, int length)
{
    std::lock_guard<std::mutex> guard(lock);
    // SDL asks for the next buffer as the one handed over before starts to play.
    heard_position = queued_position;
    queued_position =
        render_frames(reinterpret_cast<float*>(stream), uint32_t(length) / (2 * sizeof(float)));
}

// No-sound device: renders what the wall clock says has been played since the last call,
// into nowhere. Caller holds `lock`.
static void advance_clock()
{
    if (device != bass_no_sound_device || !output_running)
        return;
    double elapsed = std::chrono::duration<double>(Clock::now() - clock_origin).count();
    uint64_t due = uint64_t(elapsed * mix_rate);
    while (clock_frames < due) {
        uint64_t left = due - clock_frames;
        uint32_t count = left < buffer_frames ? uint32_t(left) : buffer_frames;
        render_frames(scratch, count);
        clock_frames += count;
    }
    heard_position = render_position();
}

static bool open_default_output()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // These drivers play to nowhere and keep poor time; the no-sound device does better.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(mix_rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = buffer_frames;
    want.callback = fill_output;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

static void release_module()
{
    render_unload();
    module_handle = 0;
    queued_position = heard_position = 0;
}

static bool is_loaded(uint32_t handle)
{
    return started && render_has_module() && handle != 0 && handle == module_handle;
}

uint32_t BASS_GetVersion()
{
    return bass_version;
}

int32_t BASS_Init(int32_t requested_device, uint32_t rate, uint32_t, void*)
{
    std::lock_guard<std::mutex> guard(lock);
    if (started || rate < min_mix_rate || rate > max_mix_rate)
        return 0;
    mix_rate = rate;
    if (requested_device == bass_default_device) {
        if (!open_default_output())
            return 0;
    } else if (requested_device == bass_no_sound_device) {
        scratch = new (std::nothrow) float[2 * buffer_frames];
        if (!scratch)
            return 0;
    } else {
        return 0;
    }
    device = requested_device;
    started = true;
    output_running = false;
    render_slide_volume(1, 0);
    return 1;
}

uint32_t BASS_MusicLoad(const void* data, uint32_t length, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started)
        return 0;
    advance_clock();
    if (!render_load(data, length, mix_rate))
        return 0;
    module_handle = next_handle++;
    if (next_handle == 0)
        next_handle = 1;
    queued_position = heard_position = 0;
    return module_handle;
}

int32_t BASS_Start()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started)
        return 0;
    if (!output_running) {
        output_running = true;
        if (device == bass_default_device)
            SDL_PauseAudioDevice(sdl_device, 0);
        clock_origin = Clock::now();
        clock_frames = 0;
    }
    return 1;
}

int32_t BASS_MusicPlay(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle))
        return 0;
    advance_clock();
    if (!render_restart())
        return 0;
    queued_position = heard_position = 0;
    return 1;
}

uint32_t BASS_ChannelGetPosition(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle))
        return bass_no_position;
    advance_clock();
    return heard_position;
}

uint32_t BASS_ChannelIsActive(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle))
        return bass_stopped;
    advance_clock();
    return render_playing() ? bass_playing : bass_stopped;
}

int32_t BASS_ChannelSetAttributes(uint32_t handle, int32_t rate, int32_t volume, int32_t panning)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle))
        return 0;
    bool rate_ok = rate == -1 || rate == 0 || (rate >= min_rate && rate <= max_rate);
    bool volume_ok = volume == -1 || (volume >= 0 && volume <= 100);
    bool panning_ok = panning == -101 || (panning >= -100 && panning <= 100);
    if (!rate_ok || !volume_ok || !panning_ok)
        return 0;
    advance_clock(); // the time so far played at the old rate
    if (rate == 0)
        render_set_rate(int32_t(mix_rate));
    else if (rate > 0)
        render_set_rate(rate);
    if (volume >= 0)
        render_set_volume(float(volume) / 100);
    if (panning != -101)
        render_set_panning(float(panning) / 100);
    return 1;
}

int32_t BASS_SlideVolume(int32_t volume, int32_t, int32_t)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started || volume < 0 || volume > 100)
        return 0;
    advance_clock();
    // Without output nothing is heard, so there is nothing to wait for.
    render_slide_volume(float(volume) / 100,
                        output_running ? uint64_t(slide_seconds * mix_rate) : 0);
    slide_began = Clock::now();
    return 1;
}

int32_t BASS_IsSliding()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started || render_slide_frames_left() == 0)
        return 0;
    advance_clock();
    double elapsed = std::chrono::duration<double>(Clock::now() - slide_began).count();
    if (elapsed >= slide_limit_seconds)
        render_finish_slide();
    return render_slide_frames_left() > 0;
}

int32_t BASS_Free()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!started)
            return 0;
    }
    // Closed without the lock held: closing waits for the audio thread, which takes it.
    if (device == bass_default_device) {
        SDL_CloseAudioDevice(sdl_device);
        sdl_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> guard(lock);
    release_module();
    delete[] scratch;
    scratch = nullptr;
    started = false;
    output_running = false;
    device = 0;
    render_finish_slide();
    return 1;
}

void* get_foreground_window()
{
    // The show's window when it has the keyboard; SDL answers null before any window exists.
    return SDL_GetKeyboardFocus();
}
