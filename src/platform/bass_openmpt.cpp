// The sound library over libopenmpt (decoding) and SDL2 audio (output), with a no-sound
// device of its own whose music keeps wall-clock time.
//
// On a sound card a thread of the library's own renders the module ahead into a ring that
// SDL's audio callback only copies from: the callback never renders and never waits for the
// show's thread, so a busy machine may delay the rendering but not the output. Because the
// rendering runs ahead of the output, the position the show is told is worked out from what
// is heard: the callback notes when it hands each buffer over, and the frame heard now follows
// from the output's schedule so found, the clock and the output's delay.
#include "platform/bass.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/handover_clock.h"
#include "platform/module_render.h"

using Clock = std::chrono::steady_clock;

constexpr uint32_t min_mix_rate = 8000; // mixing rates BASS_Init accepts
constexpr uint32_t max_mix_rate = 192000;
constexpr double slide_seconds = 1.0;
// A slide on an output that has stalled must still end: after this long it is over.
constexpr double slide_limit_seconds = 2.0;
// The no-sound device renders the wall clock's frames in pieces of at most this many.
constexpr uint32_t clock_piece_frames = 512;

// SDL's buffer: what each callback hands over.
constexpr uint16_t device_buffer_frames = 1024;
// What the sound server is asked to hold beyond it. Sound servers wake their clients late on a
// busy machine; players of modules keep this much queued so that such a wake-up is not heard.
constexpr uint32_t server_latency_ms = 150;
// How far the rendering keeps ahead of the callback: as long as a late wake-up of the rendering
// thread on a busy machine, and no longer, since a change of rate is heard this much later.
constexpr uint32_t render_ahead_frames = 8192;
constexpr uint32_t ring_frames = 32768; // a power of two, well above the lead plus one buffer
// Positions of the rendered slices, kept for any frame between heard and rendered: six seconds,
// more than any sound server's latency that a user may set.
constexpr uint32_t mark_count = 8 * ring_frames / render_slice_frames;
constexpr uint64_t no_frame = UINT64_MAX;

// Shared by the show's thread and the rendering thread: the renderer and everything below.
static std::mutex lock;
static bool started = false;
static bool output_running = false;     // BASS_Start has run
static int32_t device = 0;
static uint32_t mix_rate = 0;
static SDL_AudioDeviceID sdl_device = 0;

static uint32_t module_handle = 0;
static uint32_t next_handle = 1;
static Clock::time_point slide_began;

static Clock::time_point clock_origin;  // no-sound device: when output started
static uint64_t clock_frames = 0;       // no-sound device: frames "played" since then
static float* scratch = nullptr;        // no-sound device: where its output goes

// The ring. The rendering thread alone writes frames and advances ring_written; the callback
// alone reads them and advances ring_read. Frames count every frame handed to SDL since the
// device opened, so they are the output's clock: a buffer that found too little in the ring is
// handed over filled with silence all the same and counts whole, and the rendering goes on
// after it (the music pauses rather than falling behind the output).
static float ring[2 * ring_frames];
static std::atomic<uint64_t> ring_written{0};
static std::atomic<uint64_t> ring_read{0};
// The position at the start of each rendered slice, by slice number modulo mark_count.
static std::atomic<uint32_t> slice_positions[mark_count];
// The ring frames where the module started (BASS_MusicPlay) and where its end was rendered.
static std::atomic<uint64_t> play_start_frame{no_frame};
static std::atomic<uint64_t> end_frame{no_frame};

static std::thread render_thread;
static std::atomic<bool> render_thread_stop{false};

// Sound card: the whole output's volume, applied as the callback hands frames over rather
// than as they are rendered, so that a render lead does not delay a slide. A slide goes from
// `from` at ring frame `first_frame` to `to` over `frames` frames; it starts at the frame heard
// when it is asked for, so that it ends when it would on an output without delay. What was
// already handed over keeps its volume, and the rest of the slide follows. The show's thread
// fills the slot the callback is not reading, then makes it current; slides come seconds apart,
// so the callback is long done with a slot before it is filled again.
struct VolumeSlide {
    std::atomic<uint64_t> first_frame{0};
    std::atomic<uint64_t> frames{0};
    std::atomic<float> from{1};
    std::atomic<float> to{1};
};
static VolumeSlide volume_slides[2];
static std::atomic<int> current_slide{0};

static float slide_volume_at(const VolumeSlide& slide, uint64_t frame)
{
    uint64_t first = slide.first_frame.load(std::memory_order_relaxed);
    uint64_t frames = slide.frames.load(std::memory_order_relaxed);
    float from = slide.from.load(std::memory_order_relaxed);
    float to = slide.to.load(std::memory_order_relaxed);
    if (frame < first)
        return from;
    if (frame - first >= frames)
        return to;
    return from + (to - from) * float(frame - first) / float(frames);
}

