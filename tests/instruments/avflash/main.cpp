// avflash: a reference for measuring picture-to-sound sync end to end. It plays clicks through
// PulseAudio and turns the top half of its window white at the moment each click is heard, as
// the sound server itself reckons it (its latency figure), then black again 300 ms later; none
// of the show's code is involved. A recording of screen and sound therefore shows the recording
// chain's own offset between picture and sound. Only the top half flashes, so that an analysis
// can tell these flashes from the show's whole-screen jumps.
// Usage: avflash [FLASHES [INTERVAL_MS]]   (5 flashes, 1000 ms apart)
#include <SDL.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cli/number_argument.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int chunk_frames = 441;        // 10 ms a write
constexpr int click_half_frames = 88;    // the show's sync click: one square cycle of 4 ms
constexpr int lead_in_ms = 1000;         // silence first, so the stream has settled
constexpr int64_t flash_ms = 300;
constexpr int64_t no_flash = INT64_MAX;

// When the pending click is heard, in steady-clock nanoseconds; no_flash when none is pending.
std::atomic<int64_t> flash_at{no_flash};
std::atomic<bool> sound_failed{false};
std::atomic<bool> sound_done{false};

int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Writes silence with a click every interval; after each write that holds a click's start,
// the server's latency says when the last frame written is heard, so the click is heard that
// much earlier than that as it lies before the chunk's end.
void play_clicks(pa_simple* stream, int flashes, int interval_ms)
{
    const int64_t interval_frames = int64_t(interval_ms) * rate / 1000;
    const int64_t first_click = int64_t(lead_in_ms) * rate / 1000;
    const int64_t total = first_click + flashes * interval_frames;
    std::vector<int16_t> chunk(size_t(chunk_frames) * 2);
    for (int64_t written = 0; written < total; written += chunk_frames) {
        int click_offset = -1;
        for (int i = 0; i < chunk_frames; ++i) {
            const int64_t frame = written + i;
            const int64_t since_click =
                frame < first_click ? -1 : (frame - first_click) % interval_frames;
            int16_t value = 0;
            if (since_click >= 0 && since_click < 2 * click_half_frames) {
                value = since_click < click_half_frames ? 32767 : -32767;
                if (since_click == 0)
                    click_offset = i;
            }
            chunk[size_t(i) * 2] = chunk[size_t(i) * 2 + 1] = value;
        }
        int error = 0;
        if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) {
            std::fprintf(stderr, "avflash: writing to the sound server: %s\n", pa_strerror(error));
            sound_failed = true;
            return;
        }
        if (click_offset < 0)
            continue;
        const int64_t written_at = now_ns();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        if (latency == pa_usec_t(-1)) {
            std::fprintf(stderr, "avflash: the sound server's latency: %s\n", pa_strerror(error));
            sound_failed = true;
            return;
        }
        const int64_t before_end_ns = int64_t(chunk_frames - click_offset) * 1000000000 / rate;
        flash_at = written_at + int64_t(latency) * 1000 - before_end_ns;
        std::printf("avflash: click written, heard in %.1f ms (server latency %.1f ms)\n",
                    double(flash_at - written_at) / 1e6, double(latency) / 1e3);
        std::fflush(stdout);
    }
    int error = 0;
    pa_simple_drain(stream, &error);
    sound_done = true;
}

// Draws without presenting, so that a flash costs only its present at the moment it is due.
void draw(SDL_Renderer* renderer, bool white)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (white) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer, &width, &height);
        const SDL_Rect top = {0, 0, width, height / 2};
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderFillRect(renderer, &top);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 || (argc > 1 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: avflash [FLASHES [INTERVAL_MS]]\n");
        return 2;
    }
    const int flashes = number_argument("avflash", argc, argv, 1, 5, 1, 1000);
    const int interval_ms =
        number_argument("avflash", argc, argv, 2, 1000, 2 * int(flash_ms), 60000);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "avflash: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("avflash", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
    // Software rendering: presenting is an immediate copy to the X server, no vsync queue.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)
                                    : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "avflash: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    draw(renderer, false);
    SDL_RenderPresent(renderer);

    const pa_sample_spec spec = {PA_SAMPLE_S16LE, rate, 2};
    // A short target buffer keeps the latency small and the writes paced by the server.
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(40000, &spec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "avflash", PA_STREAM_PLAYBACK, nullptr, "clicks",
                                      &spec, nullptr, &buffer, &error);
    if (!stream) {
        std::fprintf(stderr, "avflash: the sound server: %s\n", pa_strerror(error));
        SDL_Quit();
        return 1;
    }
    std::thread sound(play_clicks, stream, flashes, interval_ms);

    int64_t black_at = no_flash;
    int64_t drawn_for = no_flash; // the flash whose white frame waits unpresented
    int shown = 0;
    while (!sound_done && !sound_failed) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const int64_t due = flash_at;
        if (due != no_flash && drawn_for != due) {
            draw(renderer, true);
            drawn_for = due;
        }
        // Sleeping is coarse on a busy machine: the last 3 ms before a flash are waited out.
        if (due != no_flash && now_ns() >= due - 3000000) {
            while (now_ns() < due) {
            }
            SDL_RenderPresent(renderer);
            const int64_t late = now_ns() - due;
            flash_at = no_flash;
            black_at = due + flash_ms * 1000000;
            ++shown;
            std::printf("avflash: flash %d presented %.1f ms after its click was heard\n", shown,
                        double(late) / 1e6);
            std::fflush(stdout);
        } else if (now_ns() >= black_at) {
            draw(renderer, false);
            SDL_RenderPresent(renderer);
            black_at = no_flash;
        }
        SDL_Delay(1);
    }
    sound.join();
    draw(renderer, false);
    SDL_RenderPresent(renderer);
    pa_simple_free(stream);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return sound_failed || shown != flashes ? 1 : 0;
}
