// The XM writer: module checks, pattern packing, delta-coded sample data, synthesized sounds.
#include "xm/xm_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "portablemath/portable_math.h"

// Sizes of the file's fixed records, as FastTracker 2 writes them.
constexpr uint32_t header_size = 276;            // counted from the header-size field itself
// A four-byte size, the packing type byte, two bytes of rows and two of packed size: 4 + 1 + 2 + 2
// = 9, as put_pattern writes them.
constexpr uint32_t pattern_header_size = 9;
// Counted field by field in put_instrument: 4+22+1+2+4+96+48+48+1+1+6+1+1+4+2+22 = 263.
constexpr uint32_t instrument_header_size = 263; // with the 22 reserved bytes at its end
// Three four-byte lengths, six single bytes and a 22-byte name: 12 + 6 + 22 = 40, as
// put_instrument writes each sample header.
constexpr uint32_t sample_header_size = 40;
// put_envelope_points always writes this many points, so each envelope takes 12 x 4 = 48 bytes of
// the instrument header.
constexpr size_t max_envelope_points = 12;
constexpr double c4_rate = 8363;                 // Hz a sample plays at on C-4, untuned

// A name must be exactly three characters (letter, accidental, octave digit) unless it is a
// key-off word; for example "C#4" gives semitone 0 + 1 and note 1 + 4 x 12 + 1 = 50.
uint8_t xm_note_from_name(const char* name)
{
    if (!name)
        return 0;
    if (std::strcmp(name, "off") == 0 || std::strcmp(name, "===") == 0)
        return xm_key_off;
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    char letter = name[0];
    if (letter >= 'a' && letter <= 'g')
        letter = char(letter - 'a' + 'A');
    // name[1] is tested before name[2] and name[2] before name[3], so a shorter string is refused
    // without reading past its terminator.
    if (letter < 'A' || letter > 'G' || name[1] == 0 || name[2] == 0 || name[3] != 0)
        return 0;
    int semitone = semitones[letter - 'A'];
    // '-' is natural; '#' and 'b' move one semitone, which may cross into the next or previous
    // octave before the range check below.
    if (name[1] == '#')
        ++semitone;
    else if (name[1] == 'b')
        --semitone;
    else if (name[1] != '-')
        return 0;
    if (name[2] < '0' || name[2] > '7')
        return 0;
    int note = 1 + (name[2] - '0') * 12 + semitone;
    return note >= 1 && note <= 96 ? uint8_t(note) : 0; // "Cb0" and "B#7" fall off the ends
}

double xm_note_frequency(uint8_t note)
{
    // Note 58 (A-4) gives 440 Hz; note 49 (C-4) gives 440 x 2^(-9/12), about 261.63 Hz, the
    // XmSynth default frequency.
    return 440.0 * portable::pow(2.0, (int(note) - 58) / 12.0);
}

uint8_t xm_add_pattern(XmModule& module, uint16_t rows)
{
    XmPattern pattern;
    pattern.rows = rows;
    module.patterns.push_back(pattern);
    return uint8_t(module.patterns.size() - 1); // 256 patterns and more are refused on writing
}

bool xm_set_cell(XmModule& module, uint8_t pattern, uint16_t row, uint16_t channel, XmCell cell)
{
    if (pattern >= module.patterns.size() || channel >= module.channels)
        return false;
    XmPattern& p = module.patterns[pattern];
    if (row >= p.rows)
        return false;
    // The cell vector grows on demand to the full rows x channels, new cells empty, so a pattern
    // never written to keeps no cells at all.
    size_t cells = size_t(p.rows) * module.channels;
    if (p.cells.size() < cells)
        p.cells.resize(cells, XmCell{});
    p.cells[size_t(row) * module.channels + channel] = cell;
    return true;
}

uint8_t xm_add_instrument(XmModule& module, const std::string& name, const XmSample& sample)
{
    XmInstrument instrument;
    instrument.name = name;
    // note_sample stays all zero, so every note plays this one sample.
    instrument.samples.push_back(sample);
    module.instruments.push_back(instrument);
    // The size after the push is the new instrument's number counted from 1, since 0 in a cell's
    // instrument field means keep the current one.
    return uint8_t(module.instruments.size());
}

