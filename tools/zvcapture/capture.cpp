// The frame clock, the progress report and the file's way to OUTPUT's name.
#include "zvcapture/capture.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/demo.h"
#include "music/music.h"
#include "platform/capture/capture_sink.h"
#include "platform/module_render.h"
#include "zvcapture/encoder.h"

using WallClock = std::chrono::steady_clock;

static CaptureOptions options;
static std::string part_path; // written here, renamed to OUTPUT when complete
static bool file_open = false;
static bool clock_running = false;
static uint64_t clock_sample = 0;       // the time now, in samples since the music started
static uint64_t sleep_remainder = 0;    // milliseconds x 44100 not yet a whole sample
static uint64_t next_frame = 0;         // the frame the next present becomes
static bool have_picture = false;

static uint64_t estimated_frames = 0;
static WallClock::time_point started;
static WallClock::time_point last_report;
static bool terminal = false;

bool capture_open(const CaptureOptions& wanted, std::string& error)
{
    options = wanted;
    part_path = options.output + ".part";
    if (!encoder_open(options, part_path.c_str(), error)) {
        encoder_abandon();
        std::remove(part_path.c_str()); // made, when its header could not be written
        return false;
    }
    file_open = true;
    terminal = isatty(STDERR_FILENO);
    started = last_report = WallClock::now();
    return true;
}

uint32_t capture_clock_rate()
{
    return capture_sample_rate;
}

void capture_start_clock()
{
    clock_running = true;
    clock_sample = 0;
    next_frame = 0;
    // How long the show will run: until the music reaches the order that ends it (or its end),
    // then the closing. Only for the progress report; the clock decides the real length.
    const double estimated_seconds = render_order_seconds(end_order) + music_closing_seconds();
    estimated_frames =
        frames_before_sample(uint64_t(estimated_seconds * capture_sample_rate), options.fps);
    started = last_report = WallClock::now();
}

bool capture_clock_running()
{
    return clock_running;
}

static double seconds_since(WallClock::time_point then)
{
    return std::chrono::duration<double>(WallClock::now() - then).count();
}

static void report_progress(bool last)
{
    const double interval = terminal ? 0.1 : 5.0;
    if (!last && seconds_since(last_report) < interval)
        return;
    last_report = WallClock::now();
    const uint64_t done = encoder_frames();
    const uint64_t total = estimated_frames > done ? estimated_frames : done;
    const double elapsed = seconds_since(started);
    const double rate = elapsed > 0 ? double(done) / elapsed : 0;
    const double left = rate > 0 ? double(total - done) / rate : 0;
    const double shown = double(done) / options.fps; // seconds of video
    if (terminal) {
        constexpr int bar_width = 30;
        const int filled = total ? int(bar_width * done / total) : 0;
        char bar[bar_width + 1];
        for (int i = 0; i < bar_width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[bar_width] = '\0';
        std::fprintf(stderr, "\r[%s] %llu/%llu frames  %.0f frames/s  %.0f s left ", bar,
                     (unsigned long long)done, (unsigned long long)total, rate, left);
        if (last)
            std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "zvcapture: %llu/%llu frames (%.1f s of video), %.0f frames/s, %.0f s left\n",
                     (unsigned long long)done, (unsigned long long)total, shown, rate, left);
    }
    std::fflush(stderr);
}

// The music of the next `frames` samples goes to the encoder; silence before the music plays.
static void render_music(uint64_t frames)
{
    static float samples[2 * 4096];
    while (frames > 0) {
        const uint32_t count = frames < 4096 ? uint32_t(frames) : 4096;
        render_frames(samples, count);
        encoder_write_samples(samples, count);
        frames -= count;
    }
}

// The clock moves to `sample`; the frames that fall due on the way show the picture on the
// screen, and the music is rendered for the time that passed.
static void advance_clock(uint64_t sample)
{
    while (frame_start_sample(next_frame, options.fps) < sample) {
        if (!have_picture) { // nothing presented yet: black
            encoder_set_picture(nullptr, 0);
            have_picture = true;
        }
        encoder_write_frame();
        ++next_frame;
    }
    render_music(sample - clock_sample);
    clock_sample = sample;
    report_progress(false);
}

void capture_present(const uint8_t* pixels, int32_t pitch)
{
    encoder_set_picture(pixels, pitch);
    have_picture = true;
    if (!clock_running)
        return; // before the music there is no video: the picture waits for the first frame
    // Shown from the frame that is next due to the end of it.
    const uint64_t shown_until = frame_start_sample(next_frame + 1, options.fps);
    encoder_write_frame();
    ++next_frame;
    advance_clock(shown_until);
}

void capture_sleep(uint32_t milliseconds)
{
    if (!clock_running)
        return;
    // Kept exact over many sleeps of any length: the remainder carries.
    const uint64_t scaled = uint64_t(milliseconds) * capture_sample_rate + sleep_remainder;
    sleep_remainder = scaled % 1000;
    advance_clock(clock_sample + scaled / 1000);
}

void capture_finish(int code)
{
    if (!file_open)
        return;
    if (code != 0 || !clock_running) {
        encoder_abandon();
        std::remove(part_path.c_str());
        file_open = false;
        if (terminal)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "zvcapture: the show ended with exit code %d; no video written\n", code);
        return;
    }
    // The video ends where the show does: its last frame is the one under way, and the sound
    // runs to that frame's end.
    const uint64_t frames = frames_before_sample(clock_sample, options.fps);
    advance_clock(frame_start_sample(frames, options.fps));
    encoder_close();
    file_open = false;
    if (std::rename(part_path.c_str(), options.output.c_str()) != 0) {
        std::perror(("zvcapture: " + options.output).c_str());
        std::remove(part_path.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    report_progress(true);
    const double elapsed = seconds_since(started);
    std::fprintf(stderr, "zvcapture: wrote %s: %llu frames, %.2f s at %d frames/s, in %.1f s (%.1f x real time)\n",
                 options.output.c_str(), (unsigned long long)encoder_frames(),
                 double(encoder_frames()) / options.fps, options.fps, elapsed,
                 elapsed > 0 ? double(encoder_frames()) / options.fps / elapsed : 0);
}

void capture_fail(const std::string& message)
{
    if (terminal)
        std::fputc('\n', stderr);
    std::fprintf(stderr, "zvcapture: %s\n", message.c_str());
    if (file_open) {
        encoder_abandon();
        std::remove(part_path.c_str());
        file_open = false;
    }
    std::fflush(nullptr);
    std::_Exit(1);
}
