// DirectDraw over SDL2, headless (SDL's offscreen driver): formats, modes, the flip chain,
// blits onto the window, lost surfaces, and what reaches the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ddraw.h"
#include "platform/window.h"
#include "platform/window_sdl.h"
#include "support/surface_desc.h"

namespace {

// A window procedure that handles no message and returns 0 for every one, so the test window's
// class can be registered without behaviour of its own.
intptr_t quiet_proc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// Each test gets a fresh 320 x 240 window, but the DirectDraw object only once it calls create();
// TearDown releases the object only while the pointer is still set, so a test that releases it
// itself must clear the pointer.
class DDrawSdl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before every test so a depth or mode list set by an earlier test's create()
        // cannot carry over; create() overwrites them with setenv's overwrite flag.
        unsetenv("ZV_DISPLAY_DEPTH");
        unsetenv("ZV_FULLSCREEN_MODES");
        window_register_class("ddraw test", quiet_proc);
        window = window_create("ddraw test", "ddraw test", 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (object)
            dd_release(object);
    }

    // Either argument may be null, leaving that variable unset; both are set before dd_create
    // because the tests expect the object to take the display depth and full-screen mode list from
    // them.
    void create(const char* depth = nullptr, const char* modes = nullptr)
    {
        if (depth)
            setenv("ZV_DISPLAY_DEPTH", depth, 1);
        if (modes)
            setenv("ZV_FULLSCREEN_MODES", modes, 1);
        // ASSERT_EQ in a void helper returns only from create(), so a failed creation leaves the
        // test running with object still null.
        ASSERT_EQ(dd_create(&object), dd_ok);
    }

    DDSurface* offscreen(uint32_t width, uint32_t height)
    {
        return make_offscreen(object, width, height);
    }

    // Fills the whole surface with one pixel value of `bytes` bytes.
    static void fill(DDSurface* surface, uint32_t value, uint32_t bytes)
    {
        // The lock fills in the width, height, pitch and pixel pointer that the loops below use.
        SurfaceDesc desc = desc_of(0, 0);
        ASSERT_EQ(dd_surface_lock(surface, nullptr, &desc, ddlock_wait), dd_ok);
        // Rows are stepped by pitch, not width times bytes, since the first test allows padded
        // rows; memcpy takes the low `bytes` bytes of value on a little-endian host, so 0xF08040
        // with 3 bytes writes 40 80 F0.
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
                std::memcpy(static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * bytes,
                            &value, bytes);
        ASSERT_EQ(dd_surface_unlock(surface, nullptr), dd_ok);
    }

    // The colour the window shows at (x, y) of its renderer's output, as 0xRRGGBB.
    uint32_t shown(int x, int y)
    {
        uint32_t pixel = 0;
        const SDL_Rect at = {x, y, 1, 1};
        // RGB888 is a 32-bit format with an unused top byte, hence the mask below; the pitch of 4
        // covers the one-pixel row.
        SDL_RenderReadPixels(window_renderer(window), &at, SDL_PIXELFORMAT_RGB888, &pixel, 4);
        return pixel & 0xFFFFFF;
    }

    // SDL widens 5- and 6-bit channels by its own rounding: allow it a step either way.
    static void expect_near(uint32_t shown, uint32_t expected)
    {
        // Red, green and blue are compared one at a time, each allowed to differ by up to 2.
        for (int shift : {16, 8, 0}) {
            const int difference = int((shown >> shift) & 0xFF) - int((expected >> shift) & 0xFF);
            EXPECT_LE(std::abs(difference), 2) << std::hex << shown << " for " << expected;
        }
    }

    WindowHandle window = nullptr;
    DDraw* object = nullptr;
};

