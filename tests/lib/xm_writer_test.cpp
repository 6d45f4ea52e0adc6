// The module writer: what it writes, libopenmpt reads back as written; what it refuses.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "xm/xm_writer.h"

namespace {

static std::vector<uint8_t> write_module(const XmModule& module)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // A failed write is recorded as a non-fatal failure with the writer's message, and the vector
    // is still returned to the caller.
    EXPECT_TRUE(xm_write(module, bytes, error)) << error;
    return bytes;
}

static std::unique_ptr<openmpt::module> read_module(const std::vector<uint8_t>& bytes)
{
    // The module reads from memory, and anything it logs goes into this stream, which is then
    // dropped.
    std::ostringstream log; // libopenmpt's remarks on the file are of no interest here
    return std::make_unique<openmpt::module>(bytes.data(), bytes.size(), log);
}

// Two patterns of different lengths used out of order, two instruments of both sample widths.
static XmModule two_pattern_module()
{
    XmModule module;
    module.name = "writer test";
    module.channels = 3;
    module.speed = 4;
    module.bpm = 150;
    // The first sample comes from the default synth. The second uses the same settings with 8-bit
    // data, which gives one instrument of each sample width.
    XmSynth synth;
    synth.seconds = 0.05;
    XmSample wide = xm_synthesize_sample(synth);
    wide.name = "wide sample";
    synth.sixteen_bit = false;
    XmSample narrow = xm_synthesize_sample(synth);
    narrow.name = "narrow sample";
    // Instruments are numbered from 1 in the order they are added.
    EXPECT_EQ(xm_add_instrument(module, "lead", wide), 1);
    EXPECT_EQ(xm_add_instrument(module, "bass", narrow), 2);
    // Pattern indices start at 0, so verse is 0 and chorus is 1. The order list then reads {1, 0,
    // 1, 1}.
    uint8_t verse = xm_add_pattern(module, 5);
    uint8_t chorus = xm_add_pattern(module, 9);
    module.orders = {chorus, verse, chorus, chorus};
    // The arguments are pattern, row, channel, and then the cell's note, instrument, volume
    // column, effect and parameter.
    EXPECT_TRUE(
        xm_set_cell(module, verse, 0, 0,
                    {xm_note_from_name("C-4"), 1, xm_volume(48), xm_fx_volume_slide, 0x12}));
    EXPECT_TRUE(xm_set_cell(module, verse, 4, 2, {xm_key_off, 0, 0, 0, 0}));
    EXPECT_TRUE(
        xm_set_cell(module, chorus, 8, 1, {xm_note_from_name("G#2"), 2, 0, xm_fx_vibrato, 0x34}));
    return module;
}

TEST(XmWriter, LibopenmptReadsOrdersPatternsAndInstruments)
{
    // The module makes a full round trip here: built, written to bytes, and parsed by libopenmpt.
    std::unique_ptr<openmpt::module> module = read_module(write_module(two_pattern_module()));
    EXPECT_EQ(module->get_metadata("type"), "xm");
    EXPECT_EQ(module->get_metadata("title"), "writer test");
    EXPECT_EQ(module->get_metadata("tracker"), "FastTracker 2 or compatible");
    EXPECT_EQ(module->get_num_channels(), 3);
    ASSERT_EQ(module->get_num_orders(), 4);
    const int expected_orders[] = {1, 0, 1, 1};
    // Each order entry names a pattern index, so chorus (1) appears three times around verse (0).
    for (int order = 0; order < 4; ++order)
        EXPECT_EQ(module->get_order_pattern(order), expected_orders[order]) << "order " << order;
    ASSERT_EQ(module->get_num_patterns(), 2);
    // The pattern lengths 5 and 9 come back unchanged, even though the patterns are played out of
    // order.
    EXPECT_EQ(module->get_pattern_num_rows(0), 5);
    EXPECT_EQ(module->get_pattern_num_rows(1), 9);
    EXPECT_EQ(module->get_instrument_names(), (std::vector<std::string>{"lead", "bass"}));
    EXPECT_EQ(module->get_sample_names(),
              (std::vector<std::string>{"wide sample", "narrow sample"}));
    EXPECT_EQ(module->get_current_speed(), 4);
    EXPECT_EQ(module->get_current_tempo(), 150);
}