static void start_volume_slide(float to, uint64_t first, uint64_t frames)
{
    const VolumeSlide& now = volume_slides[current_slide.load(std::memory_order_relaxed)];
    VolumeSlide& next = volume_slides[1 - current_slide.load(std::memory_order_relaxed)];
    next.from.store(slide_volume_at(now, first), std::memory_order_relaxed);
    next.to.store(to, std::memory_order_relaxed);
    next.first_frame.store(first, std::memory_order_relaxed);
    next.frames.store(frames, std::memory_order_relaxed);
    current_slide.store(1 - current_slide.load(std::memory_order_relaxed),
                        std::memory_order_release);
}

static uint64_t volume_slide_end()
{
    const VolumeSlide& slide = volume_slides[current_slide.load(std::memory_order_acquire)];
    return slide.first_frame.load(std::memory_order_relaxed) +
           slide.frames.load(std::memory_order_relaxed);
}

// The buffer the callback handed over last: its first ring frame, its length and when on the
// output's schedule, in nanoseconds of the steady clock (0: none yet). The callback writes them
// between two steps of handover_count, which is odd meanwhile; a reader that sees the count
// change reads again.
// No lock: the show's thread, preempted while holding one, would stall the output.
static std::atomic<uint32_t> handover_count{0};
static std::atomic<uint64_t> handover_first_frame{0};
static std::atomic<uint64_t> handover_frames{0};
static std::atomic<int64_t> handover_time{0};
static HandoverClock handover_clock;     // the callback's own
static uint64_t output_delay_frames = 0; // from a buffer's handover to its first frame heard
static uint64_t heard_frame = 0;         // the show's thread's last answer; never goes back

// Renders one slice into the ring and notes its position, and where the end was rendered.
// Caller holds `lock`; only one thread at a time renders.
static void note_position(uint64_t frame, uint32_t position)
{
    slice_positions[(frame / render_slice_frames) % mark_count].store(position,
                                                                      std::memory_order_relaxed);
}

static void render_slice()
{
    uint64_t first = ring_written.load(std::memory_order_relaxed);
    uint64_t read = ring_read.load(std::memory_order_acquire);
    if (first < read) {
        // The output went on with silence where nothing had been rendered: the music resumes
        // after it, and was at the same place all through it.
        for (uint64_t frame = first; frame < read && read - frame <= uint64_t(mark_count) *
                                                                         render_slice_frames;
             frame += render_slice_frames)
            note_position(frame, render_position());
        first = read;
    }
    bool was_playing = render_playing();
    float slice[2 * render_slice_frames];
    uint32_t position = render_frames(slice, render_slice_frames);
    for (uint32_t done = 0; done < render_slice_frames;) {
        uint64_t at = (first + done) % ring_frames;
        uint64_t run = std::min<uint64_t>(ring_frames - at, render_slice_frames - done);
        std::memcpy(ring + 2 * at, slice + 2 * done, run * 2 * sizeof(float));
        done += uint32_t(run);
    }
    note_position(first, position);
    if (was_playing && !render_playing())
        end_frame.store(first + render_slice_frames, std::memory_order_relaxed);
    ring_written.store(first + render_slice_frames, std::memory_order_release);
}

// Renders until the ring holds `lead` frames beyond what the callback has taken, or as much
// as fits, or `slices` slices at most. Whether it rendered all of them. Caller holds `lock`.
static bool top_up_ring(uint64_t lead, int slices)
{
    for (int i = 0; i < slices; ++i) {
        uint64_t written = ring_written.load(std::memory_order_relaxed);
        uint64_t read = ring_read.load(std::memory_order_acquire);
        uint64_t queued = written > read ? written - read : 0;
        if (!render_playing() || queued >= lead || queued + render_slice_frames > ring_frames)
            return false;
        render_slice();
    }
    return true;
}