TEST_F(DDrawSdl, TheDisplayFormatFollowsTheVariable)
{
    struct Case {
        const char* depth;
        DDPixelFormat reported;
        uint32_t bytes;
        uint32_t value;  // one pixel of orange-ish 0xF08040 in that format
        uint32_t colour; // what the screen then shows: 16-bit channels widened to 8 bits
    };
    // 0xF08040 in 5-6-5 keeps the top 5, 6 and 5 bits, 30, 32 and 8, giving 0xF408; widened back,
    // 30*255/31 is about 246 (F6), 32*255/63 about 129 (81), 8*255/31 about 65 (41); in 5-5-5
    // green is 16, widened to about 131 (83).
    const Case cases[] = {
        {"32", {32, 0xFF0000, 0xFF00, 0xFF}, 4, 0xF08040, 0xF08040},
        {"24", {24, 0xFF0000, 0xFF00, 0xFF}, 3, 0xF08040, 0xF08040}, // bytes 40 80 F0
        {"16", {16, 0xF800, 0x07E0, 0x001F}, 2, 0xF408, 0xF68141},
        {"15", {16, 0x7C00, 0x03E0, 0x001F}, 2, 0x7A08, 0xF68341},
    };
    // Each case creates and releases its own object and clears the pointer, so TearDown does not
    // release it a second time; only the depth variable changes between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        create(c.depth);
        SurfaceDesc mode = desc_of(0, 0);
        ASSERT_EQ(dd_get_display_mode(object, &mode), dd_ok);
        EXPECT_EQ(std::memcmp(&mode.pixel_format, &c.reported, sizeof c.reported), 0);

        // A normal cooperative level with no window: the primary is shown in the test window
        // through the clipper attached below.
        ASSERT_EQ(dd_set_cooperative_level(object, nullptr, ddscl_normal), dd_ok);
        SurfaceDesc desc = desc_of(ddsd_caps, ddscaps_primarysurface | ddscaps_videomemory);
        DDSurface* primary = nullptr;
        ASSERT_EQ(dd_create_surface(object, &desc, &primary), dd_ok);
        DDClipper* clipper = nullptr;
        ASSERT_EQ(dd_create_clipper(object, 0, &clipper), dd_ok);
        ASSERT_EQ(dd_clipper_set_hwnd(clipper, 0, window), dd_ok);
        ASSERT_EQ(dd_surface_set_clipper(primary, clipper), dd_ok);
        DDSurface* frame = offscreen(64, 48);

        SurfaceDesc locked = desc_of(0, 0);
        ASSERT_EQ(dd_surface_lock(frame, nullptr, &locked, ddlock_wait), dd_ok);
        // At least 64 pixels' worth of bytes and a multiple of 4; at 24 bits that is 192, already
        // aligned.
        EXPECT_GE(locked.pitch, int32_t(64 * c.bytes));
        EXPECT_EQ(locked.pitch % 4, 0);
        EXPECT_EQ(std::memcmp(&locked.pixel_format, &c.reported, sizeof c.reported), 0);
        // A second lock on a locked surface fails rather than nesting, and a second unlock fails,
        // so every lock must be paired with exactly one unlock.
        EXPECT_EQ(dd_surface_lock(frame, nullptr, &locked, ddlock_wait), dderr_surfacebusy);
        ASSERT_EQ(dd_surface_unlock(frame, nullptr), dd_ok);
        EXPECT_EQ(dd_surface_unlock(frame, nullptr), dderr_notlocked);

        fill(frame, c.value, c.bytes);
        // The whole client area, in screen coordinates: the frame scaled to 320 x 240.
        const DDRect dest = {0, 0, 320, 240};
        // The 64 x 48 frame is stretched five times each way; checking opposite corners shows the
        // whole client area was covered.
        ASSERT_EQ(dd_surface_blt(primary, &dest, frame, nullptr, ddblt_wait), dd_ok);
        expect_near(shown(0, 0), c.colour);
        expect_near(shown(319, 239), c.colour);

        EXPECT_EQ(dd_clipper_release(clipper), 1u); // the primary still holds it
        EXPECT_EQ(dd_surface_release(frame), 0u);
        EXPECT_EQ(dd_surface_release(primary), 0u);
        EXPECT_EQ(dd_release(object), 0u);
        object = nullptr;
    }
}

TEST_F(DDrawSdl, FullScreenAcceptsOnlyTheNamedModes)
{
    // A size-and-depth entry allows only that size at that depth, a depth-only entry any size at
    // that depth; depths not listed are refused, as the cases below check.
    create("16", "1280x960x16, 15");
    // Changing the mode is refused before exclusive full-screen access.
    EXPECT_EQ(dd_set_display_mode(object, 640, 480, 16), dderr_noexclusivemode);
    ASSERT_EQ(dd_set_cooperative_level(object, window, ddscl_fullscreen | ddscl_exclusive |
                                                           ddscl_nowindowchanges),
              dd_ok);
    struct Case {
        uint32_t width, height, depth;
        int32_t result;
    };
    const Case cases[] = {
        {640, 480, 32, dderr_invalidmode}, {640, 480, 24, dderr_invalidmode},
        {640, 480, 16, dderr_invalidmode}, {1280, 960, 16, dd_ok},
        {640, 480, 15, dd_ok},             {1280, 960, 15, dd_ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.depth));
        EXPECT_EQ(dd_set_display_mode(object, c.width, c.height, c.depth), c.result);
    }
    SurfaceDesc mode = desc_of(0, 0);
    // The last accepted mode, 1280 x 960 at 15 bits, is the one reported: width 1280 and the 5-5-5
    // red mask.
    dd_get_display_mode(object, &mode);
    EXPECT_EQ(mode.width, 1280u);
    EXPECT_EQ(mode.pixel_format.red_mask, 0x7C00u);
}