TEST(XmWriter, CellsKeepNoteInstrumentVolumeAndEffect)
{
    std::unique_ptr<openmpt::module> module = read_module(write_module(two_pattern_module()));
    // libopenmpt names notes an octave above FastTracker 2: its C-5 is our C-4.
    struct Case {
        const char* name;
        int pattern, row, channel;
        const char* text;
    };
    const Case cases[] = {
        {"every field", 0, 0, 0, "C-5 01v30 A12"}, // volume 48 shown in hexadecimal
        {"key off alone", 0, 4, 2, "=== .. .. ..."},
        {"sharp with effect", 1, 8, 1, "G#3 02 .. 434"},
        {"empty", 1, 0, 0, "... .. .. ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(module->format_pattern_row_channel(c.pattern, c.row, c.channel), c.text);
    }
}

TEST(XmWriter, SpeedAndTempoGiveTheDurationLibopenmptComputes)
{
    // Thirteen orders of one row: at speed 3 and 125 BPM a row lasts 3 x 2.5 / 125 = 60 ms.
    XmModule module;
    module.channels = 2;
    module.speed = 3;
    module.bpm = 125;
    for (int i = 0; i < 13; ++i)
        module.orders.push_back(xm_add_pattern(module, 1));
    std::unique_ptr<openmpt::module> read = read_module(write_module(module));
    EXPECT_EQ(read->get_num_orders(), 13);
    // Thirteen one-row orders last 13 × 0.060 = 0.78 s.
    EXPECT_NEAR(read->get_duration_seconds(), 13 * 0.060, 1e-6);
    // set_position_order_row returns the time at which that position starts: 12 rows in, 0.72 s.
    EXPECT_NEAR(read->set_position_order_row(12, 0), 12 * 0.060, 1e-6);
}

// The pitch heard when `note` strikes a sample made from `synth`: rising zero crossings of
// the rendered output, counted over 0.4 s after the note's start has settled.
static double heard_frequency(const XmSynth& synth, uint8_t note)
{
    XmModule module;
    module.channels = 1;
    xm_add_instrument(module, "voice", xm_synthesize_sample(synth));
    module.orders = {xm_add_pattern(module, 64)};
    // The note is struck once on row 0 with instrument 1 and nothing else set.
    xm_set_cell(module, 0, 0, 0, {note, 1, 0, 0, 0});
    std::unique_ptr<openmpt::module> read = read_module(write_module(module));
    constexpr int rate = 48000;
    // Half a second of mono 16-bit output at 48000 Hz, which is 24000 frames.
    std::vector<int16_t> out(rate / 2);
    EXPECT_EQ(read->read(rate, out.size(), out.data()), out.size());
    int crossings = 0;
    // start is 2400 frames (0.05 s) and end is 21600, so the window covers 19200 frames, or 0.4 s.
    // Because start is at least 1, out[i - 1] is always in range.
    const size_t start = rate / 20, end = start + rate * 2 / 5;
    for (size_t i = start; i < end; ++i)
        crossings += out[i - 1] < 0 && out[i] >= 0;
    // A periodic wave crosses zero upward once per cycle. At 440 Hz that is about 176 crossings in
    // 0.4 s.
    return crossings / 0.4;
}

TEST(XmWriter, SynthesizedSamplesSoundAtTheirNotesPitch)
{
    XmSynth a440;
    a440.wave = XmWave::sine;
    a440.frequency = 440;
    a440.root = xm_note_from_name("A-4");
    a440.loop = true;
    a440.seconds = 0.02;
    // A copy of the looped sine whose data is 8-bit.
    XmSynth a440_narrow = a440;
    a440_narrow.sixteen_bit = false;
    XmSynth odd_period = a440; // 300 Hz at 44100 Hz is 147 frames; 310 Hz rounds the period
    odd_period.wave = XmWave::triangle;
    odd_period.frequency = 310;
    odd_period.root = xm_note_from_name("D#4");
    XmSynth drum; // one-shot, tuned so that C-4 plays it as rendered
    drum.frequency = 200;
    drum.seconds = 1;
    struct Case {
        const char* name;
        XmSynth synth;
        const char* note;
        double expected_hz;
    };
    const Case cases[] = {
        {"16-bit looped sine, root", a440, "A-4", 440},
        {"16-bit looped sine, an octave up", a440, "A-5", 880},
        {"8-bit looped sine, a fifth down", a440_narrow, "D-4", 293.66},
        {"rounded period keeps the root's pitch", odd_period, "D#4", 310},
        {"one-shot at C-4", drum, "C-4", 200},
        {"one-shot at C-5", drum, "C-5", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is 1% of the expected pitch, for example ±4.4 Hz at 440 Hz, which is under
        // two crossings over the 0.4 s window.
        EXPECT_NEAR(heard_frequency(c.synth, xm_note_from_name(c.note)), c.expected_hz,
                    c.expected_hz * 0.01);
    }
}

TEST(XmWriter, SampleDataIsDeltaCodedInBothWidths)
{
    struct Case {
        const char* name;
        bool sixteen_bit;
        std::vector<uint8_t> tail; // the file's last bytes: the sample's data
    };
    const Case cases[] = {
        // 0x0A00, -0x0500, 0x0300 keep their high bytes 10, -5, 3: deltas 10, -15, 8
        {"8-bit", false, {0x0A, 0xF1, 0x08}},
        // deltas 0x0A00, -0x0F00 (0xF100), 0x0800, little-endian
        {"16-bit", true, {0x00, 0x0A, 0x00, 0xF1, 0x00, 0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmModule module;
        XmSample sample;
        // Each value is coded as its difference from the previous value, and the first is taken
        // against 0.
        sample.data = {0x0A00, -0x0500, 0x0300};
        sample.sixteen_bit = c.sixteen_bit;
        xm_add_instrument(module, "raw", sample);
        module.orders = {xm_add_pattern(module, 1)};
        std::vector<uint8_t> bytes = write_module(module);
        ASSERT_GE(bytes.size(), c.tail.size());
        // The sample data comes last in the file, so comparing the file's tail checks the coding
        // without knowing the header's layout.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - c.tail.size(), bytes.end()), c.tail);
        // The file must also stay readable by libopenmpt.
        EXPECT_EQ(read_module(bytes)->get_num_samples(), 1);
    }
}

TEST(XmWriter, EnvelopesAndLoopsAreAccepted)
{
    XmModule module;
    XmSynth synth;
    synth.loop = true;
    XmSample sample = xm_synthesize_sample(synth);
    // A ping-pong loop replaces the forward loop the synth gave.
    sample.loop = XmLoop::ping_pong;
    uint8_t number = xm_add_instrument(module, "pad", sample);
    // Instruments are stored from index 0, while their numbers start at 1.
    XmInstrument& pad = module.instruments[number - 1];
    pad.volume_envelope.points = {{0, 0}, {4, 64}, {20, 40}, {60, 0}};
    // The sustain index 2 names the point {20, 40}.
    pad.volume_envelope.sustain = 2;
    pad.panning_envelope.points = {{0, 0}, {10, 64}};
    pad.panning_envelope.loop_start = 0;
    pad.panning_envelope.loop_end = 1;
    pad.fadeout = 0x200;
    module.orders = {xm_add_pattern(module, 8)};
    xm_set_cell(module, 0, 0, 0, {xm_c4, number, 0, 0, 0});
    xm_set_cell(module, 0, 6, 0, {xm_key_off, 0, 0, 0, 0});
    std::unique_ptr<openmpt::module> read = read_module(write_module(module));
    // This is 0.1 s of mono output at 48000 Hz.
    std::vector<int16_t> out(4800);
    EXPECT_EQ(read->read(48000, out.size(), out.data()), out.size());
    int16_t peak = 0;
    for (int16_t v : out)
        peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    EXPECT_GT(peak, 1000); // the envelope lets the pad sound
}

TEST(XmWriter, RefusesModulesOutOfRangeAndWritesNothing)
{
    struct Case {
        const char* name;
        void (*spoil)(XmModule&);
    };
    // Each case spoils exactly one field of a module that writes successfully. The base module has
    // 2 channels, one instrument of one sample, and one pattern of 4 rows, which is 8 cells.
    const Case cases[] = {
        {"no channels", [](XmModule& m) { m.channels = 0; }},
        {"33 channels", [](XmModule& m) { m.channels = 33; }},
        {"speed 0", [](XmModule& m) { m.speed = 0; }},
        {"tempo 31", [](XmModule& m) { m.bpm = 31; }},
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"257 orders", [](XmModule& m) { m.orders.assign(257, 0); }},
        {"order names a missing pattern", [](XmModule& m) { m.orders[0] = 1; }},
        {"restart beyond the orders", [](XmModule& m) { m.restart = 1; }},
        {"pattern of 0 rows", [](XmModule& m) { m.patterns[0].rows = 0; }},
        {"pattern of 257 rows", [](XmModule& m) { m.patterns[0].rows = 257; }},
        {"too many cells", [](XmModule& m) { m.patterns[0].cells.resize(4 * 2 + 1); }},
        {"note 98", [](XmModule& m) { m.patterns[0].cells[0].note = 98; }},
        {"missing instrument", [](XmModule& m) { m.patterns[0].cells[0].instrument = 2; }},
        {"unknown effect", [](XmModule& m) { m.patterns[0].cells[0].effect = 0x22; }},
        {"volume column 0x51", [](XmModule& m) { m.patterns[0].cells[0].volume = 0x51; }},
        {"17 samples", [](XmModule& m) { m.instruments[0].samples.resize(17); }},
        {"loop past the end",
         [](XmModule& m) {
             XmSample& s = m.instruments[0].samples[0];
             s.loop = XmLoop::forward;
             s.loop_start = 1;
             // The loop begins at 1 and spans the whole data, so it ends one frame past the
             // sample.
             s.loop_length = uint32_t(s.data.size());
         }},
        {"empty loop", [](XmModule& m) { m.instruments[0].samples[0].loop = XmLoop::forward; }},
        {"sample volume 65", [](XmModule& m) { m.instruments[0].samples[0].volume = 65; }},
        {"note maps to a missing sample",
         [](XmModule& m) { m.instruments[0].note_sample[95] = 1; }},
        {"13 envelope points",
         [](XmModule& m) {
             // The 13 points are appended after whatever points the envelope already holds.
             for (uint16_t t = 0; t < 13; ++t)
                 m.instruments[0].volume_envelope.points.push_back({t, 0});
         }},
        {"envelope ticks not rising",
         [](XmModule& m) {
             m.instruments[0].volume_envelope.points = {{5, 0}, {5, 10}};
         }},
        {"envelope value 65",
         [](XmModule& m) {
             m.instruments[0].panning_envelope.points = {{0, 65}};
         }},
        {"sustain beyond the points",
         [](XmModule& m) {
             m.instruments[0].volume_envelope.points = {{0, 10}};
             m.instruments[0].volume_envelope.sustain = 1;
         }},
        {"loop end before its start",
         [](XmModule& m) {
             m.instruments[0].volume_envelope.points = {{0, 10}, {1, 20}};
             m.instruments[0].volume_envelope.loop_start = 1;
             m.instruments[0].volume_envelope.loop_end = 0;
         }},
        {"fadeout 0x1000", [](XmModule& m) { m.instruments[0].fadeout = 0x1000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmModule module;
        module.channels = 2;
        xm_add_instrument(module, "one", xm_synthesize_sample(XmSynth{}));
        module.orders = {xm_add_pattern(module, 4)};
        ASSERT_TRUE(xm_set_cell(module, 0, 0, 0, {xm_c4, 1, 0, 0, 0}));
        // The 0xEE sentinel shows whether xm_write touches the vector. After a failure it must
        // still be the single byte.
        std::vector<uint8_t> bytes{0xEE};
        std::string error;
        // Writing the unspoilt module first proves that the later failure comes from the spoiled
        // field alone.
        ASSERT_TRUE(xm_write(module, bytes, error)) << error; // sound before it is spoilt
        // The successful write replaced the sentinel, so it is restored before the spoilt write.
        bytes = {0xEE};
        c.spoil(module);
        EXPECT_FALSE(xm_write(module, bytes, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(bytes, std::vector<uint8_t>{0xEE});
    }
}

TEST(XmWriter, SetCellRefusesPlacesOutsideThePattern)
{
    XmModule module;
    module.channels = 2;
    uint8_t pattern = xm_add_pattern(module, 4);
    const XmCell cell{xm_c4, 0, 0, 0, 0};
    // Row 3, channel 1 is the last place in a 4-row, 2-channel pattern.
    EXPECT_TRUE(xm_set_cell(module, pattern, 3, 1, cell));
    EXPECT_FALSE(xm_set_cell(module, pattern, 4, 0, cell));
    EXPECT_FALSE(xm_set_cell(module, pattern, 0, 2, cell));
    EXPECT_FALSE(xm_set_cell(module, 1, 0, 0, cell));
    // Cells are stored row by row: row 3, channel 1 is index 3 × 2 + 1 = 7.
    ASSERT_EQ(module.patterns[0].cells.size(), 8u);
    EXPECT_EQ(module.patterns[0].cells[7].note, xm_c4);
}

TEST(XmWriter, NoteNames)
{
    struct Case {
        const char* name;
        uint8_t note;
    };
    const Case cases[] = {
        {"C-0", 1}, {"C-4", 49}, {"A-4", 58}, {"C#4", 50}, {"Db4", 50}, {"b-7", 96},
        {"off", xm_key_off}, {"Cb0", 0}, {"B#7", 0}, {"C-8", 0}, {"H-4", 0}, {"C4", 0},
        {"C-44", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xm_note_from_name(c.name), c.note);
    }
    EXPECT_EQ(xm_note_from_name(nullptr), 0);
    EXPECT_EQ(xm_note(4, 9), 58);
    EXPECT_EQ(xm_note(8, 0), 0);
    EXPECT_DOUBLE_EQ(xm_note_frequency(58), 440.0);
    // C-4 lies nine semitones below A-4: 440 × 2^(-9/12) ≈ 261.6256 Hz.
    EXPECT_NEAR(xm_note_frequency(xm_c4), 261.6256, 1e-4);
}

TEST(XmWriter, SaveWritesTheSameBytesToAFile)
{
    XmModule module = two_pattern_module();
    std::string path = ::testing::TempDir() + "xm_writer_test.xm";
    std::string error;
    ASSERT_TRUE(xm_save(module, path.c_str(), error)) << error;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Up to 1 MiB is read, and the vector is then shrunk to the number of bytes actually read.
    std::vector<uint8_t> read(1 << 20);
    read.resize(std::fread(read.data(), 1, read.size(), file));
    std::fclose(file);
    std::remove(path.c_str());
    EXPECT_EQ(read, write_module(module));
    // A file that cannot be opened makes the save fail and leaves a message.
    EXPECT_FALSE(xm_save(module, "/nonexistent-folder/x.xm", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
