// "mooi.xm": a piece in A minor at 125 BPM, sixteenth-note rows, four bars per order. It builds
// from a lone pad through bass and drums to the lead, breaks down in the middle, climbs back and
// winds down over the black orders; order 12 is the last chord that the show's slow-down plays
// over. Instruments are synthesized here: drums from swept sines and noise, a saw bass, a
// detuned saw pad, a soft pulse lead with its own echo channel, and a plucked pulse arpeggio.
#include "content/compose_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "portablemath/portable_math.h"
#include "xm/xm_writer.h"

namespace {

enum Channel : uint16_t {
    kick_channel,
    snare_channel,
    hat_channel,
    bass_channel,
    lead_channel,
    echo_channel,
    pad_channel, // three voices
    arp_channel = pad_channel + 3,
    crash_channel,
    channel_count,
};

constexpr int rows_per_order = 64;
constexpr int rows_per_bar = 16;
constexpr int echo_delay = 3; // rows: a dotted eighth
constexpr int sample_rate = 22050;

struct Instruments {
    uint8_t kick, snare, hat, crash, bass, lead, pad, arp;
};

// ---- Sounds.

// A pad that breathes: three saws a little apart in pitch, softened by a one-pole low-pass. The
// detunings are whole hertz so that every voice completes whole periods in the half second loop.
XmSample make_pad_sample()
{
    const double base = 220.0, seconds = 0.5;
    const double detune[] = {0.0, 2.0, -2.0};
    int frames = int(sample_rate * seconds);
    XmSample s;
    s.name = "pad";
    s.data.resize(size_t(frames));
    // Settle the filter over one loop first so the loop joins where it began.
    double low = 0.0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < frames; ++i) {
            double t = double(i) / sample_rate, v = 0.0;
            for (double d : detune) {
                double phase = std::fmod((base + d) * t, 1.0);
                v += 2.0 * phase - 1.0;
            }
            low += 0.25 * (v / 3.0 - low);
            if (pass == 1)
                s.data[size_t(i)] = int16_t(std::lround(low * 26000.0));
        }
    s.sixteen_bit = false;
    s.loop = XmLoop::forward;
    s.loop_start = 0;
    s.loop_length = uint32_t(frames);
    xm_tune_sample(s, sample_rate, xm_note(3, 9)); // rendered as A-3
    return s;
}

// One period of a saw with a sine an octave down beneath it, for the bass; looped.
XmSample make_bass_sample()
{
    const int period = 400; // frames; rendered at 55 Hz x 400 = 22000 Hz
    XmSample s;
    s.name = "bass";
    s.data.resize(period);
    for (int i = 0; i < period; ++i) {
        double phase = double(i) / period;
        double saw = 2.0 * phase - 1.0;
        double sub = portable::sin(2.0 * 3.14159265358979 * phase);
        s.data[size_t(i)] = int16_t(std::lround((0.55 * saw + 0.6 * sub) * 22000.0));
    }
    s.loop = XmLoop::forward;
    s.loop_length = period;
    xm_tune_sample(s, 55.0 * period, xm_note(1, 9));
    return s;
}

// One band-limited cycle of a pulse wave, looped: a square of the given duty with its harmonics
// above `harmonics` left out (softer than a raw square) and no offset from zero, so held and
// repeated notes do not thump.
XmSample make_pulse_sample(const char* name, double duty, int harmonics)
{
    const int period = 64;
    const double pi = 3.14159265358979;
    std::vector<double> v(period);
    double peak = 0.0;
    for (int i = 0; i < period; ++i) {
        double t = double(i) / period, sum = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            sum += portable::sin(pi * k * duty) / k * portable::cos(2.0 * pi * k * (t - duty / 2.0));
        v[size_t(i)] = sum;
        peak = std::fmax(peak, std::fabs(sum));
    }
    XmSample s;
    s.name = name;
    s.data.resize(period);
    for (int i = 0; i < period; ++i)
        s.data[size_t(i)] = int16_t(std::lround(v[size_t(i)] / peak * 24000.0));
    s.loop = XmLoop::forward;
    s.loop_length = period;
    xm_tune_sample(s, 440.0 * period, xm_note(4, 9));
    return s;
}