TEST_F(DDrawSdl, WithoutAListFullScreenKeepsTheDesktopsDepth)
{
    create("24");
    ASSERT_EQ(dd_set_cooperative_level(object, window, ddscl_fullscreen | ddscl_exclusive), dd_ok);
    // Without a list only the desktop's depth, 24 here, is accepted, at any size.
    EXPECT_EQ(dd_set_display_mode(object, 640, 480, 32), dderr_invalidmode);
    EXPECT_EQ(dd_set_display_mode(object, 640, 480, 24), dd_ok);
    EXPECT_EQ(dd_set_display_mode(object, 1280, 960, 24), dd_ok);
    EXPECT_EQ(dd_set_display_mode(object, 640, 480, 16), dderr_invalidmode);
}

TEST_F(DDrawSdl, FlipShowsEachBackBufferInTurnScaledWithItsShapeKept)
{
    create("32", "800x480x32");
    ASSERT_EQ(dd_set_cooperative_level(object, window, ddscl_fullscreen | ddscl_exclusive), dd_ok);
    ASSERT_EQ(dd_set_display_mode(object, 800, 480, 32), dd_ok);
    SurfaceDesc desc = desc_of(ddsd_caps | ddsd_backbuffercount,
                               ddscaps_primarysurface | ddscaps_flip | ddscaps_complex |
                                   ddscaps_videomemory);
    // A flip chain with no back buffer is refused; with two it holds three surfaces.
    desc.back_buffer_count = 0;
    DDSurface* primary = nullptr;
    EXPECT_EQ(dd_create_surface(object, &desc, &primary), dderr_invalidparams);
    desc.back_buffer_count = 2;
    ASSERT_EQ(dd_create_surface(object, &desc, &primary), dd_ok);
    DDSurface* second = nullptr;
    // Only one primary may exist per object.
    EXPECT_EQ(dd_create_surface(object, &desc, &second), dderr_primarysurfacealreadyexists);
    DDSurface* back = nullptr;
    // The back buffer is drawn into through this pointer on every turn; its release below leaves a
    // count of 1, and releasing the primary brings it to 0.
    ASSERT_EQ(dd_surface_get_attached(primary, ddscaps_backbuffer, &back), dd_ok);

    int width = 0, height = 0;
    // The full-screen output size is read from the renderer, so the letterbox is worked out from
    // it.
    SDL_GetRendererOutputSize(window_renderer(window), &width, &height);
    // 800 x 480 is wider than the screen's shape: bars above and below.
    const int bar = (height - 480 * width / 800) / 2;
    ASSERT_GT(bar, 2) << width << "x" << height;
    // These colours are already 0x00RRGGBB, the format both the 32-bit surface and shown() use, so
    // they are compared exactly.
    for (uint32_t colour : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu}) {
        SCOPED_TRACE(colour);
        fill(back, colour, 4);
        ASSERT_EQ(dd_surface_flip(primary, nullptr, 0), dd_ok);
        EXPECT_EQ(shown(width / 2, height / 2), colour);
        // Two pixels inside the image on its left edge, and below two pixels into the black bar
        // above it.
        EXPECT_EQ(shown(0, bar + 2), colour);
        if (bar > 2) {
            EXPECT_EQ(shown(width / 2, bar - 2), 0u);
        }
    }
    EXPECT_EQ(dd_surface_release(back), 1u);
    EXPECT_EQ(dd_surface_release(primary), 0u);
}

TEST_F(DDrawSdl, AModeChangeLosesSurfacesAndRestoreGivesThemBack)
{
    // Two depth-only entries: any size at 32 or at 16 bits.
    create("32", "32,16");
    ASSERT_EQ(dd_set_cooperative_level(object, window, ddscl_fullscreen | ddscl_exclusive), dd_ok);
    ASSERT_EQ(dd_set_display_mode(object, 640, 480, 32), dd_ok);
    DDSurface* frame = offscreen(640, 480);
    EXPECT_EQ(dd_surface_is_lost(frame), dd_ok);
    // Setting the very mode already in use still counts as a change and loses the surface.
    ASSERT_EQ(dd_set_display_mode(object, 640, 480, 32), dd_ok);
    EXPECT_EQ(dd_surface_is_lost(frame), dderr_surfacelost);
    SurfaceDesc desc = desc_of(0, 0);
    // A lost surface refuses to lock until it is restored.
    EXPECT_EQ(dd_surface_lock(frame, nullptr, &desc, ddlock_wait), dderr_surfacelost);
    EXPECT_EQ(dd_surface_restore(frame), dd_ok);
    EXPECT_EQ(dd_surface_is_lost(frame), dd_ok);
    EXPECT_EQ(dd_surface_lock(frame, nullptr, &desc, ddlock_wait), dd_ok);
    dd_surface_unlock(frame, nullptr);
    // In another format it cannot come back.
    ASSERT_EQ(dd_set_display_mode(object, 640, 480, 16), dd_ok);
    // A surface made at 32 bits cannot be restored once the display is at 16.
    EXPECT_EQ(dd_surface_restore(frame), dderr_wrongmode);
    dd_surface_release(frame);
}

