// The sound library's default device: SDL's audio output, feeding the sound card's ring
// (sound_card.cpp) to the machine's sound server or card. When SDL reports the device lost, the
// output is closed and opened again about once a second, quietly, until it opens.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bass.h"
#include "platform/server_delay.h"
#include "platform/sound_card.h"
#include "platform/sound_driver.h"

// What the sound server is asked to hold beyond it. Sound servers wake their clients late on a
// busy machine; players of modules keep this much queued so that such a wake-up is not heard.
constexpr uint32_t server_latency_ms = 150;
constexpr int64_t reopen_interval_ns = 1'000'000'000;

static uint32_t mix_rate = 0;
static bool audio_started = false; // SDL's audio subsystem
static SDL_AudioDeviceID sdl_device = 0;
static int64_t next_reopen_ns = 0;  // while the device is lost

static void SDLCALL fill_output(void*, Uint8* stream, int length)
{
    uint64_t frames = uint64_t(length) / (2 * sizeof(float));
    feed_fill(frames);
    card_fill(reinterpret_cast<float*>(stream), frames, steady_ns());
}

static void stop_audio()
{
    if (sdl_device != 0)
        SDL_CloseAudioDevice(sdl_device);
    sdl_device = 0;
    // Also SDL's connection to the sound server, which does not outlive the server.
    if (audio_started)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_started = false;
}

// Opens SDL's default output, paused. The delay from a buffer's handover to its first frame
// heard; 0, with the reason in `why`, when it cannot open.
static uint64_t open_device(const char** why)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return 0;
    }
    audio_started = true;
    // These drivers play to nowhere and keep poor time; the no-sound device does better.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) {
        SDL_SetError("only SDL's %s output", driver ? driver : "null");
        *why = SDL_GetError();
        stop_audio();
        return 0;
    }
    // SDL's PulseAudio output asks the server to hold no more than one buffer, which a busy
    // machine cannot keep filled. The server's client library reads this when the stream opens;
    // a user's own setting wins, and programs started later (a browser) do not inherit ours.
    const char* users_latency = getenv("PULSE_LATENCY_MSEC");
    uint32_t latency_ms = users_latency ? uint32_t(std::atoi(users_latency)) : server_latency_ms;
    if (!users_latency)
        setenv("PULSE_LATENCY_MSEC", std::to_string(server_latency_ms).c_str(), 1);
    SDL_AudioSpec want{};
    want.freq = int(mix_rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = feed_buffer_frames;
    want.callback = fill_output;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!users_latency)
        unsetenv("PULSE_LATENCY_MSEC");
    if (sdl_device == 0) {
        *why = SDL_GetError();
        stop_audio();
        return 0;
    }
    // What is handed over plays after the buffer SDL fills next, and then after what the server
    // holds. Of the latency asked for, the server keeps about half in the stream's own buffer
    // and leaves the rest to the sink, which takes less when another stream asks for less:
    // measured end to end, half of it puts the picture within a frame or so of the sound, on a
    // sink of its own and on one shared with a quicker stream. That is a model, which stands
    // until the server says what it has granted. Without a server, the device's two periods of
    // one buffer each.
    bool pulse = std::strcmp(driver, "pulseaudio") == 0;
    if (pulse)
        server_delay_watch(mix_rate);
    return feed_buffer_frames +
           (pulse ? uint64_t(latency_ms) * mix_rate / 2000 : feed_buffer_frames);
}

static bool open_output(uint32_t rate, const char** why)
{
    mix_rate = rate;
    feed_prepare();
    uint64_t delay_frames = open_device(why);
    if (delay_frames == 0)
        return false;
    card_reset(rate, delay_frames, steady_ns());
    feed_start();
    // SDL's PulseAudio output takes from a quarter to one and a half seconds after a pause
    // ends before it asks for its first buffer. Running from the start, the output hands over
    // silence until the music plays, and the music starts with the next buffer.
    SDL_PauseAudioDevice(sdl_device, 0);
    return true;
}

static void close_output()
{
    feed_stop();
    stop_audio();
    server_delay_stop();
}

// Before every call: whether SDL has lost the device (its server died, say), and while it is
// lost, whether the default output opens again.
static void watch_output()
{
    int64_t now = steady_ns();
    if (sdl_device != 0) {
        if (SDL_GetAudioDeviceStatus(sdl_device) != SDL_AUDIO_STOPPED) {
            if (uint64_t told = server_delay_frames())
                card_set_delay(told);
            return;
        }
        // Closed first, so that no callback of the lost device comes between.
        stop_audio();
        card_lose(now);
        next_reopen_ns = now + reopen_interval_ns;
        std::fprintf(stderr, "sound output lost: the music goes on silently\n");
        return;
    }
    if (now < next_reopen_ns)
        return;
    next_reopen_ns = now + reopen_interval_ns;
    const char* why = nullptr;
    uint64_t delay_frames = open_device(&why);
    if (delay_frames == 0)
        return;
    card_reopened(delay_frames, steady_ns());
    SDL_PauseAudioDevice(sdl_device, 0);
    std::fprintf(stderr, "sound output back\n");
}

static void output_play()
{
    card_play(steady_ns());
}

static uint32_t output_position()
{
    return card_position(steady_ns());
}

static bool output_playing()
{
    return card_playing(steady_ns());
}

static void output_slide(float target, uint64_t frames)
{
    card_slide(target, frames, steady_ns());
}

static bool output_sliding(bool overdue)
{
    return card_sliding(overdue, steady_ns());
}

const SoundDriver sound_output = {
    open_output,  close_output,    card_loaded,    nullptr,      output_play,
    watch_output, output_position, output_playing, output_slide, output_sliding,
};

void* get_foreground_window()
{
    // The show's window when it has the keyboard; SDL answers null before any window exists.
    return SDL_GetKeyboardFocus();
}