uint8_t add_synth(XmModule& m, const char* name, const XmSynth& synth)
{
    return xm_add_instrument(m, name, xm_synthesize_sample(synth));
}

Instruments add_instruments(XmModule& m)
{
    Instruments in{};
    XmSynth kick;
    kick.frequency = 160;
    kick.frequency_end = 42;
    kick.seconds = 0.32;
    kick.decay = 0.09;
    kick.rate = sample_rate;
    in.kick = add_synth(m, "kick", kick);

    XmSynth snare;
    snare.frequency = 200;
    snare.frequency_end = 150;
    snare.noise = 0.7;
    snare.seconds = 0.22;
    snare.decay = 0.05;
    snare.rate = sample_rate;
    snare.sixteen_bit = false;
    snare.seed = 7;
    in.snare = add_synth(m, "snare", snare);

    XmSynth hat;
    hat.wave = XmWave::noise;
    hat.seconds = 0.07;
    hat.decay = 0.012;
    hat.rate = sample_rate;
    hat.sixteen_bit = false;
    hat.seed = 11;
    hat.amplitude = 0.7;
    in.hat = add_synth(m, "hat", hat);

    XmSynth crash;
    crash.wave = XmWave::noise;
    crash.seconds = 0.6;
    crash.decay = 0.18;
    crash.rate = 16000;
    crash.sixteen_bit = false;
    crash.seed = 13;
    crash.amplitude = 0.6;
    in.crash = add_synth(m, "crash", crash);

    in.bass = xm_add_instrument(m, "bass", make_bass_sample());
    XmInstrument& bass = m.instruments[in.bass - 1];
    bass.volume_envelope.points = {{0, 64}, {8, 46}, {40, 34}};
    bass.volume_envelope.sustain = 2;
    bass.fadeout = 0x600;

    in.lead = xm_add_instrument(m, "lead", make_pulse_sample("lead", 0.3, 14));
    XmInstrument& l = m.instruments[in.lead - 1];
    l.volume_envelope.points = {{0, 0}, {2, 64}, {12, 44}, {80, 36}};
    l.volume_envelope.sustain = 3;
    l.fadeout = 0x500;
    // A delayed vibrato, as a player would add to a held note.
    l.vibrato_type = 0;
    l.vibrato_sweep = 40;
    l.vibrato_depth = 4;
    l.vibrato_rate = 12;

    in.pad = xm_add_instrument(m, "pad", make_pad_sample());
    XmInstrument& p = m.instruments[in.pad - 1];
    p.volume_envelope.points = {{0, 0}, {30, 50}, {90, 40}};
    p.volume_envelope.sustain = 2;
    p.fadeout = 0x180;

    in.arp = xm_add_instrument(m, "pluck", make_pulse_sample("pluck", 0.25, 20));
    XmInstrument& a = m.instruments[in.arp - 1];
    // A pluck: struck, then gone within a few rows whatever the note's length.
    a.volume_envelope.points = {{0, 64}, {4, 40}, {12, 14}, {30, 0}};
    return in;
}

// ---- Harmony and melody.

struct Chord {
    const char* pad[3]; // voices, led smoothly from chord to chord
    const char* root;   // the bass's note
};

constexpr Chord am = {{"A-3", "C-4", "E-4"}, "A-1"};
constexpr Chord f = {{"A-3", "C-4", "F-4"}, "F-1"};
constexpr Chord c = {{"G-3", "C-4", "E-4"}, "C-2"};
constexpr Chord g = {{"G-3", "B-3", "D-4"}, "G-1"};
constexpr Chord em = {{"G-3", "B-3", "E-4"}, "E-1"};

struct Progression {
    Chord bars[4];
};