TEST_F(DDrawSdl, ReleasingTheObjectGivesTheDesktopBack)
{
    create("32");
    // Given a known size first, so the test can check that the window gets it back after full
    // screen.
    window_set_pos(window, 0, 0, 640, 480);
    ASSERT_EQ(dd_set_cooperative_level(object, window, ddscl_fullscreen | ddscl_exclusive), dd_ok);
    ASSERT_EQ(dd_set_display_mode(object, 640, 480, 32), dd_ok);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    dd_release(object);
    object = nullptr;
    EXPECT_FALSE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The window was placed at 0, 0, so right and bottom are its width and height.
    const WindowRect rect = window_get_rect(window);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
}

TEST_F(DDrawSdl, BlitsBetweenSurfacesScaleByTheNearestPixel)
{
    create("32");
    DDSurface* small = offscreen(2, 1);
    DDSurface* large = offscreen(4, 2);
    SurfaceDesc desc = desc_of(0, 0);
    ASSERT_EQ(dd_surface_lock(small, nullptr, &desc, ddlock_wait), dd_ok);
    static_cast<uint32_t*>(desc.surface)[0] = 0x00AA0001;
    static_cast<uint32_t*>(desc.surface)[1] = 0x000100BB;
    dd_surface_unlock(small, nullptr);
    // With no rectangles the whole 2 x 1 source covers the whole 4 x 2 target, each pixel becoming
    // a 2 x 2 block; any blending would mix 0xAA0001 and 0x0100BB at the middle columns.
    ASSERT_EQ(dd_surface_blt(large, nullptr, small, nullptr, ddblt_wait), dd_ok);
    ASSERT_EQ(dd_surface_lock(large, nullptr, &desc, ddlock_wait), dd_ok);
    for (int y = 0; y < 2; ++y) {
        // Rows are stepped by pitch since rows may be padded.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(desc.surface) + y * desc.pitch);
        EXPECT_EQ(row[0], 0x00AA0001u);
        EXPECT_EQ(row[1], 0x00AA0001u);
        EXPECT_EQ(row[2], 0x000100BBu);
        EXPECT_EQ(row[3], 0x000100BBu);
    }
    dd_surface_unlock(large, nullptr);
    // A target rectangle ending at x = 5 runs past the 4-pixel width and is refused rather than
    // clipped.
    const DDRect outside = {0, 0, 5, 1};
    EXPECT_EQ(dd_surface_blt(large, &outside, small, nullptr, ddblt_wait), dderr_invalidparams);
    dd_surface_release(small);
    dd_surface_release(large);
}

TEST_F(DDrawSdl, RefusesBadDescriptions)
{
    create("32");
    DDSurface* surface = nullptr;
    SurfaceDesc wrong_size = desc_of(ddsd_caps | ddsd_width | ddsd_height,
                                     ddscaps_offscreenplain, 64, 48);
    // A size field that does not match the description is refused, as are a zero width and 100000
    // x 100000.
    wrong_size.size = 100;
    EXPECT_EQ(dd_create_surface(object, &wrong_size, &surface), dderr_invalidparams);
    SurfaceDesc empty =
        desc_of(ddsd_caps | ddsd_width | ddsd_height, ddscaps_offscreenplain, 0, 48);
    EXPECT_EQ(dd_create_surface(object, &empty, &surface), dderr_invalidparams);
    SurfaceDesc huge = desc_of(ddsd_caps | ddsd_width | ddsd_height, ddscaps_offscreenplain,
                               100000, 100000);
    EXPECT_EQ(dd_create_surface(object, &huge, &surface), dderr_invalidparams);
    // None of the refused calls writes a surface into the out pointer.
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(dd_create_surface(nullptr, &empty, &surface), dderr_invalidobject);
}

} // namespace