#ifndef __EMSCRIPTEN__
static void render_loop()
{
    // SDL raises the callback's thread the same way; rendering must keep up with it.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    while (!render_thread_stop.load(std::memory_order_relaxed)) {
        bool more;
        {
            // A few slices at a time, so the show's thread never waits long for the lock.
            std::lock_guard<std::mutex> guard(lock);
            more = top_up_ring(render_ahead_frames, 8);
        }
        // Ahead far enough, or nothing to play: the callback takes a buffer in 23 ms.
        if (!more)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
#endif

static void SDLCALL fill_output(void*, Uint8* stream, int length)
{
    float* out = reinterpret_cast<float*>(stream);
    uint64_t frames = uint64_t(length) / (2 * sizeof(float));
#ifdef __EMSCRIPTEN__
    // A page has no threads to spare: the callback runs on the page's one thread, between
    // frames of the show, and renders what it hands over itself.
    {
        std::lock_guard<std::mutex> guard(lock);
        top_up_ring(frames, int(ring_frames / render_slice_frames));
    }
#endif
    uint64_t first = ring_read.load(std::memory_order_relaxed);
    uint64_t written = ring_written.load(std::memory_order_acquire);
    uint64_t available = written > first ? written - first : 0;
    uint64_t taken = available < frames ? available : frames;
    for (uint64_t done = 0; done < taken;) {
        uint64_t at = (first + done) % ring_frames;
        uint64_t run = ring_frames - at < taken - done ? ring_frames - at : taken - done;
        std::memcpy(out + 2 * done, ring + 2 * at, run * 2 * sizeof(float));
        done += run;
    }
    const VolumeSlide& slide = volume_slides[current_slide.load(std::memory_order_acquire)];
    if (slide_volume_at(slide, first) != 1 || slide_volume_at(slide, first + taken) != 1) {
        for (uint64_t i = 0; i < taken; ++i) {
            float volume = slide_volume_at(slide, first + i);
            out[2 * i] *= volume;
            out[2 * i + 1] *= volume;
        }
    }
    // Nothing rendered in time (or nothing plays): silence, rather than waiting for it.
    std::memset(out + 2 * taken, 0, (frames - taken) * 2 * sizeof(float));
    ring_read.store(first + frames, std::memory_order_release);
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      Clock::now().time_since_epoch()).count();
    const int64_t first_ns = int64_t(first / mix_rate) * 1000000000 +
                             int64_t(first % mix_rate) * 1000000000 / int64_t(mix_rate);
    const int64_t punctual_time = note_handover(handover_clock, now, first_ns);
    handover_count.fetch_add(1, std::memory_order_acq_rel);
    handover_first_frame.store(first, std::memory_order_relaxed);
    handover_frames.store(frames, std::memory_order_relaxed);
    handover_time.store(punctual_time, std::memory_order_relaxed);
    handover_count.fetch_add(1, std::memory_order_release);
}

// Sound card: the ring frame being heard now, from the last handover, never going back and
// never past what was handed over. Caller holds `lock`.
static uint64_t heard_frame_now()
{
    uint64_t first, frames;
    int64_t time;
    // The callback writes for a moment; one preempted in the middle is waited for only briefly.
    bool read = false;
    for (int tries = 0; tries < 1000 && !read; ++tries) {
        uint32_t count = handover_count.load(std::memory_order_acquire);
        first = handover_first_frame.load(std::memory_order_relaxed);
        frames = handover_frames.load(std::memory_order_relaxed);
        time = handover_time.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        read = count % 2 == 0 && count == handover_count.load(std::memory_order_relaxed);
    }
    if (!read || time == 0)
        return heard_frame;
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      Clock::now().time_since_epoch()).count();
    int64_t frame = int64_t(first) + (now - time) * int64_t(mix_rate) / 1000000000 -
                    int64_t(output_delay_frames);
    int64_t last_handed = int64_t(first + frames);
    if (frame > last_handed)
        frame = last_handed;
    if (frame > int64_t(heard_frame))
        heard_frame = uint64_t(frame);
    return heard_frame;
}

// Sound card: whether the module plays at ring frame `frame`: from BASS_MusicPlay, before its
// first frame is heard too, until its end is heard.
static bool heard_playing(uint64_t frame)
{
    return play_start_frame.load(std::memory_order_relaxed) != no_frame &&
           frame < end_frame.load(std::memory_order_relaxed);
}

// Sound card: the position heard at ring frame `frame`.
static uint32_t heard_position(uint64_t frame)
{
    uint64_t start = play_start_frame.load(std::memory_order_relaxed);
    if (start == no_frame || frame < start)
        return 0;
    uint64_t end = end_frame.load(std::memory_order_relaxed);
    if (frame >= end)
        frame = end - 1; // the last slice rendered stays the position
    uint64_t written = ring_written.load(std::memory_order_acquire);
    if (frame >= written)
        return render_position(); // not rendered yet: only when the output has stalled
    return slice_positions[(frame / render_slice_frames) % mark_count].load(
        std::memory_order_relaxed);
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
        uint32_t count = left < clock_piece_frames ? uint32_t(left) : clock_piece_frames;
        render_frames(scratch, count);
        clock_frames += count;
    }
}

