// Presenting frames through the DirectDraw, window and sound doubles: what lands in the surface
// in every format, the calls per frame, and the paths where a frame is skipped or the show ends.
#include <cstring>

#include "display/convert.h"
#include "display_fixture.h"
#include "platform/bass_fake.h"

namespace {

// Any surface byte still holding this value after a frame was never written by it.
constexpr uint8_t untouched = 0xEE;

class PresentTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The sound double is reset with the display one, so counts of position polls start fresh
        // in each test and each case.
        fake_bass_reset();
    }

    // Asymmetric in x and y, red unlike blue, the fourth byte set: a flip, a transposition or
    // a channel swap all show.
    static Pixel pattern(int32_t x, int32_t y)
    {
        // Worked example: pattern(1, 2) is 0xA5000000 | 3 << 16 | 11 << 8 | 15, which is
        // 0xA5030B0F; the masks keep each channel to a byte.
        return 0xA5000000 | uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5 + x) & 0xFF) << 8 |
               uint32_t((x + y * 7) & 0xFF);
    }

    static void fill_pattern()
    {
        // Rows are laid out one after another at frame_width pixels each; the index is taken in
        // size_t so the product cannot overflow an int.
        for (int32_t y = 0; y < frame_height; ++y)
            for (int32_t x = 0; x < frame_width; ++x)
                frame_buffer[size_t(y) * size_t(frame_width) + size_t(x)] = pattern(x, y);
    }

    // Marks every byte of the surface, so that what the next frame leaves alone shows.
    static void mark_surface(DDSurface* surface)
    {
        // Pitch times height marks the padding past each row as well, which the row-end checks
        // rely on.
        std::memset(fake_surface_memory(surface), untouched,
                    size_t(fake_surface_pitch(surface)) * fake_surface_height(surface));
    }
};

// The bytes a surface pixel of `bytes` bytes must hold for source pixel p.
std::vector<uint8_t> expected_bytes(int32_t pixel_mode, int32_t layout, Pixel p)
{
    // The 16-bit value is used only by the default case; every result lists bytes lowest first, so
    // 0xA5030B0F becomes 0F 0B 03 A5 in 32 bits and 0F 0B 03 in 24, where the fourth byte is
    // dropped.
    const uint16_t v = layout == rgb_layout_555 ? pack_555(p) : pack_565(p);
    switch (pixel_mode) {
    case 32:
        return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    case 24:
        return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
    default:
        return {uint8_t(v), uint8_t(v >> 8)};
    }
}

