// The module's samples as every output of the sound library plays them.
#include "platform/module_render.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

// libopenmpt renders a moment past the end and reports order 0 there; the end is where its own
// timing puts it, less the rounding of ticks to whole samples.
constexpr double end_margin_seconds = 0.002;

static std::unique_ptr<openmpt::module> module;
static std::vector<uint8_t> module_bytes; // kept while the module lives
static double module_seconds = 0;         // how long it plays, by libopenmpt's reckoning
static uint32_t mix_rate = 44100;
static int32_t play_rate = 44100;
// libopenmpt counts the seconds it has rendered as its position, whatever the tempo factor: the
// module's own time is that, less what slower tempos have stretched it by.
static double tempo_factor = 1;
static double stretched_seconds = 0;
static bool playing = false;
static uint32_t position = 0;
static float channel_volume = 1;
static float channel_panning = 0;

static float master_volume = 1;
static float slide_target = 1;
static float slide_step = 0; // per frame
static uint64_t slide_frames_left = 0;

// Where the module stands in its own time, in seconds.
static double module_time()
{
    return module->get_position_seconds() - stretched_seconds;
}

static uint32_t pack_position(int32_t order, int32_t row)
{
    return (uint32_t(row) & 0xFFFF) << 16 | (uint32_t(order) & 0xFFFF);
}

bool render_load(const void* data, uint32_t length, uint32_t rate)
{
    if (!data || length == 0)
        return false;
    try {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        std::vector<uint8_t> bytes(begin, begin + length);
        std::ostringstream remarks; // libopenmpt's comments on the file; nobody reads them
        auto loaded = std::make_unique<openmpt::module>(bytes.data(), bytes.size(), remarks);
        double seconds = loaded->get_duration_seconds();
        module = std::move(loaded);
        module_bytes = std::move(bytes);
        module_seconds = seconds;
    } catch (...) {
        return false; // a refused module leaves the one loaded before as it was
    }
    mix_rate = rate;
    play_rate = int32_t(rate);
    tempo_factor = 1;
    stretched_seconds = 0;
    playing = false;
    position = 0;
    channel_volume = 1;
    channel_panning = 0;
    return true;
}

double render_order_seconds(uint32_t order)
{
    if (!module)
        return 0;
    try {
        // A copy of its own, so the one that plays keeps its place.
        std::ostringstream remarks;
        openmpt::module copy(module_bytes.data(), module_bytes.size(), remarks);
        if (int64_t(order) < copy.get_num_orders())
            return copy.set_position_order_row(int32_t(order), 0);
        return copy.get_duration_seconds();
    } catch (...) {
        return 0;
    }
}

void render_unload()
{
    module.reset();
    module_bytes.clear();
    module_bytes.shrink_to_fit();
    playing = false;
    position = 0;
}

bool render_has_module()
{
    return module != nullptr;
}

bool render_restart()
{
    if (!module)
        return false;
    try {
        module->set_position_order_row(0, 0);
    } catch (...) {
        return false;
    }
    position = 0;
    stretched_seconds = 0;
    playing = true;
    return true;
}

bool render_attributes_valid(int32_t rate, int32_t volume, int32_t panning)
{
    constexpr int32_t min_rate = 100, max_rate = 100000;
    return (rate == -1 || rate == 0 || (rate >= min_rate && rate <= max_rate)) &&
           (volume == -1 || (volume >= 0 && volume <= 100)) &&
           (panning == -101 || (panning >= -100 && panning <= 100));
}

// Slowed down like a tape: tempo and pitch follow the playback rate together. libopenmpt's own
// controls do it at the mix rate; rendering at mix_rate x mix_rate / play_rate instead would ask
// it for rates up to 778 kHz at the end's slowest step, beyond the 8..192 kHz it is made for. It
// takes factors up to 4: faster rates play at four times the speed.
static void apply_play_rate()
{
    constexpr double max_factor = 4;
    double factor = std::min(double(play_rate) / mix_rate, max_factor);
    try {
        module->ctl_set_floatingpoint("play.tempo_factor", factor);
        module->ctl_set_floatingpoint("play.pitch_factor", factor);
        tempo_factor = factor;
    } catch (...) {
        // the module plays on at the rate it had
    }
}

void render_set_attributes(int32_t rate, int32_t volume, int32_t panning)
{
    int32_t old_rate = play_rate;
    if (rate == 0)
        play_rate = int32_t(mix_rate);
    else if (rate > 0)
        play_rate = rate;
    if (module && play_rate != old_rate)
        apply_play_rate();
    if (volume >= 0)
        channel_volume = float(volume) / 100;
    if (panning != -101)
        channel_panning = float(panning) / 100;
}

void render_slide_volume(float target, uint64_t frames)
{
    slide_target = target;
    slide_frames_left = frames;
    if (frames == 0)
        master_volume = target;
    else
        slide_step = (target - master_volume) / float(frames);
}

uint64_t render_slide_frames_left()
{
    return slide_frames_left;
}

void render_finish_slide()
{
    master_volume = slide_target;
    slide_frames_left = 0;
}

bool render_playing()
{
    return playing;
}

uint32_t render_position()
{
    return position;
}

bool render_peek(uint32_t* next_position)
{
    *next_position = position;
    if (!module || !playing)
        return false;
    try {
        // The same test render_frames makes before its next slice.
        if (module_time() >= module_seconds - end_margin_seconds)
            return false;
        *next_position = pack_position(module->get_current_order(), module->get_current_row());
    } catch (...) {
        return false;
    }
    return true;
}

uint32_t render_frames(float* out, uint32_t frames)
{
    std::memset(out, 0, sizeof(float) * 2 * frames);
    uint32_t first_position = position;
    for (uint32_t done = 0; done < frames && module && playing;) {
        uint32_t count = frames - done < render_slice_frames ? frames - done : render_slice_frames;
        float* slice = out + 2 * done;
        size_t got = 0;
        try {
            if (module_time() >= module_seconds - end_margin_seconds) {
                playing = false;
                break;
            }
            position = pack_position(module->get_current_order(), module->get_current_row());
            if (done == 0)
                first_position = position;
            const double before = module->get_position_seconds();
            got = module->read_interleaved_stereo(int32_t(mix_rate), count, slice);
            if (tempo_factor != 1)
                stretched_seconds += (module->get_position_seconds() - before) * (1 - tempo_factor);
        } catch (...) {
            got = 0; // a module that cannot be rendered further has ended
        }
        if (got < count)
            playing = false; // the end: the position stays on the last slice rendered
        float left = channel_volume * (channel_panning > 0 ? 1 - channel_panning : 1);
        float right = channel_volume * (channel_panning < 0 ? 1 + channel_panning : 1);
        for (size_t i = 0; i < got; ++i) {
            slice[2 * i] *= left;
            slice[2 * i + 1] *= right;
        }
        done += count;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        if (slide_frames_left > 0) {
            master_volume += slide_step;
            if (--slide_frames_left == 0)
                master_volume = slide_target;
        }
        out[2 * i] *= master_volume;
        out[2 * i + 1] *= master_volume;
    }
    return first_position;
}
