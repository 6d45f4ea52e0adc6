// Writer of FastTracker 2 extended modules (XM): songs built in code, with synthesized samples.
//
// A module is a plain XmModule: an order list naming patterns, patterns of rows x channels
// cells, and instruments holding samples. Build it with the helpers below or by filling the
// structs directly, then hand it to xm_write (bytes) or xm_save (a file). The writer checks the
// whole module first and writes nothing when something is out of range; the error names what.
//
// A small song, one bar of a C major chord over a kick:
//
//     XmModule song;
//     song.channels = 4;
//     song.speed = 6;                         // ticks per row
//     song.bpm = 125;                         // one tick is 2.5 / bpm seconds
//     XmSynth pad;                            // a looped triangle, A-4 = 440 Hz
//     pad.wave = XmWave::triangle;
//     pad.loop = true;
//     pad.root = xm_note_from_name("A-4");
//     pad.frequency = 440;
//     XmSynth kick;                           // a falling sine that dies away, as rendered at C-4
//     kick.frequency = 150;
//     kick.frequency_end = 40;
//     kick.seconds = 0.3;
//     kick.decay = 0.08;
//     uint8_t pad_number = xm_add_instrument(song, "pad", xm_synthesize_sample(pad));
//     uint8_t kick_number = xm_add_instrument(song, "kick", xm_synthesize_sample(kick));
//     uint8_t bar = xm_add_pattern(song, 16);
//     song.orders = {bar, bar};
//     const char* chord[] = {"C-4", "E-4", "G-4"};
//     for (int voice = 0; voice < 3; ++voice)
//         xm_set_cell(song, bar, 0, voice,
//                     {xm_note_from_name(chord[voice]), pad_number, xm_volume(40), 0, 0});
//     for (int row = 0; row < 16; row += 4)
//         xm_set_cell(song, bar, row, 3, {xm_note_from_name("C-4"), kick_number, 0, 0, 0});
//     std::string error;
//     if (!xm_save(song, "song.xm", error)) ...
//
// Pitch: with the linear frequency table (the default) a note plays its sample at
// 8363 Hz x 2^((note - C-4 + relative_note + finetune / 128) / 12). xm_tune_sample and
// xm_synthesize_sample set relative_note and finetune for you.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---- Notes: 1 = C-0 ... 96 = B-7, 0 = none, 97 = key off (releases envelopes, fades out).

constexpr uint8_t xm_no_note = 0;
constexpr uint8_t xm_key_off = 97;
constexpr uint8_t xm_c4 = 49; // middle C; A-4 (58) is 440 Hz

// The note `semitone` (0 = C ... 11 = B) of `octave` (0..7); 0 when out of range.
constexpr uint8_t xm_note(int octave, int semitone)
{
    return octave >= 0 && octave <= 7 && semitone >= 0 && semitone <= 11
               ? uint8_t(1 + octave * 12 + semitone)
               : 0;
}

// Parses a tracker note name: "C-4", "C#4", "Db4", "B-7"; also "off" (key off). 0 when malformed.
uint8_t xm_note_from_name(const char* name);

// The pitch in Hz that `note` names, A-4 = 440 Hz, equal temperament.
double xm_note_frequency(uint8_t note);

// ---- The volume column of a cell: 0 = nothing; otherwise one of these. Slides and fine
// steps take 0..15 (per tick, or once per row for the fine ones); panning 0 left..15 right.

constexpr uint8_t xm_volume(int volume) { return uint8_t(0x10 + volume); } // set, 0..64
constexpr uint8_t xm_volume_slide_down(int speed) { return uint8_t(0x60 + speed); }
constexpr uint8_t xm_volume_slide_up(int speed) { return uint8_t(0x70 + speed); }
constexpr uint8_t xm_fine_volume_down(int amount) { return uint8_t(0x80 + amount); }
constexpr uint8_t xm_fine_volume_up(int amount) { return uint8_t(0x90 + amount); }
constexpr uint8_t xm_vibrato_speed(int speed) { return uint8_t(0xA0 + speed); }
constexpr uint8_t xm_vibrato_depth(int depth) { return uint8_t(0xB0 + depth); }
constexpr uint8_t xm_panning(int position) { return uint8_t(0xC0 + position); }
constexpr uint8_t xm_panning_slide_left(int speed) { return uint8_t(0xD0 + speed); }
constexpr uint8_t xm_panning_slide_right(int speed) { return uint8_t(0xE0 + speed); }
constexpr uint8_t xm_tone_portamento(int speed) { return uint8_t(0xF0 + speed); }