TEST_F(PresentTest, ConvertsIntoEveryWindowedFormatAndLeavesRowEndsAlone)
{
    struct Case {
        const char* name;
        FakeDisplay desktop;
        int32_t bytes_per_pixel;
    };
    const Case cases[] = {
        {"32 bits", fake_desktop_32, 4},
        {"24 bits", fake_desktop_24, 3},
        {"5-6-5", fake_desktop_565, 2},
        {"5-5-5", fake_desktop_555, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FakeDisplay padded = c.desktop;
        // Six spare bytes per row, so a 24-bit pitch is 640 * 3 + 6 = 1926; code that assumes
        // pitch equals width times bytes would write into the wrong rows.
        padded.pitch_padding = 6;
        ASSERT_TRUE(open(false, padded));
        fill_pattern();
        mark_surface(offscreen_surface);
        present_frame(frame_buffer);
        const uint8_t* memory = fake_surface_memory(offscreen_surface);
        const size_t pitch = size_t(fake_surface_pitch(offscreen_surface));
        // The pitch is checked first so that the row walk below reads the layout it expects.
        ASSERT_EQ(pitch, size_t(640 * c.bytes_per_pixel + 6));
        for (int32_t y = 0; y < 480; ++y) {
            const uint8_t* row = memory + size_t(y) * pitch;
            for (int32_t x = 0; x < 640; ++x) {
                const std::vector<uint8_t> expected =
                    expected_bytes(pixel_mode, rgb_layout, pattern(x, y));
                ASSERT_EQ(std::vector<uint8_t>(row + x * c.bytes_per_pixel,
                                               row + (x + 1) * c.bytes_per_pixel),
                          expected)
                    << "pixel " << x << ", " << y;
            }
            // Bytes past each row's pixels must still hold the mark: a frame writes only its 640
            // pixels.
            for (size_t k = 640 * size_t(c.bytes_per_pixel); k < pitch; ++k)
                ASSERT_EQ(row[k], untouched) << "row " << y << " byte " << k;
        }
    }
}

TEST_F(PresentTest, EachFrameLocksConvertsUnlocksAndShowsOnce)
{
    struct Case {
        const char* name;
        bool full;
        std::vector<std::string> calls;
    };
    // A window frame locks the offscreen surface and blits it onto the primary; a full-screen
    // frame locks the back buffer and flips; both first check both surfaces for loss.
    const Case cases[] = {
        {"window: blit onto the client area",
         false,
         {"is_lost offscreen", "is_lost primary", "lock offscreen", "unlock offscreen",
          "blt primary 0,0,640,480 <- offscreen 0,0,640,480 0x1000000"}},
        {"full screen: flip the chain",
         true,
         {"is_lost offscreen", "is_lost primary", "lock back", "unlock back", "flip next 0x0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(open(c.full, fake_desktop_32));
        // Set so that the blit's destination is the whole 640 x 480 client area.
        client_rect = {0, 0, 640, 480};
        fake_calls.clear();
        const int polls = fake_bass_count(BassCall::get_position);
        present_frame(frame_buffer);
        EXPECT_EQ(fake_calls, c.calls);
        // Each frame polls the music position exactly once.
        EXPECT_EQ(fake_bass_count(BassCall::get_position), polls + 1);
        EXPECT_EQ(presented_frame, frame_buffer);
    }
}

TEST_F(PresentTest, ALockFailureSkipsOneFrameButNotTheMusicOrTheMessages)
{
    ASSERT_TRUE(open(false, fake_desktop_565));
    fill_pattern();
    mark_surface(offscreen_surface);
    fake_calls.clear();
    // Only the next lock fails; the one after succeeds.
    fake_failing_once.insert("lock");
    fake_messages.push_back({main_window, wm_paint, 0, 0});
    const int polls = fake_bass_count(BassCall::get_position);
    present_frame(frame_buffer);
    // No unlock and no blit; the paint message is still handled.
    EXPECT_EQ(fake_calls, (std::vector<std::string>{"is_lost offscreen", "is_lost primary",
                                                    "lock offscreen", "window_default_proc 0xf"}));
    // The failed lock left the surface unwritten, so its first byte still holds the mark.
    EXPECT_EQ(fake_surface_memory(offscreen_surface)[0], untouched);
    EXPECT_EQ(fake_bass_count(BassCall::get_position), polls + 1);
    // The queued paint was pumped and handled even though the frame was skipped.
    EXPECT_TRUE(fake_messages.empty());
    EXPECT_EQ(presented_frame, frame_buffer);

    present_frame(frame_buffer); // the next frame tries again and draws
    // The call list was not cleared, so this one blit counts across both frames: none came from
    // the failed one.
    EXPECT_EQ(count_calls("blt primary"), 1);
    const uint16_t first = uint16_t(fake_surface_memory(offscreen_surface)[0] |
                                    fake_surface_memory(offscreen_surface)[1] << 8);
    EXPECT_EQ(first, pack_565(pattern(0, 0)));
}

TEST_F(PresentTest, LostSurfacesAreRestoredBeforeTheLock)
{
    ASSERT_TRUE(open(true, fake_desktop_32));
    fill_pattern();
    fake_surface_lose(primary_surface);
    fake_surface_lose(offscreen_surface);
    fake_calls.clear();
    present_frame(frame_buffer);
    // Each lost surface is restored right after its own check, offscreen before primary, and both
    // before the lock.
    EXPECT_EQ(fake_calls, (std::vector<std::string>{"is_lost offscreen", "restore offscreen",
                                                    "is_lost primary", "restore primary",
                                                    "lock back", "unlock back", "flip next 0x0"}));
    Pixel shown;
    // After the flip the primary holds what was drawn into the back buffer, so its first four
    // bytes are the first converted pixel.
    std::memcpy(&shown, fake_surface_memory(primary_surface), 4); // flipped to the front
    EXPECT_EQ(shown, pattern(0, 0));
}

TEST_F(PresentTest, FormatsWithoutAConversionAreLockedLeftAloneAndShown)
{
    struct Case {
        const char* name;
        FakeDisplay desktop;
    };
    const Case cases[] = {
        {"8 bits", fake_desktop_8},
        {"16 bits of neither layout", {16, 0xF000, 0x0F00, 0x00F0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(open(false, c.desktop));
        fill_pattern();
        mark_surface(offscreen_surface);
        fake_calls.clear();
        present_frame(frame_buffer);
        EXPECT_EQ(count_calls("lock offscreen"), 1);
        EXPECT_EQ(count_calls("unlock offscreen"), 1);
        EXPECT_EQ(count_calls("blt primary"), 1);
        const uint8_t* memory = fake_surface_memory(offscreen_surface);
        const size_t size = size_t(fake_surface_pitch(offscreen_surface)) *
                            fake_surface_height(offscreen_surface);
        // Locked and shown but never written: every byte still holds the mark.
        EXPECT_EQ(std::count(memory, memory + size, untouched), std::ptrdiff_t(size));
    }
}

// 640 x 480 doubled into the 1280 x 960 surface fills it: no bands, every pixel four times.
TEST_F(PresentTest, DoubledModesFillTheirSurface)
{
    struct Case {
        const char* name;
        bool full;
        std::vector<std::string> failing;
        FakeDisplay desktop;
        int32_t pixel_mode;
    };
    const Case cases[] = {
        {"full screen, 16 bits",
         true,
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24",
          "set_display_mode 640x480x16"},
         fake_desktop_565,
         pixel_mode_doubled_16},
        {"full screen, 15 bits",
         true,
         {"set_display_mode 640x480x32", "set_display_mode 640x480x24",
          "set_display_mode 640x480x16", "set_display_mode 1280x960x16"},
         fake_desktop_555,
         pixel_mode_doubled_15},
        {"window, where only a surface of twice the size can be had",
         false,
         {"create_surface flags=0x7 caps=0x40 640x480"},
         fake_desktop_565,
         pixel_mode_doubled_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Every listed call fails, so open must fall back until it reaches the case's doubled
        // mode, which the next assert checks.
        fake_failing_calls.insert(c.failing.begin(), c.failing.end());
        ASSERT_TRUE(open(c.full, c.desktop));
        ASSERT_EQ(pixel_mode, c.pixel_mode);
        fill_pattern();
        // Full screen draws into the back buffer, a window into the offscreen surface; either is
        // 960 rows high.
        DDSurface* drawn = c.full ? back_buffer : offscreen_surface;
        ASSERT_EQ(fake_surface_height(drawn), 960u);
        mark_surface(drawn);
        // The window stays 640 x 480, so the blit must shrink the whole 1280 x 960 surface into
        // it.
        client_rect = {0, 0, 640, 480};
        fake_calls.clear();
        present_frame(frame_buffer);
        // Flipping moves the drawn memory to the front.
        DDSurface* shown = c.full ? primary_surface : offscreen_surface;
        const uint8_t* memory = fake_surface_memory(shown);
        const size_t pitch = size_t(fake_surface_pitch(shown));
        for (int32_t y = 0; y < 960; ++y)
            for (int32_t x = 0; x < 1280; ++x) {
                const uint8_t* at = memory + size_t(y) * pitch + size_t(x) * 2;
                // Surface pixel (x, y) must hold source pixel (x / 2, y / 2): (3, 5) and (2, 4)
                // both come from (1, 2), so each source pixel fills a 2 x 2 block.
                const uint16_t expected = rgb_layout == rgb_layout_555
                                              ? pack_555(pattern(x / 2, y / 2))
                                              : pack_565(pattern(x / 2, y / 2));
                ASSERT_EQ(uint16_t(at[0] | at[1] << 8), expected) << x << ", " << y;
            }
        if (!c.full) { // the whole surface goes to the window, not its top-left quarter
            EXPECT_EQ(count_calls("blt primary 0,0,640,480 <- offscreen 0,0,1280,960"), 1);
        }
    }
}

TEST_F(PresentTest, AQuitFromThePumpEndsTheShow)
{
    ASSERT_TRUE(open(false, fake_desktop_32));
    fake_messages.push_back({nullptr, wm_quit, 0, 0});
    // present_frame pumps the queue and exits with code 1 at the quit message, here with the sound
    // double reset.
    EXPECT_EXIT(present_frame(frame_buffer), ::testing::ExitedWithCode(1), "");
}

} // namespace
