// What the music costs the show: rendering the module (CPU time per second of music), and
// reading its position once a frame.
#include <benchmark/benchmark.h>

#include <libopenmpt/libopenmpt.hpp>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "music/music.h"
#include "platform/bass.h"
#include "xm/xm_writer.h"

// A module shaped like the show's: 8 channels, 13 orders of 64 rows at speed 6 and 125 BPM,
// a looped pad playing chords, a bass, a melody and drums on most rows.
static std::vector<uint8_t> show_like_module()
{
    XmModule module;
    module.channels = 8;
    XmSynth pad;
    pad.wave = XmWave::saw;
    pad.loop = true;
    pad.frequency = 440;
    pad.root = xm_note(4, 9);
    pad.seconds = 0.05;
    XmSynth lead = pad;
    lead.wave = XmWave::square;
    XmSynth kick;
    kick.frequency = 150;
    kick.frequency_end = 40;
    kick.seconds = 0.3;
    kick.decay = 0.08;
    XmSynth snare;
    snare.wave = XmWave::noise;
    snare.seconds = 0.2;
    snare.decay = 0.05;
    const uint8_t pad_i = xm_add_instrument(module, "pad", xm_synthesize_sample(pad));
    const uint8_t lead_i = xm_add_instrument(module, "lead", xm_synthesize_sample(lead));
    const uint8_t kick_i = xm_add_instrument(module, "kick", xm_synthesize_sample(kick));
    const uint8_t snare_i = xm_add_instrument(module, "snare", xm_synthesize_sample(snare));
    const int chord[3] = {0, 4, 7};
    for (int order = 0; order < 13; ++order) {
        const uint8_t pattern = xm_add_pattern(module, 64);
        module.orders.push_back(pattern);
        for (uint16_t row = 0; row < 64; ++row) {
            const int root = (order * 5) % 12;
            if (row % 16 == 0)
                for (int voice = 0; voice < 3; ++voice)
                    xm_set_cell(
                        module, pattern, row, uint16_t(voice),
                        {xm_note(4, (root + chord[voice]) % 12), pad_i, xm_volume(32), 0, 0});
            if (row % 4 == 0)
                xm_set_cell(module, pattern, row, 3,
                            {xm_note(2, root), lead_i, xm_volume(40), 0, 0});
            if (row % 2 == 0)
                xm_set_cell(module, pattern, row, 4,
                            {xm_note(5, (root + row / 2) % 12), lead_i, 0, xm_fx_vibrato, 0x42});
            if (row % 8 == 0)
                xm_set_cell(module, pattern, row, 5, {xm_c4, kick_i, 0, 0, 0});
            if (row % 8 == 4)
                xm_set_cell(module, pattern, row, 6, {xm_c4, snare_i, 0, 0, 0});
            if (row % 2 == 1)
                xm_set_cell(module, pattern, row, 7, {xm_note(6, 0), snare_i, xm_volume(12), 0, 0});
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    xm_write(module, bytes, error);
    return bytes;
}

// One second of output as the sound library renders it: 512-frame stereo buffers at
// 44100 Hz, the module itself at 44100 x 44100 / rate Hz (the argument).
static void BM_RenderOneSecondOfMusic(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = show_like_module();
    std::ostringstream log;
    openmpt::module module(bytes.data(), bytes.size(), log);
    const int32_t render_rate = int32_t(int64_t(44100) * 44100 / state.range(0));
    std::vector<float> buffer(2 * 512);
    for (auto _ : state) {
        for (int done = 0; done < 44100; done += 512)
            if (module.read_interleaved_stereo(render_rate, 512, buffer.data()) < 512)
                module.set_position_seconds(0);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_RenderOneSecondOfMusic)
    ->Arg(44100)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// music_poll on the no-sound device, the show's case without a sound card; the module plays
// on in wall-clock time, so each poll also renders the music since the last one.
static void start_silent_music()
{
    static const std::vector<uint8_t> bytes = show_like_module();
    BASS_Free();
    BASS_Init(bass_no_sound_device, 44100, 0, nullptr);
    music_handle = BASS_MusicLoad(bytes.data(), uint32_t(bytes.size()), 1, 5);
    BASS_Start();
    BASS_MusicPlay(music_handle);
}

// Polled back to back: the fixed cost of a poll.
static void BM_MusicPollBackToBack(benchmark::State& state)
{
    start_silent_music();
    for (auto _ : state)
        benchmark::DoNotOptimize(music_poll());
    BASS_Free();
}
BENCHMARK(BM_MusicPollBackToBack);

// Polled once a 60 Hz frame: the poll renders the frame's 16.7 ms of music.
static void BM_MusicPollOncePerFrame(benchmark::State& state)
{
    start_silent_music();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        state.ResumeTiming();
        benchmark::DoNotOptimize(music_poll());
    }
    BASS_Free();
}
BENCHMARK(BM_MusicPollOncePerFrame)->Iterations(120)->Unit(benchmark::kMicrosecond);