constexpr Progression verse = {{am, f, c, g}};
constexpr Progression chorus = {{f, g, em, am}};
constexpr Progression outro = {{f, g, am, am}};
constexpr Progression last = {{am, f, am, am}};

// Melodies: one token per row, "---" holds the note before, "off" releases it.
constexpr const char* melody_a = "E-5 --- --- --- D-5 --- C-5 --- D-5 --- E-5 --- --- --- A-4 --- "
                                 "C-5 --- --- --- --- --- A-4 --- C-5 --- D-5 --- C-5 --- A-4 --- "
                                 "G-4 --- --- --- E-5 --- --- --- D-5 --- C-5 --- D-5 --- E-5 --- "
                                 "D-5 --- --- --- --- --- --- --- B-4 --- G-4 --- off --- --- --- ";
constexpr const char* melody_b = "A-5 --- --- --- G-5 --- F-5 --- E-5 --- --- --- C-5 --- --- --- "
                                 "D-5 --- --- --- B-4 --- D-5 --- G-5 --- --- --- F-5 --- E-5 --- "
                                 "E-5 --- --- --- --- --- B-4 --- G-4 --- B-4 --- E-5 --- G-5 --- "
                                 "A-5 --- --- --- --- --- --- --- --- --- --- --- off --- --- --- ";
constexpr const char* melody_end = "E-5 --- --- --- D-5 --- C-5 --- D-5 --- E-5 --- --- --- off --- "
                                   "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- "
                                   "C-5 --- --- --- B-4 --- A-4 --- --- --- --- --- --- --- --- --- "
                                   "--- --- --- --- --- --- --- --- off --- --- --- --- --- --- --- ";

enum class Bass { none, whole, groove };
enum class Kick { none, half, four };
enum class Hats { none, offbeat, eighths, sixteenths };

struct Section {
    const Progression* chords;
    bool arp;
    Bass bass;
    Kick kick;
    bool snare;
    Hats hats;
    const char* melody; // null: no lead
    int transpose;      // semitones added to the melody
    int lead_volume;
    bool fill;  // a snare fill over the last bar into the next order
    bool roll;  // a snare roll building over the last two bars
    bool crash; // a crash on the first row
};

// One section per order: the build-up of the show.
const Section sections[] = {
    {&verse, false, Bass::none, Kick::none, false, Hats::offbeat, nullptr, 0, 0, false, false, false},
    {&verse, true, Bass::whole, Kick::half, false, Hats::eighths, nullptr, 0, 0, false, false, false},
    {&verse, true, Bass::groove, Kick::four, true, Hats::eighths, nullptr, 0, 0, false, false, true},
    {&verse, false, Bass::groove, Kick::four, true, Hats::sixteenths, melody_a, 0, 40, false, false, true},
    {&chorus, true, Bass::groove, Kick::four, true, Hats::sixteenths, melody_b, 0, 40, true, false, false},
    {&verse, true, Bass::groove, Kick::four, true, Hats::sixteenths, melody_a, 12, 34, false, false, true},
    {&chorus, true, Bass::whole, Kick::none, false, Hats::none, melody_b, 0, 26, false, true, false},
    {&verse, true, Bass::groove, Kick::four, true, Hats::sixteenths, melody_a, 0, 40, false, false, true},
    {&chorus, true, Bass::groove, Kick::four, true, Hats::sixteenths, melody_b, 0, 40, true, false, false},
    {&verse, true, Bass::groove, Kick::four, true, Hats::sixteenths, melody_a, 12, 34, false, false, true},
    {&outro, false, Bass::whole, Kick::half, false, Hats::eighths, melody_end, 0, 30, false, false, false},
    {&last, true, Bass::whole, Kick::none, false, Hats::none, nullptr, 0, 0, false, false, false},
};
constexpr int section_count = int(sizeof sections / sizeof sections[0]);

uint8_t note(const char* name)
{
    return xm_note_from_name(name);
}
uint8_t shifted(uint8_t n, int semitones)
{
    return uint8_t(int(n) + semitones);
}