// The ALSA library reports every device it fails to open on the error stream, many lines on a
// machine without a sound card, before SDL moves on. Its reports go nowhere here: SDL's own
// error says the same in one line. SDL loads the library itself; this finds the same copy.
#ifndef __EMSCRIPTEN__
static void ignore_alsa_report(const char*, int, const char*, int, const char*, ...) {}
#endif

static void silence_alsa_reports()
{
#ifndef __EMSCRIPTEN__
    using Handler = decltype(&ignore_alsa_report);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler)
        set_handler(ignore_alsa_report);
#endif
}

static bool open_default_output()
{
    silence_alsa_reports();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // These drivers play to nowhere and keep poor time; the no-sound device does better.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) {
        SDL_SetError("only SDL's %s output", driver ? driver : "null");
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
    want.freq = int(mix_rate);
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
    output_delay_frames =
        device_buffer_frames +
        (pulse ? uint64_t(latency_ms) * mix_rate / 2000 : device_buffer_frames);
    ring_written = ring_read = 0;
    play_start_frame = end_frame = no_frame;
    handover_time = 0;
    handover_clock = HandoverClock{};
    for (VolumeSlide& slide : volume_slides) {
        slide.first_frame = slide.frames = 0;
        slide.from = slide.to = 1;
    }
    heard_frame = 0;
#ifndef __EMSCRIPTEN__
    render_thread_stop = false;
    render_thread = std::thread(render_loop);
#endif
    // SDL's PulseAudio output takes from a quarter to one and a half seconds after a pause
    // ends before it asks for its first buffer. Running from the start, the output hands over
    // silence until the music plays, and the music starts with the next buffer.
    SDL_PauseAudioDevice(sdl_device, 0);
    return true;
}

static void close_default_output()
{
    render_thread_stop = true;
    if (render_thread.joinable())
        render_thread.join();
    SDL_CloseAudioDevice(sdl_device);
    sdl_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    render_slide_volume(1, 0);
    if (requested_device == bass_default_device) {
        if (!open_default_output()) {
            std::fprintf(stderr, "no sound output (%s): the music plays silently\n", SDL_GetError());
            return 0;
        }
    } else if (requested_device == bass_no_sound_device) {
        scratch = new (std::nothrow) float[2 * clock_piece_frames];
        if (!scratch)
            return 0;
    } else {
        return 0;
    }
    device = requested_device;
    started = true;
    output_running = false;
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
    play_start_frame = end_frame = no_frame;
    return module_handle;
}

int32_t BASS_Start()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started)
        return 0;
    if (!output_running) {
        output_running = true;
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
    if (device == bass_default_device) {
        end_frame = no_frame;
        play_start_frame = std::max(ring_written.load(), ring_read.load());
        // The first buffers are rendered here, so the music starts with the next callback.
        top_up_ring(render_ahead_frames, int(ring_frames / render_slice_frames));
    }
    return 1;
}

uint32_t BASS_ChannelGetPosition(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle))
        return bass_no_position;
    if (device == bass_default_device)
        return heard_position(heard_frame_now());
    advance_clock();
    return render_position();
}

uint32_t BASS_ChannelIsActive(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle))
        return bass_stopped;
    if (device == bass_default_device)
        return heard_playing(heard_frame_now()) ? bass_playing : bass_stopped;
    advance_clock();
    return render_playing() ? bass_playing : bass_stopped;
}

int32_t BASS_ChannelSetAttributes(uint32_t handle, int32_t rate, int32_t volume, int32_t panning)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!is_loaded(handle) || !render_attributes_valid(rate, volume, panning))
        return 0;
    advance_clock(); // the time so far played at the old rate
    render_set_attributes(rate, volume, panning);
    return 1;
}

int32_t BASS_SlideVolume(int32_t volume, int32_t, int32_t)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started || volume < 0 || volume > 100)
        return 0;
    advance_clock();
    // Without output nothing is heard, so there is nothing to wait for.
    uint64_t frames = output_running ? uint64_t(slide_seconds * mix_rate) : 0;
    if (device == bass_default_device)
        start_volume_slide(float(volume) / 100, heard_frame_now(), frames);
    else
        render_slide_volume(float(volume) / 100, frames);
    slide_began = Clock::now();
    return 1;
}

int32_t BASS_IsSliding()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!started)
        return 0;
    advance_clock();
    double elapsed = std::chrono::duration<double>(Clock::now() - slide_began).count();
    if (device == bass_default_device) // until the slide's end is heard
        return elapsed < slide_limit_seconds && heard_frame_now() < volume_slide_end();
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
    // Closed without the lock held: the rendering thread takes it.
    if (device == bass_default_device)
        close_default_output();
    std::lock_guard<std::mutex> guard(lock);
    render_unload();
    module_handle = 0;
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