// ---- The effect column of a cell: an effect number and its parameter byte (xy = two nibbles).

constexpr uint8_t xm_fx_arpeggio = 0x00;          // 0xy: note, +x, +y semitones by turns
constexpr uint8_t xm_fx_portamento_up = 0x01;     // 1xx
constexpr uint8_t xm_fx_portamento_down = 0x02;   // 2xx
constexpr uint8_t xm_fx_tone_portamento = 0x03;   // 3xx: glide to the note
constexpr uint8_t xm_fx_vibrato = 0x04;           // 4xy: speed x, depth y
constexpr uint8_t xm_fx_tone_porta_slide = 0x05;  // 5xy: 3 with volume slide
constexpr uint8_t xm_fx_vibrato_slide = 0x06;     // 6xy: 4 with volume slide
constexpr uint8_t xm_fx_tremolo = 0x07;           // 7xy
constexpr uint8_t xm_fx_panning = 0x08;           // 8xx: 0 left .. 255 right
constexpr uint8_t xm_fx_sample_offset = 0x09;     // 9xx: start at xx * 256 sample frames
constexpr uint8_t xm_fx_volume_slide = 0x0A;      // Axy: up x or down y per tick
constexpr uint8_t xm_fx_position_jump = 0x0B;     // Bxx: go to order xx
constexpr uint8_t xm_fx_set_volume = 0x0C;        // Cxx: 0..64
constexpr uint8_t xm_fx_pattern_break = 0x0D;     // Dxy: next order, row x*10+y (decimal!)
constexpr uint8_t xm_fx_extended = 0x0E;          // Exy: x selects (1/2 fine porta, 9 retrigger,
                                                  //      C note cut, D note delay, E pattern delay)
constexpr uint8_t xm_fx_speed_tempo = 0x0F;       // Fxx: below 32 ticks per row, else BPM
constexpr uint8_t xm_fx_global_volume = 0x10;     // Gxx: 0..64
constexpr uint8_t xm_fx_global_volume_slide = 0x11; // Hxy
constexpr uint8_t xm_fx_key_off = 0x14;           // Kxx: key off at tick xx
constexpr uint8_t xm_fx_envelope_position = 0x15; // Lxx
constexpr uint8_t xm_fx_panning_slide = 0x19;     // Pxy
constexpr uint8_t xm_fx_retrigger = 0x1B;         // Rxy: retrigger every y ticks, volume change x
constexpr uint8_t xm_fx_tremor = 0x1D;            // Txy
constexpr uint8_t xm_fx_extra_fine_porta = 0x21;  // X1y up, X2y down
constexpr uint8_t xm_fx_last = 0x21;

// ---- The module.

// One note slot. All zero is an empty cell.
struct XmCell {
    uint8_t note;       // xm_no_note, 1..96, or xm_key_off
    uint8_t instrument; // 0 = keep the channel's instrument, else 1..instrument count
    uint8_t volume;     // volume column: 0 or one of the xm_volume... values above
    uint8_t effect;     // 0..xm_fx_last; effect 0 with parameter 0 is no effect
    uint8_t parameter;
};

struct XmPattern {
    uint16_t rows = 64;        // 1..256
    std::vector<XmCell> cells; // row-major, cells[row * channels + channel]; missing = empty
};

enum class XmLoop : uint8_t { none = 0, forward = 1, ping_pong = 2 };

struct XmSample {
    std::string name;          // up to 22 characters are kept
    std::vector<int16_t> data; // the sound, full 16-bit scale; an 8-bit sample keeps data >> 8
    bool sixteen_bit = true;
    XmLoop loop = XmLoop::none;
    uint32_t loop_start = 0;   // in sample frames; the loop lies within data
    uint32_t loop_length = 0;  // in sample frames; at least 1 when looping
    uint8_t volume = 64;       // 0..64
    int8_t finetune = 0;       // 1/128 semitone steps
    uint8_t panning = 128;     // 0 left .. 255 right
    int8_t relative_note = 0;  // semitones added to every note played, -96..95
};