void xm_tune_sample(XmSample& sample, double rate, uint8_t note)
{
    // Semitones the sample must be raised so that `note` plays it at `rate`.
    double shift = 12.0 * portable::log2(rate / c4_rate) - (int(note) - int(xm_c4));
    // The shift is counted in 128ths of a semitone, the finetune unit, then split into a whole
    // relative note and a remainder.
    long steps = std::lround(shift * 128.0);
    // Halves go up: 294 steps give relative 2 and finetune 38; -294 give -2 and -38; exactly 64
    // gives relative 1 and finetune -64.
    long relative = steps >= 0 ? (steps + 64) / 128 : -((-steps + 63) / 128); // nearest semitone
    long finetune = steps - relative * 128;                                  // -64..64
    if (relative < -96)
        relative = -96;
    if (relative > 95)
        relative = 95;
    sample.relative_note = int8_t(relative);
    sample.finetune = int8_t(finetune);
}

// ---- Synthesis
// With the portable functions, not the math library's, a sound has the same samples wherever it
// is synthesized.

static uint32_t next_noise(uint32_t& state)
{
    // xorshift32: cheap, and reproducible from the seed
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // A nonzero state never becomes zero under these shifts and xors, and one seed always yields
    // one sequence.
    return state;
}

static double wave_value(XmWave wave, double phase, double duty, uint32_t& noise_state)
{
    constexpr double two_pi = 6.283185307179586;
    switch (wave) {
    case XmWave::sine:
        return portable::sin(two_pi * phase);
    case XmWave::square:
        // High while phase is below duty: duty 0.25 gives +1 for the first quarter of each period
        // and -1 for the rest.
        return phase < duty ? 1.0 : -1.0;
    case XmWave::saw:
        return 2.0 * phase - 1.0;
    case XmWave::triangle:
        // -1 at phase 0, +1 at phase 0.5, falling back toward -1, so it joins the next period
        // without a step.
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case XmWave::noise:
        break;
    }
    // Noise ignores phase and duty and advances the shared state; 0 maps to -1 and the largest
    // 32-bit value to just under +1. Any wave not handled above ends here too.
    return double(next_noise(noise_state)) / 2147483647.5 - 1.0;
}

// Frames of one period when `synth` loops: a whole number, so the loop joins without a click.
static uint32_t loop_period(const XmSynth& synth)
{
    // Example: 44100 Hz / 440 Hz is 100.23 frames, rounded to 100; with no frequency the period is
    // one second of frames, and it is never under 2.
    double period = synth.frequency > 0 ? synth.rate / synth.frequency : synth.rate;
    return uint32_t(std::fmax(2.0, std::round(period)));
}

std::vector<int16_t> xm_synthesize(const XmSynth& synth)
{
    std::vector<int16_t> out;
    // A zero rate, a length that is not positive (NaN included) or one above a minute gives an
    // empty sample.
    if (synth.rate == 0 || !(synth.seconds > 0) || synth.seconds > 60)
        return out;
    double frames = std::round(synth.seconds * synth.rate);
    double frequency = synth.frequency;
    double frequency_end = synth.frequency_end;
    if (synth.loop) {
        uint32_t period = loop_period(synth);
        // The length becomes a whole number of periods, at least one: 22050 frames over a
        // 100-frame period is 220.5, rounded to 221, so 22100 frames.
        frames = std::fmax(1.0, std::round(frames / period)) * period;
        // The tone is rendered at the frequency the whole period implies, 44100 / 100 = 441 Hz,
        // and the sweep is dropped so every period is alike.
        frequency = double(synth.rate) / period;
        frequency_end = 0;
    }
    out.resize(size_t(frames));
    // xorshift maps zero to zero, so a zero seed is replaced by 1.
    uint32_t noise_state = synth.seed ? synth.seed : 1;
    double phase = 0;
    double amplitude = std::fmin(1.0, std::fmax(0.0, synth.amplitude));
    double noise = std::fmin(1.0, std::fmax(0.0, synth.noise));
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / synth.rate;
        double tone = wave_value(synth.wave, phase, synth.duty, noise_state);
        // A crossfade: noise 0.3 keeps 70% of the tone and adds 30% noise, so the sum stays within
        // -1..1. A noise wave draws from the state twice per frame.
        double value = noise > 0 ? tone * (1.0 - noise) +
                                       noise * wave_value(XmWave::noise, 0, 0, noise_state)
                                 : tone;
        double gain = amplitude;
        // Attack and decay apply only to unlooped sounds, since a loop repeats the whole sample
        // and would repeat the envelope with it.
        if (!synth.loop && synth.attack > 0 && t < synth.attack)
            gain *= t / synth.attack;
        if (!synth.loop && synth.decay > 0)
            gain *= portable::exp2(-t / synth.decay);
        long v = std::lround(value * gain * 32767.0);
        out[i] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);

        double f = frequency;
        if (frequency_end > 0 && frequency > 0)
            f = frequency * portable::pow(frequency_end / frequency, t / synth.seconds);
        // The phase advances after the frame is written, so frame 0 always uses phase 0; floor
        // keeps it within [0, 1).
        phase += f / synth.rate;
        phase -= std::floor(phase);
    }
    return out;
}

