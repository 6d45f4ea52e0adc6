// Small modules of known timing for the sound library's tests, and the clock they are read by.
#pragma once
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "xm/xm_writer.h"

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Speed 3 at 192 BPM: a row lasts 3 x 2.5 / 192 s = 39 ms.
inline XmModule timed_module(uint8_t channels)
{
    XmModule module;
    module.channels = channels;
    module.speed = 3;
    module.bpm = 192;
    return module;
}

inline std::vector<uint8_t> written_module(const XmModule& module)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(xm_write(module, bytes, error)) << error;
    return bytes;
}

// `orders` orders of `rows` rows, one short note each: thirteen orders of two rows last about a
// second.
inline std::vector<uint8_t> tiny_module(int orders, uint16_t rows)
{
    XmModule module = timed_module(2);
    XmSynth beep;
    beep.seconds = 0.03;
    uint8_t instrument = xm_add_instrument(module, "beep", xm_synthesize_sample(beep));
    for (int i = 0; i < orders; ++i) {
        uint8_t pattern = xm_add_pattern(module, rows);
        xm_set_cell(module, pattern, 0, 0, {xm_note(4, i % 12), instrument, 0, 0, 0});
        module.orders.push_back(pattern);
    }
    return written_module(module);
}

// One order of `rows` rows through which a looped sine sounds from the first row on.
inline std::vector<uint8_t> tone_module(uint16_t rows)
{
    XmModule module = timed_module(1);
    XmSynth tone;
    tone.frequency = 440;
    tone.loop = true;
    tone.amplitude = 0.5;
    uint8_t instrument = xm_add_instrument(module, "tone", xm_synthesize_sample(tone));
    uint8_t pattern = xm_add_pattern(module, rows);
    xm_set_cell(module, pattern, 0, 0, {xm_note(4, 9), instrument, 0, 0, 0});
    module.orders.push_back(pattern);
    return written_module(module);
}

// When libopenmpt's own timing says the module reaches `order`.
inline double predicted_seconds(const std::vector<uint8_t>& bytes, int order)
{
    std::ostringstream log;
    openmpt::module module(bytes.data(), bytes.size(), log);
    return module.set_position_order_row(order, 0);
}

inline uint32_t order_of(uint32_t position) { return position & 0xFFFF; }
inline uint32_t row_of(uint32_t position) { return position >> 16; }