// Where each channel sits in the stereo field, 0 left .. 255 right; set with every note so a
// channel never depends on what played before it.
uint8_t channel_panning(uint16_t channel)
{
    switch (channel) {
    case hat_channel:
        return 160;
    case echo_channel:
        return 200;
    case pad_channel:
        return 70;
    case pad_channel + 2:
        return 190;
    case arp_channel:
        return 90;
    case crash_channel:
        return 150;
    default:
        return 128;
    }
}

void put(XmModule& m, uint8_t pattern, int row, uint16_t channel, XmCell cell)
{
    if (row < 0 || row >= rows_per_order)
        return;
    if (cell.note != xm_no_note && cell.note != xm_key_off && cell.effect == 0 && cell.parameter == 0) {
        cell.effect = xm_fx_panning;
        cell.parameter = channel_panning(channel);
    }
    xm_set_cell(m, pattern, uint16_t(row), channel, cell);
}

void write_drums(XmModule& m, uint8_t p, const Section& s, const Instruments& in)
{
    for (int row = 0; row < rows_per_order; ++row) {
        int beat = row % rows_per_bar;
        bool fill_bar = s.fill && row >= rows_per_order - rows_per_bar;
        if ((s.kick == Kick::four && beat % 4 == 0) || (s.kick == Kick::half && beat % 8 == 0))
            put(m, p, row, kick_channel, {note("C-4"), in.kick, xm_volume(64), 0, 0});
        if (s.snare && !fill_bar && (beat == 4 || beat == 12))
            put(m, p, row, snare_channel, {note("C-4"), in.snare, xm_volume(50), 0, 0});
        int hat_volume = 0;
        if (s.hats == Hats::offbeat && beat % 4 == 2)
            hat_volume = 18;
        if (s.hats == Hats::eighths && beat % 2 == 0)
            hat_volume = beat % 4 == 2 ? 26 : 14;
        if (s.hats == Hats::sixteenths)
            hat_volume = beat % 4 == 2 ? 28 : (beat % 2 == 0 ? 16 : 9);
        if (hat_volume)
            put(m, p, row, hat_channel, {note("C-5"), in.hat, xm_volume(hat_volume), 0, 0});
    }
    if (s.fill) {
        // Snare hits closing in toward the next order, louder as they come.
        const int hits[] = {0, 4, 6, 8, 10, 12, 13, 14, 15};
        for (int h : hits)
            put(m, p, rows_per_order - rows_per_bar + h, snare_channel,
                {note("C-4"), in.snare, xm_volume(28 + h * 2), 0, 0});
    }
    if (s.roll) {
        // Over the last two bars: quarters, then eighths, then every row, rising.
        for (int r = 0; r < 2 * rows_per_bar; ++r) {
            int step = r < 12 ? 4 : (r < 24 ? 2 : 1);
            if (r % step)
                continue;
            put(m, p, rows_per_order - 2 * rows_per_bar + r, snare_channel,
                {note("C-4"), in.snare, xm_volume(12 + r * 3 / 2), 0, 0});
        }
    }
    if (s.crash)
        put(m, p, 0, crash_channel, {note("C-4"), in.crash, xm_volume(40), 0, 0});
}