struct XmEnvelopePoint {
    uint16_t tick;  // ticks since the note started; rising from point to point
    uint8_t value;  // 0..64 (panning: 32 is the centre)
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points; // none = envelope off; else 1..12 points
    int sustain = -1;                    // point held while the key is down, -1 = none
    int loop_start = -1;                 // loop between these points, -1 = none
    int loop_end = -1;
};

struct XmInstrument {
    std::string name;              // up to 22 characters are kept
    std::vector<XmSample> samples; // 0..16
    uint8_t note_sample[96] = {};  // for each note C-0..B-7, which of the samples it plays
    XmEnvelope volume_envelope;
    XmEnvelope panning_envelope;
    uint16_t fadeout = 0;          // volume lost per tick after key off, 0..0xFFF (of 0x8000)
    uint8_t vibrato_type = 0;      // 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;     // 0..15
    uint8_t vibrato_rate = 0;      // 0..63
};

struct XmModule {
    std::string name;                         // up to 20 characters are kept
    // libopenmpt picks its playback rules by this name; FastTracker 2's are what we write for.
    std::string tracker = "FastTracker v2.00";
    uint16_t channels = 4;                    // 1..32
    uint16_t speed = 6;                       // ticks per row, 1..31
    uint16_t bpm = 125;                       // 32..255
    uint16_t restart = 0;                     // order the song loops back to at its end
    bool linear_frequencies = true;           // false = Amiga periods
    std::vector<uint8_t> orders;              // 1..256 pattern numbers, the song's order list
    std::vector<XmPattern> patterns;          // up to 256
    std::vector<XmInstrument> instruments;    // up to 128; cells number them from 1
};

// ---- Building.

// Appends an empty pattern of `rows` rows; returns its number for the order list.
uint8_t xm_add_pattern(XmModule& module, uint16_t rows);

// Puts `cell` at `row` and `channel` of pattern `pattern`; false (and nothing changed) when the
// pattern, row or channel does not exist.
bool xm_set_cell(XmModule& module, uint8_t pattern, uint16_t row, uint16_t channel, XmCell cell);

// Appends an instrument playing `sample` on every note; returns its number for the cells (1..).
uint8_t xm_add_instrument(XmModule& module, const std::string& name, const XmSample& sample);

// Sets relative_note and finetune so that `note` plays the sample at `rate` Hz, as rendered.
void xm_tune_sample(XmSample& sample, double rate, uint8_t note = xm_c4);

// ---- Synthesized sounds.

enum class XmWave : uint8_t { sine, square, saw, triangle, noise };

struct XmSynth {
    XmWave wave = XmWave::sine;
    double frequency = 261.6256;  // Hz at the start (noise ignores it)
    double frequency_end = 0;     // Hz at the end, swept exponentially; 0 = no sweep
    double seconds = 0.5;         // length; a looped sound is rounded to whole periods
    double amplitude = 0.9;       // 0..1 of full scale
    double attack = 0;            // seconds of linear rise at the start
    double decay = 0;             // half-life of an exponential decay in seconds; 0 = none
    double noise = 0;             // 0..1: share of white noise mixed in (snares, hats)
    double duty = 0.5;            // share of a square wave's period that is high
    uint32_t rate = 44100;        // sample rate the sound is rendered at
    uint32_t seed = 1;            // noise seed: the same synth gives the same sample
    bool loop = false;            // loop the whole sample (a sustained tone; no sweep, no decay)
    bool sixteen_bit = true;      // false: an 8-bit sample
    uint8_t root = xm_c4;         // the note that plays the sound as rendered; give the note
                                  // nearest `frequency` to have every note sound at its name
};

// Renders `synth` into samples at full 16-bit scale.
std::vector<int16_t> xm_synthesize(const XmSynth& synth);

// Renders `synth` into a tuned sample, looped when asked.
XmSample xm_synthesize_sample(const XmSynth& synth);

// ---- Writing.

// Checks `module` and appends its XM file to `out`; false with `error` naming the fault (and
// `out` unchanged) when something is out of range.
bool xm_write(const XmModule& module, std::vector<uint8_t>& out, std::string& error);

// Writes `module` to the file `path`; false with `error` when it is invalid or cannot be written.
bool xm_save(const XmModule& module, const char* path, std::string& error);