XmSample xm_synthesize_sample(const XmSynth& synth)
{
    XmSample sample;
    sample.data = xm_synthesize(synth);
    sample.sixteen_bit = synth.sixteen_bit;
    double rate = synth.rate;
    if (synth.loop && !sample.data.empty()) {
        sample.loop = XmLoop::forward;
        // The loop spans all the data from loop_start 0, which holds a whole number of periods.
        sample.loop_length = uint32_t(sample.data.size());
        // The period was rounded to whole frames; play the root at the pitch that was asked for.
        if (synth.frequency > 0)
            rate *= synth.frequency * loop_period(synth) / synth.rate;
    }
    // For the looped 440 Hz pad the rate becomes 440 x 100 = 44000 Hz: at that rate the 100-frame
    // period sounds at 440 Hz on the root note, not 441.
    xm_tune_sample(sample, rate, synth.root);
    return sample;
}

// ---- Checks

static bool fail(std::string& error, const char* format, long a = 0, long b = 0)
{
    char text[160];
    // Every message is given two longs; a format that uses fewer leaves the rest unread, and text
    // beyond 159 characters is cut.
    std::snprintf(text, sizeof text, format, a, b);
    error = text;
    return false;
}

static bool check_envelope(const XmEnvelope& envelope, const char* which, long instrument,
                           std::string& error)
{
    char what[96];
    size_t count = envelope.points.size();
    if (count > max_envelope_points) {
        // The envelope's name is put in first and %%ld becomes %ld, leaving a format for fail to
        // fill with the instrument and the count.
        std::snprintf(what, sizeof what, "instrument %%ld: %s envelope has %%ld points (max 12)",
                      which);
        return fail(error, what, instrument, long(count));
    }
    for (size_t i = 0; i < count; ++i) {
        const XmEnvelopePoint& point = envelope.points[i];
        if (point.value > 64 || (i > 0 && point.tick <= envelope.points[i - 1].tick)) {
            std::snprintf(
                what, sizeof what,
                "instrument %%ld: %s envelope point %%ld: value above 64 or tick not rising",
                which);
            return fail(error, what, instrument, long(i));
        }
    }
    int points = int(count);
    // A loop counts as present when either end is set; then both must hold start <= end < points.
    // With no points, sustain must be -1 and no loop may be set.
    bool loop = envelope.loop_start >= 0 || envelope.loop_end >= 0;
    if (envelope.sustain >= points || envelope.sustain < -1 ||
        (loop && (envelope.loop_start < 0 || envelope.loop_end < envelope.loop_start ||
                  envelope.loop_end >= points))) {
        std::snprintf(what, sizeof what,
                      "instrument %%ld: %s envelope sustain or loop point out of range", which);
        return fail(error, what, instrument);
    }
    return true;
}

static bool check_sample(const XmSample& sample, long instrument, long index, std::string& error)
{
    uint64_t frames = sample.data.size();
    // Lengths are stored in bytes in 32 bits.
    if (frames * (sample.sixteen_bit ? 2 : 1) > 0x7FFFFFFF)
        return fail(error, "instrument %ld sample %ld: too long", instrument, index);
    // Loop bounds are tested only for a looped sample, and the sum is taken in 64 bits so it
    // cannot wrap past the check.
    if (sample.loop != XmLoop::none &&
        (sample.loop_length == 0 || uint64_t(sample.loop_start) + sample.loop_length > frames))
        return fail(error, "instrument %ld sample %ld: loop outside the sample", instrument, index);
    // An enum value other than none, forward or ping_pong can only come from a cast.
    if (uint8_t(sample.loop) > 2)
        return fail(error, "instrument %ld sample %ld: unknown loop kind", instrument, index);
    if (sample.volume > 64)
        return fail(error, "instrument %ld sample %ld: volume above 64", instrument, index);
    if (sample.relative_note < -96 || sample.relative_note > 95)
        return fail(error, "instrument %ld sample %ld: relative note out of range", instrument,
                    index);
    return true;
}

