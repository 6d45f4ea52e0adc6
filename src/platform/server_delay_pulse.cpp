// The figure from PulseAudio, or from PipeWire's PulseAudio service: a client of the sound
// library's own asks a few times a second for this process's playback stream and reads how much
// it holds and how late its sink plays. It connects in the background and stays connected; a
// server that goes away is looked for again, and an output that is not on such a server is
// simply never told of.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/server_delay.h"

constexpr pa_usec_t ask_interval_us = 250'000;
// The stream's buffer runs down and is topped up with every buffer handed over, and a sink's
// latency depends on where it is in the block it renders: the middle one of two seconds of
// answers evens that out, and passes over the odd answer of a stream just opened (a second and
// more, seen here, while the sink took its first buffers).
constexpr int answers_kept = 9;
// No server holds this long: such a figure is a stream that does not play.
constexpr pa_usec_t longest_us = 2'000'000;

static pa_threaded_mainloop* loop = nullptr;
static std::atomic<uint64_t> told_frames{0};

// The loop's own, or taken with its lock.
static pa_context* context = nullptr;
static pa_time_event* timer = nullptr;
static std::string own_process;
static uint32_t mix_rate = 44100;
static uint32_t stream_index = PA_INVALID_INDEX; // the stream the answers are of
static uint32_t newest_index = PA_INVALID_INDEX; // while a listing runs
static pa_usec_t newest_delay_us = 0;
static pa_usec_t answers_us[answers_kept];
static int answer_count = 0;

static void forget_answers()
{
    answer_count = 0;
    stream_index = PA_INVALID_INDEX;
    told_frames.store(0, std::memory_order_relaxed);
}

static void note_answer(uint32_t index, pa_usec_t delay_us)
{
    if (index != stream_index) {
        forget_answers();
        stream_index = index;
    }
    answers_us[answer_count % answers_kept] = delay_us;
    ++answer_count;
    if (answer_count < 3)
        return;
    int kept = answer_count < answers_kept ? answer_count : answers_kept;
    pa_usec_t sorted[answers_kept];
    std::copy(answers_us, answers_us + kept, sorted);
    std::nth_element(sorted, sorted + kept / 2, sorted + kept);
    told_frames.store(sorted[kept / 2] * mix_rate / 1'000'000, std::memory_order_relaxed);
}

static void on_stream(pa_context*, const pa_sink_input_info* info, int end, void*)
{
    if (end) {
        if (end > 0 && newest_index != PA_INVALID_INDEX)
            note_answer(newest_index, newest_delay_us);
        newest_index = PA_INVALID_INDEX;
        return;
    }
    const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!process || own_process != process || info->corked)
        return;
    pa_usec_t delay_us = info->buffer_usec + info->sink_usec;
    // Of several streams, the one opened last is the one playing.
    if (delay_us > 0 && delay_us < longest_us &&
        (newest_index == PA_INVALID_INDEX || info->index > newest_index)) {
        newest_index = info->index;
        newest_delay_us = delay_us;
    }
}

static void connect_context()
{
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "zelvorant sound delay");
    if (context)
        pa_context_connect(context, nullptr, pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL),
                           nullptr);
}

static void ask(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void*)
{
    pa_context_state_t state = context ? pa_context_get_state(context) : PA_CONTEXT_FAILED;
    if (state == PA_CONTEXT_READY) {
        if (pa_operation* asking = pa_context_get_sink_input_info_list(context, on_stream, nullptr))
            pa_operation_unref(asking);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The server went away; until it is back, nothing it said holds.
        forget_answers();
        connect_context();
    }
    struct timeval next;
    pa_timeval_add(pa_gettimeofday(&next), ask_interval_us);
    api->time_restart(event, &next);
}

void server_delay_watch(uint32_t rate)
{
    if (loop) {
        pa_threaded_mainloop_lock(loop);
        mix_rate = rate;
        forget_answers();
        pa_threaded_mainloop_unlock(loop);
        return;
    }
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    own_process = std::to_string(getpid());
    mix_rate = rate;
    forget_answers();
    pa_threaded_mainloop_lock(loop);
    connect_context();
    struct timeval first;
    timer = pa_threaded_mainloop_get_api(loop)->time_new(pa_threaded_mainloop_get_api(loop),
                                                         pa_gettimeofday(&first), ask, nullptr);
    pa_threaded_mainloop_unlock(loop);
    if (pa_threaded_mainloop_start(loop) < 0)
        server_delay_stop();
}

void server_delay_stop()
{
    if (!loop)
        return;
    pa_threaded_mainloop_lock(loop);
    if (timer)
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    timer = nullptr;
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    context = nullptr;
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    told_frames.store(0, std::memory_order_relaxed);
}

uint64_t server_delay_frames()
{
    return told_frames.load(std::memory_order_relaxed);
}
