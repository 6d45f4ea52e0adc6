// The module as every output plays it: a slower playback rate slows the music like a tape, its
// speed and its pitch together, and the module still plays to its own end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/bass.h"
#include "platform/module_render.h"
#include "support/timed_modules.h"

namespace {

constexpr uint32_t mix_rate = 44100;
constexpr double row_seconds = 0.0390625;

class ModuleRender : public ::testing::Test {
protected:
    void SetUp() override { BASS_Free(); } // nothing else renders meanwhile
    void TearDown() override { render_unload(); }
};

TEST_F(ModuleRender, ASlowerRateLowersSpeedAndPitchTogether)
{
    struct Case {
        int32_t rate;
        double speed; // of the music written
    };
    // Down to the last step of the show's slow-down, 2500 Hz.
    const Case cases[] = {{44100, 1}, {22050, 0.5}, {11025, 0.25}, {2500, 2500.0 / 44100}};
    const std::vector<uint8_t> bytes = tone_module(256);
    double written_pitch = 0; // the tone's crossings at the original rate, the first case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(render_load(bytes.data(), uint32_t(bytes.size()), mix_rate));
        render_set_attributes(c.rate, -1, -101);
        ASSERT_TRUE(render_restart());
        // Two seconds of output, of which the second is measured.
        std::vector<float> out(2 * mix_rate);
        render_frames(out.data(), mix_rate);
        const uint32_t row_before = render_position() >> 16;
        render_frames(out.data(), mix_rate);
        const uint32_t row_after = render_position() >> 16;
        EXPECT_NEAR(double(row_after - row_before), c.speed / row_seconds, 1.0) << "speed";
        int crossings = 0;
        for (uint32_t i = 1; i < mix_rate; ++i)
            crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
        if (written_pitch == 0)
            written_pitch = crossings / 2.0;
        EXPECT_NEAR(crossings / 2.0, written_pitch * c.speed, written_pitch * c.speed * 0.02 + 2)
            << "pitch";
    }
}

TEST_F(ModuleRender, ASlowedModulePlaysToItsOwnEnd)
{
    const std::vector<uint8_t> bytes = tone_module(8); // 0.3125 s as written
    ASSERT_TRUE(render_load(bytes.data(), uint32_t(bytes.size()), mix_rate));
    render_set_attributes(11025, -1, -101); // a quarter of the speed: 1.25 s
    ASSERT_TRUE(render_restart());
    std::vector<float> out(2 * 4410);
    double seconds = 0;
    while (render_playing() && seconds < 3) {
        render_frames(out.data(), 4410);
        seconds += 0.1;
    }
    EXPECT_NEAR(seconds, 4 * 8 * row_seconds, 0.15);
    EXPECT_EQ(render_position() >> 16, 7u) << "the last row";
}

} // namespace
