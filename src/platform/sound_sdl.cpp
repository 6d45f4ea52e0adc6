// The sound library's default device: SDL's audio output, feeding the sound card's ring
// (sound_card.cpp) to the machine's sound server or card.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bass.h"
#include "platform/sound_card.h"
#include "platform/sound_driver.h"

// SDL's buffer: what each callback hands over.
constexpr uint16_t device_buffer_frames = 1024;
// What the sound server is asked to hold beyond it. Sound servers wake their clients late on a
// busy machine; players of modules keep this much queued so that such a wake-up is not heard.
constexpr uint32_t server_latency_ms = 150;

static SDL_AudioDeviceID sdl_device = 0;

static void SDLCALL fill_output(void*, Uint8* stream, int length)
{
    uint64_t frames = uint64_t(length) / (2 * sizeof(float));
    feed_fill(frames);
    card_fill(reinterpret_cast<float*>(stream), frames, steady_ns());
}

static bool open_output(uint32_t rate, const char** why)
{
    feed_prepare();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    // These drivers play to nowhere and keep poor time; the no-sound device does better.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) {
        SDL_SetError("only SDL's %s output", driver ? driver : "null");
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL's PulseAudio output asks the server to hold no more than one buffer, which a busy
    // machine cannot keep filled. The server's client library reads this when the stream opens;
    // a user's own setting wins, and programs started later (a browser) do not inherit ours.
    const char* users_latency = getenv("PULSE_LATENCY_MSEC");
    uint32_t latency_ms = users_latency ? uint32_t(std::atoi(users_latency)) : server_latency_ms;
    if (!users_latency)
        setenv("PULSE_LATENCY_MSEC", std::to_string(server_latency_ms).c_str(), 1);
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = device_buffer_frames;
    want.callback = fill_output;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!users_latency)
        unsetenv("PULSE_LATENCY_MSEC");
    if (sdl_device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // What is handed over plays after the buffer SDL fills next, and then after what the server
    // holds. Of the latency asked for, the server keeps about half in the stream's own buffer
    // and leaves the rest to the sink, which takes less when another stream asks for less:
    // measured end to end, half of it puts the picture within a frame or so of the sound, on a
    // sink of its own and on one shared with a quicker stream. Without a server, the device's
    // two periods of one buffer each.
    bool pulse = std::strcmp(driver, "pulseaudio") == 0;
    card_reset(rate, device_buffer_frames +
                         (pulse ? uint64_t(latency_ms) * rate / 2000 : device_buffer_frames));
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
    SDL_CloseAudioDevice(sdl_device);
    sdl_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    open_output,     close_output,   card_loaded,  nullptr,       card_play,
    nullptr,         output_position, output_playing, output_slide, output_sliding,
};

void* get_foreground_window()
{
    // The show's window when it has the keyboard; SDL answers null before any window exists.
    return SDL_GetKeyboardFocus();
}