void write_harmony(XmModule& m, uint8_t p, const Section& s, const Instruments& in)
{
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& ch = s.chords->bars[bar];
        int top = bar * rows_per_bar;
        // A chord held over from the bar before is not struck again.
        bool same_as_before = bar > 0 && std::strcmp(s.chords->bars[bar - 1].pad[2], ch.pad[2]) == 0
            && std::strcmp(s.chords->bars[bar - 1].root, ch.root) == 0;
        for (int v = 0; v < 3; ++v)
            if (!same_as_before)
                put(m, p, top, uint16_t(pad_channel + v), {note(ch.pad[v]), in.pad, xm_volume(24), 0, 0});
        uint8_t root = note(ch.root);
        if (s.bass == Bass::whole) {
            put(m, p, top, bass_channel, {root, in.bass, xm_volume(46), 0, 0});
            put(m, p, top + 14, bass_channel, {xm_key_off, 0, 0, 0, 0});
        }
        if (s.bass == Bass::groove) {
            // Eighths with octave jumps and a fifth before the next bar.
            const int offsets[] = {0, 0, 12, 0, 0, 12, 7, 12};
            for (int e = 0; e < 8; ++e)
                put(m, p, top + 2 * e, bass_channel,
                    {shifted(root, 12 + offsets[e]), in.bass, xm_volume(e % 2 ? 36 : 44), 0, 0});
        }
        if (s.arp) {
            // Sixteenths up and down the chord an octave above the pad.
            const int order_of_voices[] = {0, 1, 2, 1};
            for (int r = 0; r < rows_per_bar; ++r) {
                uint8_t n = shifted(note(ch.pad[order_of_voices[r % 4]]), 12 + (r % 8 >= 4 ? 12 : 0));
                put(m, p, top + r, arp_channel, {n, in.arp, xm_volume(r % 4 == 0 ? 22 : 14), 0, 0});
            }
        }
    }
}

void write_melody(XmModule& m, uint8_t p, const Section& s, const Instruments& in)
{
    if (!s.melody)
        return;
    const char* t = s.melody;
    for (int row = 0; row < rows_per_order && *t; ++row) {
        char token[4] = {t[0], t[1], t[2], 0};
        t += 3;
        while (*t == ' ')
            ++t;
        if (std::strcmp(token, "---") == 0)
            continue;
        XmCell lead{}, echo{};
        if (std::strcmp(token, "off") == 0) {
            lead = {xm_key_off, 0, 0, 0, 0};
            echo = lead;
        } else {
            uint8_t n = shifted(note(token), s.transpose);
            lead = {n, in.lead, xm_volume(s.lead_volume), 0, 0};
            echo = {n, in.lead, xm_volume(s.lead_volume * 2 / 5), 0, 0};
        }
        put(m, p, row, lead_channel, lead);
        put(m, p, row + echo_delay, echo_channel, echo);
    }
}

// The ending: the home chord, struck once, left to ring while the show slows the music down.
void write_ending(XmModule& m, uint8_t p, const Instruments& in)
{
    for (int v = 0; v < 3; ++v)
        put(m, p, 0, uint16_t(pad_channel + v), {note(am.pad[v]), in.pad, xm_volume(28), 0, 0});
    put(m, p, 0, bass_channel, {note("A-1"), in.bass, xm_volume(48), 0, 0});
    put(m, p, 0, kick_channel, {note("C-4"), in.kick, xm_volume(64), 0, 0});
    put(m, p, 0, crash_channel, {note("C-4"), in.crash, xm_volume(44), 0, 0});
    put(m, p, 0, lead_channel, {note("A-5"), in.lead, xm_volume(30), 0, 0});
    put(m, p, 32, lead_channel, {xm_key_off, 0, 0, 0, 0});
    put(m, p, 48, bass_channel, {xm_key_off, 0, 0, 0, 0});
}

} // namespace

std::vector<uint8_t> compose_module()
{
    XmModule m;
    m.name = "mooi";
    m.channels = channel_count;
    m.speed = 6;
    m.bpm = 125;
    Instruments in = add_instruments(m);
    for (int i = 0; i < section_count; ++i) {
        uint8_t p = xm_add_pattern(m, rows_per_order);
        write_drums(m, p, sections[i], in);
        write_harmony(m, p, sections[i], in);
        write_melody(m, p, sections[i], in);
        m.orders.push_back(p);
    }
    uint8_t end = xm_add_pattern(m, rows_per_order);
    write_ending(m, end, in);
    m.orders.push_back(end);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!xm_write(m, bytes, error)) {
        std::fprintf(stderr, "content: module not written: %s\n", error.c_str());
        return {};
    }
    return bytes;
}