static bool check_instrument(const XmInstrument& instrument, long number, std::string& error)
{
    if (instrument.samples.size() > 16)
        return fail(error, "instrument %ld: %ld samples (max 16)", number,
                    long(instrument.samples.size()));
    for (size_t i = 0; i < instrument.samples.size(); ++i)
        if (!check_sample(instrument.samples[i], number, long(i), error))
            return false;
    // Each note's sample index must name an existing sample; an instrument without samples skips
    // this, and messages give the note as 1..96.
    for (int note = 0; note < 96; ++note)
        if (!instrument.samples.empty() &&
            instrument.note_sample[note] >= instrument.samples.size())
            return fail(error, "instrument %ld: note %ld maps to a missing sample", number,
                        note + 1);
    if (instrument.fadeout > 0xFFF)
        return fail(error, "instrument %ld: fadeout above 0xFFF", number);
    if (instrument.vibrato_type > 3 || instrument.vibrato_depth > 15 ||
        instrument.vibrato_rate > 63)
        return fail(error, "instrument %ld: vibrato out of range", number);
    return check_envelope(instrument.volume_envelope, "volume", number, error) &&
           check_envelope(instrument.panning_envelope, "panning", number, error);
}

static bool check_module(const XmModule& module, std::string& error)
{
    if (module.channels < 1 || module.channels > 32)
        return fail(error, "%ld channels (1..32)", module.channels);
    if (module.speed < 1 || module.speed > 31)
        return fail(error, "speed %ld (1..31 ticks per row)", module.speed);
    if (module.bpm < 32 || module.bpm > 255)
        return fail(error, "tempo %ld BPM (32..255)", module.bpm);
    if (module.orders.empty() || module.orders.size() > 256)
        return fail(error, "%ld orders (1..256)", long(module.orders.size()));
    if (module.restart >= module.orders.size())
        return fail(error, "restart order %ld beyond the order list", module.restart);
    if (module.patterns.size() > 256)
        return fail(error, "%ld patterns (max 256)", long(module.patterns.size()));
    if (module.instruments.size() > 128)
        return fail(error, "%ld instruments (max 128)", long(module.instruments.size()));
    for (size_t i = 0; i < module.orders.size(); ++i)
        if (module.orders[i] >= module.patterns.size())
            return fail(error, "order %ld names missing pattern %ld", long(i), module.orders[i]);
    for (size_t p = 0; p < module.patterns.size(); ++p) {
        const XmPattern& pattern = module.patterns[p];
        if (pattern.rows < 1 || pattern.rows > 256)
            return fail(error, "pattern %ld has %ld rows (1..256)", long(p), pattern.rows);
        size_t cells = size_t(pattern.rows) * module.channels;
        // Fewer cells than rows x channels is allowed; put_pattern writes the rest as empty.
        if (pattern.cells.size() > cells)
            return fail(error, "pattern %ld holds more cells than rows x channels", long(p));
        for (size_t c = 0; c < pattern.cells.size(); ++c) {
            const XmCell& cell = pattern.cells[c];
            // The row comes from the flat index: with 4 channels, cell 9 is row 2.
            long row = long(c / module.channels);
            if (cell.note > xm_key_off)
                return fail(error, "pattern %ld row %ld: note out of range", long(p), row);
            // Instrument numbers run 1..count with 0 meaning none, so a value equal to the count
            // is still valid.
            if (cell.instrument > module.instruments.size())
                return fail(error, "pattern %ld row %ld: missing instrument", long(p), row);
            if (cell.effect > xm_fx_last)
                return fail(error, "pattern %ld row %ld: unknown effect", long(p), row);
            // Accepted: 0, 0x10..0x50 (set volume 0..64) and 0x60..0xFF; 0x01..0x0F and 0x51..0x5F
            // are refused.
            if ((cell.volume > 0 && cell.volume < 0x10) ||
                (cell.volume > 0x50 && cell.volume < 0x60))
                return fail(error, "pattern %ld row %ld: volume column out of range", long(p), row);
        }
    }
    for (size_t i = 0; i < module.instruments.size(); ++i)
        if (!check_instrument(module.instruments[i], long(i + 1), error))
            return false;
    return true;
}

