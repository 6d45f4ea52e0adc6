// Feeding the sound card's ring on a desktop: a thread of the sound library's own renders ahead,
// so that the output's callback only copies.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sound_card.h"
#include "platform/sound_driver.h"

// 23 ms a callback: the thread renders ahead, so the callback only copies and may come often.
const uint16_t feed_buffer_frames = 1024;

static std::thread render_thread;
static std::atomic<bool> render_thread_stop{false};

static void render_loop()
{
    // SDL raises the callback's thread the same way; rendering must keep up with it.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    while (!render_thread_stop.load(std::memory_order_relaxed)) {
        bool more;
        {
            // A few slices at a time, so the show's thread never waits long for the lock.
            std::lock_guard<std::mutex> guard(sound_lock);
            more = card_top_up(card_lead_frames, 8, steady_ns());
        }
        // Ahead far enough, or nothing to play: the callback takes a buffer in 23 ms.
        if (!more)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The ALSA library reports every device it fails to open on the error stream, many lines on a
// machine without a sound card, before SDL moves on. Its reports go nowhere here: SDL's own
// error says the same in one line. SDL loads the library itself; this finds the same copy.
static void ignore_alsa_report(const char*, int, const char*, int, const char*, ...) {}

void feed_prepare()
{
    using Handler = decltype(&ignore_alsa_report);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler)
        set_handler(ignore_alsa_report);
}

void feed_start()
{
    render_thread_stop = false;
    render_thread = std::thread(render_loop);
}

void feed_stop()
{
    render_thread_stop = true;
    if (render_thread.joinable())
        render_thread.join();
}

void feed_fill(uint64_t) {}