// ---- Writing

static void put_u8(std::vector<uint8_t>& out, uint32_t value) { out.push_back(uint8_t(value)); }

// Little-endian, low byte first, like every multi-byte field of the file.
static void put_u16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

static void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// A fixed-size text field: cut to fit, padded with `pad`.
static void put_text(std::vector<uint8_t>& out, const std::string& text, size_t size, char pad = 0)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(uint8_t(i < text.size() ? text[i] : pad));
}

static void put_zeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

static void put_pattern(std::vector<uint8_t>& out, const XmPattern& pattern, uint16_t channels)
{
    std::vector<uint8_t> packed;
    size_t cells = size_t(pattern.rows) * channels;
    // Cells past the stored vector count as empty, so an unfilled pattern is written as empty
    // rows.
    for (size_t c = 0; c < cells; ++c) {
        XmCell cell = c < pattern.cells.size() ? pattern.cells[c] : XmCell{};
        const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                   cell.parameter};
        uint8_t present = 0;
        for (int f = 0; f < 5; ++f)
            if (fields[f])
                present |= uint8_t(1 << f);
        // A cell with every field is shorter unpacked; any other gets a mask byte (high bit set).
        if (present != 0x1F)
            packed.push_back(uint8_t(0x80 | present));
        for (int f = 0; f < 5; ++f)
            if (present == 0x1F || (present & (1 << f)))
                packed.push_back(fields[f]);
    }
    put_u32(out, pattern_header_size);
    put_u8(out, 0); // packing type
    put_u16(out, pattern.rows);
    // At most 256 rows x 32 channels x 6 bytes: always fits the 16-bit size.
    put_u16(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

static void put_envelope_points(std::vector<uint8_t>& out, const XmEnvelope& envelope)
{
    for (size_t i = 0; i < max_envelope_points; ++i) {
        XmEnvelopePoint point = i < envelope.points.size() ? envelope.points[i] : XmEnvelopePoint{};
        put_u16(out, point.tick);
        put_u16(out, point.value);
    }
}

static uint8_t envelope_type(const XmEnvelope& envelope)
{
    if (envelope.points.empty())
        return 0;
    // Bit 0 turns the envelope on, bit 1 sustain, bit 2 loop: sustain 2 and no loop give 3. No
    // points gives 0 whatever the other fields hold.
    return uint8_t(1 | (envelope.sustain >= 0 ? 2 : 0) | (envelope.loop_start >= 0 ? 4 : 0));
}

static void put_sample_data(std::vector<uint8_t>& out, const XmSample& sample)
{
    // Stored as differences from the previous value, wrapping, as the format wants.
    if (sample.sixteen_bit) {
        uint16_t previous = 0;
        for (int16_t value : sample.data) {
            // 16-bit data 100, 300, 200 is written 100, 200 and 0xFF9C (-100); the subtraction
            // wraps modulo 65536.
            put_u16(out, uint16_t(uint16_t(value) - previous));
            previous = uint16_t(value);
        }
    } else {
        uint8_t previous = 0;
        for (int16_t value : sample.data) {
            // An 8-bit sample keeps only the high byte: the arithmetic shift maps -32768..32767 to
            // -128..127, and deltas wrap modulo 256.
            uint8_t byte = uint8_t(int8_t(value >> 8));
            put_u8(out, uint8_t(byte - previous));
            previous = byte;
        }
    }
}

static void put_instrument(std::vector<uint8_t>& out, const XmInstrument& instrument)
{
    put_u32(out, instrument_header_size);
    put_text(out, instrument.name, 22);
    put_u8(out, 0); // type, always 0
    put_u16(out, uint32_t(instrument.samples.size()));
    put_u32(out, sample_header_size);
    out.insert(out.end(), instrument.note_sample, instrument.note_sample + 96);
    put_envelope_points(out, instrument.volume_envelope);
    put_envelope_points(out, instrument.panning_envelope);
    // Point counts follow both point tables, then sustain, loop start and loop end of each
    // envelope in turn.
    put_u8(out, uint32_t(instrument.volume_envelope.points.size()));
    put_u8(out, uint32_t(instrument.panning_envelope.points.size()));
    for (const XmEnvelope* envelope : {&instrument.volume_envelope, &instrument.panning_envelope}) {
        // An unset (-1) point is written as 0; the type byte below says whether it is used.
        put_u8(out, uint8_t(envelope->sustain < 0 ? 0 : envelope->sustain));
        put_u8(out, uint8_t(envelope->loop_start < 0 ? 0 : envelope->loop_start));
        put_u8(out, uint8_t(envelope->loop_end < 0 ? 0 : envelope->loop_end));
    }
    put_u8(out, envelope_type(instrument.volume_envelope));
    put_u8(out, envelope_type(instrument.panning_envelope));
    put_u8(out, instrument.vibrato_type);
    put_u8(out, instrument.vibrato_sweep);
    put_u8(out, instrument.vibrato_depth);
    put_u8(out, instrument.vibrato_rate);
    put_u16(out, instrument.fadeout);
    put_zeros(out, 22); // reserved

    // All sample headers come first, then all sample data in the same order, so they pair by
    // position.
    for (const XmSample& sample : instrument.samples) {
        uint32_t bytes = sample.sixteen_bit ? 2 : 1;
        bool looped = sample.loop != XmLoop::none;
        // Lengths and loop positions are in bytes, so frames count double for 16-bit samples.
        put_u32(out, uint32_t(sample.data.size()) * bytes);
        put_u32(out, looped ? sample.loop_start * bytes : 0);
        put_u32(out, looped ? sample.loop_length * bytes : 0);
        put_u8(out, sample.volume);
        put_u8(out, uint8_t(sample.finetune));
        // The loop kind fills the low two bits; 0x10 marks 16-bit data.
        put_u8(out, uint8_t(uint8_t(sample.loop) | (sample.sixteen_bit ? 0x10 : 0)));
        put_u8(out, sample.panning);
        put_u8(out, uint8_t(sample.relative_note));
        put_u8(out, 0); // reserved
        put_text(out, sample.name, 22);
    }
    for (const XmSample& sample : instrument.samples)
        put_sample_data(out, sample);
}

bool xm_write(const XmModule& module, std::vector<uint8_t>& out, std::string& error)
{
    // The module is checked before the first byte is appended, so on failure out keeps what it
    // held.
    if (!check_module(module, error))
        return false;
    // The fixed start is 17 + 20 + 1 + 20 + 2 = 60 bytes, up to the header-size field.
    put_text(out, "Extended Module: ", 17);
    // Padded with spaces as FastTracker 2 does: libopenmpt tells trackers apart by such details.
    put_text(out, module.name, 20, ' ');
    put_u8(out, 0x1A);
    put_text(out, module.tracker, 20, ' ');
    put_u16(out, 0x0104); // format version
    // 276 = the size field's own 4 bytes + eight 2-byte fields + the 256-byte order table.
    put_u32(out, header_size);
    put_u16(out, uint32_t(module.orders.size()));
    put_u16(out, module.restart);
    put_u16(out, module.channels);
    put_u16(out, uint32_t(module.patterns.size()));
    put_u16(out, uint32_t(module.instruments.size()));
    put_u16(out, module.linear_frequencies ? 1 : 0);
    put_u16(out, module.speed);
    put_u16(out, module.bpm);
    out.insert(out.end(), module.orders.begin(), module.orders.end());
    put_zeros(out, 256 - module.orders.size());
    // Patterns precede instruments, each in module order; their numbers are their positions.
    for (const XmPattern& pattern : module.patterns)
        put_pattern(out, pattern, module.channels);
    for (const XmInstrument& instrument : module.instruments)
        put_instrument(out, instrument);
    return true;
}

bool xm_save(const XmModule& module, const char* path, std::string& error)
{
    std::vector<uint8_t> bytes;
    // The whole file is built in memory first, so an invalid module never creates or truncates the
    // file.
    if (!xm_write(module, bytes, error))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        error = std::string("cannot create ") + path;
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs before written is tested, so the file is closed even after a short write, and a
    // failed close also counts as a write error.
    written = std::fclose(file) == 0 && written;
    if (!written)
        error = std::string("cannot write ") + path;
    return written;
}
