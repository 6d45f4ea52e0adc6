// DirectDraw's surface rules over memory on their own, under a driver of this test's: creation by
// description, reference counts, the flip chain, lock and unlock, blits that scale, exclusive
// modes, lost and restored surfaces, and what the rules hand the driver to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw_memory.h"
#include "platform/window.h"
#include "platform/window_fake.h"
#include "support/surface_desc.h"

// ---- The driver: a scripted desktop and modes, and a record of what reaches the screen.

DDDriverFlags ddraw_driver_flags = {false, false};

namespace {

// One entry per ddraw_driver_show call. The top-left pixel is copied when the call is made,
// because a later flip or fill rewrites the surface's memory and would change what a kept pointer
// reads.
struct Shown {
    WindowHandle window;
    const DDSurface* surface;
    DDRect area, screen;
    uint32_t first_pixel; // the area's top-left pixel as it was shown
};

// One entry per ddraw_driver_cover call. Tests count the entries to see when an object takes the
// screen exclusively and when it gives the desktop back.
struct Covered {
    WindowHandle window;
    bool exclusive;
};

// Handed out by ddraw_driver_desktop each time an object is created. SetUp makes it 32 bits at 800
// x 600 with no padding, and tests change it before dd_create to get objects on another format.
DDDesktop desktop;
// ddraw_driver_mode accepts a mode only when its depth is in this list. With SetUp's 32 and 16, a
// request for 24 bits is refused.
std::vector<uint32_t> offered_depths; // modes of any size at these depths
// What the rules handed the driver, in call order. SetUp clears all three so each test counts only
// its own calls.
std::vector<Shown> shown;
std::vector<Covered> covers;
std::vector<DDSurface*> gone;
// ddraw_driver_call answers `refusal` for this one operation. Because `refusal` is dd_ok unless a
// test sets it, a match alone changes nothing, even though this value lingers from one test to the
// next.
DDOperation refused_operation;
int32_t refusal = dd_ok;

} // namespace

// Answers every driver call with dd_ok except the refused operation. Example: refused_operation
// create_surface and refusal dderr_outofmemory make surface creation return that error.
int32_t ddraw_driver_call(const DDCall& call)
{
    return call.operation == refused_operation ? refusal : dd_ok;
}

// The driver always reports itself open.
bool ddraw_driver_open() { return true; }

// Returns the desktop as it is at the moment of the call. Changing `desktop` and then calling
// dd_create gives an object that sees the new format or padding.
DDDesktop ddraw_driver_desktop() { return desktop; }

// Width and height are ignored, so any size is offered at a listed depth. The exclusive-mode test
// expects widths of 0 and 16385 to be refused even at 32 bits, so that refusal cannot come from
// here.
bool ddraw_driver_mode(uint32_t, uint32_t, uint32_t depth, DDPixelFormat* format)
{
    for (uint32_t offered : offered_depths)
        if (offered == depth) {
            *format = *dd_format_of_depth(depth);
            return true;
        }
    return false;
}

// Records who covers the screen and whether exclusively.
void ddraw_driver_cover(WindowHandle window, bool exclusive)
{
    covers.push_back({window, exclusive});
}

// Records each surface whose memory the rules let go, so the reference test can count freed
// buffers.
void ddraw_driver_gone(DDSurface* surface) { gone.push_back(surface); }

// The offset is top times pitch plus left times bytes per pixel. At most four bytes are copied
// into a zeroed value, so with fewer bytes per pixel the rest stays zero. Example: area {8,4,…} of
// a 64-wide 32-bit frame filled from 0x500 reads 0x500 + 4*64 + 8.
int32_t ddraw_driver_show(WindowHandle window, DDSurface* surface, const DDRect& area,
                          const DDRect& screen)
{
    uint32_t first = 0;
    std::memcpy(&first, surface->memory + area.top * surface->pitch + area.left * surface->bytes,
                surface->bytes < 4 ? surface->bytes : 4);
    shown.push_back({window, surface, area, screen, first});
    return dd_ok;
}

namespace {

// Each format is a bit depth followed by three colour masks, compared byte for byte with what a
// lock reports.
constexpr DDPixelFormat format_32 = {32, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr DDPixelFormat format_24 = {24, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr DDPixelFormat format_565 = {16, 0xF800, 0x07E0, 0x001F};
// All three flags together. The exclusive-mode test shows ddscl_exclusive alone, or a null window,
// is refused with dderr_invalidparams.
constexpr uint32_t exclusive_level = ddscl_fullscreen | ddscl_exclusive | ddscl_nowindowchanges;
// Caps for a flip chain's front, used with ddsd_backbuffercount. The creation test shows only
// counts of one to three are accepted.
constexpr uint32_t chain_caps =
    ddscaps_primarysurface | ddscaps_flip | ddscaps_complex | ddscaps_videomemory;

// Answers every message with 0, so the test's window does nothing of its own.
intptr_t quiet_proc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// The fixture gives each test a fresh object and window. TearDown then checks the live counts, so
// every surface, clipper and object a test makes must be released by that test. A test that
// releases or deletes `object` itself sets it to null.
class DDrawMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what earlier tests left in the library before any driver record is reset or any
        // object is made.
        dd_forget_all();
        fake_window_reset();
        ddraw_driver_flags = {false, false};
        desktop = {format_32, 800, 600, 0};
        offered_depths = {32, 16};
        shown.clear();
        covers.clear();
        gone.clear();
        refusal = dd_ok;
        window_register_class("surfaces", quiet_proc);
        // The window is made before the object, because the cooperative level and the clipper both
        // need it.
        window = window_create("surfaces", "surfaces", 100, 50, 320, 240);
        ASSERT_EQ(dd_create(&object), dd_ok);
    }
    // The object's release must return 0, that is, its last reference. Only after that release are
    // all live counts expected back at zero, with no release of something already gone.
    void TearDown() override
    {
        if (object) {
            EXPECT_EQ(dd_release(object), 0u);
        }
        EXPECT_EQ(dd_live.surfaces, 0) << "a surface the test made was not released";
        EXPECT_EQ(dd_live.clippers, 0);
        EXPECT_EQ(dd_live.objects, 0);
        EXPECT_EQ(dd_live.bad_releases, 0);
    }

    DDSurface* offscreen(uint32_t width, uint32_t height)
    {
        return make_offscreen(object, width, height);
    }

    // A full-screen mode of 640 x 480 at 32 bits and a flip chain of `backs` back buffers.
    DDSurface* chain(uint32_t backs)
    {
        // The cooperative level must come first: without it a mode change answers
        // dderr_noexclusivemode, and so does a chain. EXPECT rather than ASSERT is used because
        // gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(dd_set_cooperative_level(object, window, exclusive_level), dd_ok);
        EXPECT_EQ(dd_set_display_mode(object, 640, 480, 32), dd_ok);
        SurfaceDesc desc = desc_of(ddsd_caps | ddsd_backbuffercount, chain_caps);
        desc.back_buffer_count = backs;
        DDSurface* primary = nullptr;
        EXPECT_EQ(dd_create_surface(object, &desc, &primary), dd_ok);
        return primary;
    }

    // The windowed primary, clipped to the test's window.
    DDSurface* screen()
    {
        SurfaceDesc desc = desc_of(ddsd_caps, ddscaps_primarysurface | ddscaps_videomemory);
        DDSurface* primary = nullptr;
        EXPECT_EQ(dd_create_surface(object, &desc, &primary), dd_ok);
        DDClipper* clipper = nullptr;
        // After the clipper is tied to the window, blits onto this primary are shown in that
        // window's client area. When the test's own reference is dropped, the clipper lives only
        // through the primary.
        EXPECT_EQ(dd_create_clipper(object, 0, &clipper), dd_ok);
        EXPECT_EQ(dd_clipper_set_hwnd(clipper, 0, window), dd_ok);
        EXPECT_EQ(dd_surface_set_clipper(primary, clipper), dd_ok);
        EXPECT_EQ(dd_clipper_release(clipper), 1u); // the primary holds it from here
        return primary;
    }

    // Writes one 32-bit value per pixel, row by row, starting at `first` and counting up.
    static void fill(DDSurface* surface, uint32_t first)
    {
        // Locks the whole surface, the only kind of lock the rules allow, and takes width, height
        // and pitch from the description. Rows are stepped by pitch, not width times four, since
        // pitch may carry padding. Four bytes per pixel are written, so the helper suits only
        // 32-bit surfaces. Example: 4 x 2 from 0x100 starts row 1 at 0x104.
        SurfaceDesc desc = desc_of(0, 0);
        ASSERT_EQ(dd_surface_lock(surface, nullptr, &desc, ddlock_wait), dd_ok);
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x) {
                const uint32_t value = first + y * desc.width + x;
                std::memcpy(static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * 4, &value,
                            4);
            }
        ASSERT_EQ(dd_surface_unlock(surface, nullptr), dd_ok);
    }

    static uint32_t pixel(DDSurface* surface, uint32_t x, uint32_t y)
    {
        // Reads through a lock as well, so it fails on a lost or already locked surface.
        SurfaceDesc desc = desc_of(0, 0);
        EXPECT_EQ(dd_surface_lock(surface, nullptr, &desc, ddlock_wait), dd_ok);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * 4, 4);
        dd_surface_unlock(surface, nullptr);
        return value;
    }

    WindowHandle window = nullptr;
    // Set to null by tests that end the object themselves, so TearDown skips its release.
    DDraw* object = nullptr;
};

TEST_F(DDrawMemory, CreatesSurfacesByTheirDescription)
{
    struct Case {
        const char* name;
        SurfaceDesc desc;
        int32_t result;
    };
    const uint32_t sized = ddsd_caps | ddsd_width | ddsd_height;
    SurfaceDesc wrong_size = desc_of(sized, ddscaps_offscreenplain, 64, 48);
    // A description whose size field is not the structure's own is refused before anything else is
    // read.
    wrong_size.size = 100;
    SurfaceDesc own_format = desc_of(sized | ddsd_pixelformat, ddscaps_offscreenplain, 64, 48);
    own_format.pixel_format = format_565;
    SurfaceDesc odd_format = own_format;
    // These masks match no format dd_format_of_depth gives, so creation reports
    // dderr_invalidpixelformat.
    odd_format.pixel_format = {16, 0xF000, 0x0F00, 0x00F0};
    SurfaceDesc no_chain = desc_of(ddsd_caps | ddsd_backbuffercount, chain_caps);
    SurfaceDesc long_chain = no_chain;
    long_chain.back_buffer_count = 4;
    SurfaceDesc windowless_chain = no_chain;
    windowless_chain.back_buffer_count = 1;
    const Case cases[] = {
        {"off-screen", desc_of(sized, ddscaps_offscreenplain, 64, 48), dd_ok},
        {"the largest side", desc_of(sized, ddscaps_offscreenplain, 16384, 1), dd_ok},
        {"a description of another size", wrong_size, dderr_invalidparams},
        {"no caps given", desc_of(ddsd_width | ddsd_height, ddscaps_offscreenplain, 64, 48),
         dderr_invalidparams},
        {"no height given", desc_of(ddsd_caps | ddsd_width, ddscaps_offscreenplain, 64, 48),
         dderr_invalidparams},
        {"no pixels", desc_of(sized, ddscaps_offscreenplain, 0, 48), dderr_invalidparams},
        {"too wide", desc_of(sized, ddscaps_offscreenplain, 16385, 1), dderr_invalidparams},
        {"a display's format of its own", own_format, dd_ok},
        {"a format no display has", odd_format, dderr_invalidpixelformat},
        {"a flip chain of no back buffers", no_chain, dderr_invalidparams},
        {"a chain longer than three", long_chain, dderr_invalidparams},
        {"a chain without exclusive mode", windowless_chain, dderr_noexclusivemode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceDesc desc = c.desc;
        // Starts non-null so that a failing call is seen to write null back, which the next check
        // relies on.
        DDSurface* surface = reinterpret_cast<DDSurface*>(1);
        EXPECT_EQ(dd_create_surface(object, &desc, &surface), c.result);
        EXPECT_EQ(surface != nullptr, c.result == dd_ok);
        if (surface) {
            EXPECT_EQ(dd_surface_release(surface), 0u);
        }
    }
    SurfaceDesc desc = desc_of(sized, ddscaps_offscreenplain, 64, 48);
    DDSurface* surface = nullptr;
    // A null object is reported as such even with a valid description.
    EXPECT_EQ(dd_create_surface(nullptr, &desc, &surface), dderr_invalidobject);
}

TEST_F(DDrawMemory, RowsStartOnFourBytesPlusTheDisplaysPaddingAndStartBlack)
{
    struct Case {
        const char* name;
        DDPixelFormat format;
        int32_t padding;
        uint32_t width;
        int32_t pitch;
    };
    // Pitch is the row's bytes rounded up to four, plus the desktop's padding. Examples: 24 bits x
    // 3 is 9 bytes, giving 12; 5-6-5 x 3 is 6, giving 8, and 14 with padding 6; 8 bits x 5 is 5,
    // giving 8.
    const Case cases[] = {
        {"32 bits", format_32, 0, 5, 20},
        {"24 bits, three pixels: a gap of three bytes", format_24, 0, 3, 12},
        {"24 bits, four pixels: none", format_24, 0, 4, 12},
        {"5-6-5, odd width", format_565, 0, 3, 8},
        {"8 bits", {8, 0, 0, 0}, 0, 5, 8},
        {"padded", format_565, 6, 3, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is remade so that dd_create reads the new desktop's format and padding.
        dd_release(object);
        desktop = {c.format, 800, 600, c.padding};
        ASSERT_EQ(dd_create(&object), dd_ok);
        DDSurface* surface = offscreen(c.width, 2);
        SurfaceDesc desc = desc_of(0, 0);
        ASSERT_EQ(dd_surface_lock(surface, nullptr, &desc, ddlock_wait), dd_ok);
        EXPECT_EQ(desc.pitch, c.pitch);
        EXPECT_EQ(desc.width, c.width);
        EXPECT_EQ(desc.height, 2u);
        EXPECT_EQ(std::memcmp(&desc.pixel_format, &c.format, sizeof c.format), 0);
        const uint8_t* bytes = static_cast<const uint8_t*>(desc.surface);
        // Both rows, padding included, must be zero: new surfaces start black.
        EXPECT_EQ(std::count(bytes, bytes + 2 * c.pitch, 0), 2 * c.pitch);
        dd_surface_unlock(surface, nullptr);
        dd_surface_release(surface);
    }
}

TEST_F(DDrawMemory, ReferencesAreCountedAndTheLastReleaseFreesTheChain)
{
    DDSurface* primary = chain(2);
    ASSERT_NE(primary, nullptr);
    // Making the chain counts its buffers as live surfaces, not just the one pointer returned.
    EXPECT_EQ(dd_live.surfaces, 3); // the front and two back buffers
    DDSurface* back = nullptr;
    // The attached back buffer comes with a reference of its own. That is why it outlives the
    // primary's release below and needs a release of its own.
    ASSERT_EQ(dd_surface_get_attached(primary, ddscaps_backbuffer, &back), dd_ok);
    EXPECT_EQ(back, primary->chain[0]);
    DDSurface* none = reinterpret_cast<DDSurface*>(1);
    // A lookup that finds nothing writes null back.
    EXPECT_EQ(dd_surface_get_attached(primary, ddscaps_frontbuffer, &none), dderr_notfound);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(dd_surface_release(primary), 0u);
    EXPECT_EQ(dd_live.surfaces, 1); // the back buffer the caller holds stays
    // The front and the far buffer are handed to the driver as gone; the held back buffer is not.
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(dd_surface_release(back), 0u);
    EXPECT_EQ(dd_live.surfaces, 0);
    EXPECT_EQ(gone.size(), 3u);

    // A new primary can be made once the old one is gone, not before.
    DDSurface* first = screen();
    SurfaceDesc desc = desc_of(ddsd_caps, ddscaps_primarysurface);
    DDSurface* second = nullptr;
    // Only one primary per object may exist at a time.
    EXPECT_EQ(dd_create_surface(object, &desc, &second), dderr_primarysurfacealreadyexists);
    EXPECT_EQ(dd_surface_release(first), 0u);
    EXPECT_EQ(dd_live.clippers, 0); // it went with its primary
    ASSERT_EQ(dd_create_surface(object, &desc, &second), dd_ok);
    dd_surface_release(second);
}

TEST_F(DDrawMemory, AFlipMovesEachBuffersMemoryOneStepRoundTheChain)
{
    DDSurface* primary = chain(2);
    DDSurface* back = primary->chain[0];
    DDSurface* far = primary->chain[1];
    fill(primary, 0x1000);
    fill(back, 0x2000);
    fill(far, 0x3000);
    struct Step {
        uint32_t front, back, far;
    };
    // The front gets what was drawn into the back buffer, the far one the old front.
    const Step steps[] = {{0x2000, 0x3000, 0x1000}, {0x3000, 0x1000, 0x2000},
                          {0x1000, 0x2000, 0x3000}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.front);
        ASSERT_EQ(dd_surface_flip(primary, nullptr, 0), dd_ok);
        EXPECT_EQ(pixel(primary, 0, 0), step.front);
        // The last pixel shows the whole buffer moved with the flip, not only its start.
        EXPECT_EQ(pixel(primary, 639, 479), step.front + 640 * 480 - 1);
        EXPECT_EQ(pixel(back, 0, 0), step.back);
        EXPECT_EQ(pixel(far, 0, 0), step.far);
        ASSERT_FALSE(shown.empty());
        // Each flip shows the primary over the full 640 x 480 mode in the cooperating window.
        EXPECT_EQ(shown.back().window, window);
        EXPECT_EQ(shown.back().surface, primary);
        EXPECT_EQ(shown.back().first_pixel, step.front);
        EXPECT_EQ(shown.back().area.right, 640);
        EXPECT_EQ(shown.back().screen.bottom, 480);
    }
    EXPECT_EQ(shown.size(), 3u);

    SurfaceDesc desc = desc_of(0, 0);
    ASSERT_EQ(dd_surface_lock(far, nullptr, &desc, ddlock_wait), dd_ok);
    // A lock on any buffer of the chain, not only the front, makes the flip busy.
    EXPECT_EQ(dd_surface_flip(primary, nullptr, 0), dderr_surfacebusy);
    dd_surface_unlock(far, nullptr);
    // Only the front of a chain flips.
    EXPECT_EQ(dd_surface_flip(back, nullptr, 0), dderr_notflippable);
    EXPECT_EQ(dd_surface_flip(nullptr, nullptr, 0), dderr_invalidobject);
    dd_surface_release(primary);
}

TEST_F(DDrawMemory, LocksTheWholeSurfaceOnceAndUnlocksIt)
{
    DDSurface* surface = offscreen(4, 4);
    DDSurface* primary = screen();
    const DDRect part = {0, 0, 2, 2};
    SurfaceDesc wrong = desc_of(0, 0);
    wrong.size = 0;
    SurfaceDesc desc = desc_of(0, 0);
    struct Case {
        const char* name;
        DDSurface* surface;
        const DDRect* rect;
        SurfaceDesc* desc;
        int32_t result;
    };
    // The cases run in order on shared state: "the whole surface" leaves the surface locked, which
    // is why "again" is busy.
    const Case cases[] = {
        {"a part of it", surface, &part, &desc, dderr_invalidparams},
        {"a description of another size", surface, nullptr, &wrong, dderr_invalidparams},
        {"no description", surface, nullptr, nullptr, dderr_invalidparams},
        {"no surface", nullptr, nullptr, &desc, dderr_invalidobject},
        {"the screen itself", primary, nullptr, &desc, dderr_cantlocksurface},
        {"the whole surface", surface, nullptr, &desc, dd_ok},
        {"again", surface, nullptr, &desc, dderr_surfacebusy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dd_surface_lock(c.surface, c.rect, c.desc, ddlock_wait), c.result);
    }
    EXPECT_EQ(desc.surface, surface->memory);
    // A lock reports exactly these five fields.
    EXPECT_EQ(desc.flags,
              ddsd_width | ddsd_height | ddsd_pitch | ddsd_lpsurface | ddsd_pixelformat);
    // A locked surface cannot be a blit's source either.
    EXPECT_EQ(dd_surface_blt(primary, nullptr, surface, nullptr, ddblt_wait), dderr_surfacebusy);
    EXPECT_EQ(dd_surface_unlock(surface, nullptr), dd_ok);
    EXPECT_EQ(dd_surface_unlock(surface, nullptr), dderr_notlocked);
    EXPECT_EQ(dd_surface_unlock(nullptr, nullptr), dderr_invalidobject);
    dd_surface_release(surface);
    dd_surface_release(primary);
}

TEST_F(DDrawMemory, BlitsBetweenSurfacesScaleByTheNearestPixel)
{
    DDSurface* source = offscreen(4, 2);
    fill(source, 0x100); // row 0: 100 101 102 103, row 1: 104 105 106 107
    struct Case {
        const char* name;
        uint32_t width, height;
        DDRect from;
        std::vector<uint32_t> expected; // row by row
    };
    // Each target pixel takes the nearest source pixel. "Halved" maps 4 x 2 onto 2 x 1 and keeps
    // columns 0 and 2 of row 0. "Doubled" spreads columns 1 and 2 of row 0 over four columns and
    // repeats that row.
    const Case cases[] = {
        {"the same size", 4, 2, {0, 0, 4, 2},
         {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107}},
        {"halved", 2, 1, {0, 0, 4, 2}, {0x100, 0x102}},
        {"doubled", 4, 2, {1, 0, 3, 1}, {0x101, 0x101, 0x102, 0x102, 0x101, 0x101, 0x102, 0x102}},
        {"a column stretched", 1, 2, {3, 0, 4, 2}, {0x103, 0x107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDSurface* dest = offscreen(c.width, c.height);
        ASSERT_EQ(dd_surface_blt(dest, nullptr, source, &c.from, ddblt_wait), dd_ok);
        std::vector<uint32_t> got;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                got.push_back(pixel(dest, x, y));
        EXPECT_EQ(got, c.expected);
        dd_surface_release(dest);
    }

    DDSurface* dest = offscreen(4, 2);
    // Right 5 exceeds the width of 4, left 2 is past right 1, and left -1 is negative. Each
    // rectangle is tried as destination and as source.
    const DDRect outside = {0, 0, 5, 1}, backwards = {2, 0, 1, 1}, negative = {-1, 0, 1, 1};
    for (const DDRect* rect : {&outside, &backwards, &negative}) {
        EXPECT_EQ(dd_surface_blt(dest, rect, source, nullptr, ddblt_wait), dderr_invalidparams);
        EXPECT_EQ(dd_surface_blt(dest, nullptr, source, rect, ddblt_wait), dderr_invalidparams);
    }
    SurfaceDesc other = desc_of(ddsd_caps | ddsd_width | ddsd_height | ddsd_pixelformat,
                                ddscaps_offscreenplain, 4, 2);
    other.pixel_format = format_565;
    DDSurface* narrow = nullptr;
    ASSERT_EQ(dd_create_surface(object, &other, &narrow), dd_ok);
    // Blits do not convert between formats: a 5-6-5 destination refuses a 32-bit source.
    EXPECT_EQ(dd_surface_blt(narrow, nullptr, source, nullptr, ddblt_wait),
              dderr_invalidpixelformat);
    EXPECT_TRUE(shown.empty()); // nothing of this reached a screen
    dd_surface_release(narrow);
    dd_surface_release(dest);
    dd_surface_release(source);
}

TEST_F(DDrawMemory, ABlitOntoTheScreenIsShownInTheClippersWindow)
{
    DDSurface* frame = offscreen(64, 48);
    fill(frame, 0x500);
    DDSurface* primary = screen();
    const DDRect part = {8, 4, 40, 36};
    const DDRect dest = {110, 60, 200, 150};
    // A blit onto the screen leaves the primary's memory alone and hands the driver the source
    // frame, its area and the screen rectangle.
    ASSERT_EQ(dd_surface_blt(primary, &dest, frame, &part, ddblt_wait), dd_ok);
    // Without a rectangle: the whole frame onto the client area, in screen coordinates.
    ASSERT_EQ(dd_surface_blt(primary, nullptr, frame, nullptr, ddblt_wait), dd_ok);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].window, window);
    EXPECT_EQ(shown[0].surface, frame);
    EXPECT_EQ(shown[0].first_pixel, 0x500u + 4 * 64 + 8);
    EXPECT_EQ(shown[0].area.right, 40);
    EXPECT_EQ(shown[0].screen.left, 110);
    EXPECT_EQ(shown[0].screen.bottom, 150);
    EXPECT_EQ(shown[1].area.right, 64);
    EXPECT_EQ(shown[1].area.bottom, 48);
    // With no rectangle the target is the window's client area in screen terms. For a window at
    // 100, 50 of 320 x 240 that is 100, 50 to 420, 290.
    EXPECT_EQ(shown[1].screen.left, 100);
    EXPECT_EQ(shown[1].screen.top, 50);
    EXPECT_EQ(shown[1].screen.right, 420);
    EXPECT_EQ(shown[1].screen.bottom, 290);
    const DDRect empty = {110, 60, 110, 150};
    // Zero width is refused.
    EXPECT_EQ(dd_surface_blt(primary, &empty, frame, nullptr, ddblt_wait), dderr_invalidparams);

    // A screen with no window of ours to draw in takes the blit and shows nothing.
    ASSERT_EQ(dd_surface_set_clipper(primary, nullptr), dd_ok);
    EXPECT_EQ(dd_surface_blt(primary, nullptr, frame, nullptr, ddblt_wait), dd_ok);
    EXPECT_EQ(shown.size(), 2u);
    dd_surface_release(primary);
    dd_surface_release(frame);
}

TEST_F(DDrawMemory, ExclusiveModeSetsModesTheDriverOffersAndEndsWithItsObject)
{
    // A mode can be set only under exclusive mode.
    EXPECT_EQ(dd_set_display_mode(object, 640, 480, 32), dderr_noexclusivemode);
    EXPECT_EQ(dd_set_cooperative_level(object, nullptr, exclusive_level), dderr_invalidparams);
    EXPECT_EQ(dd_set_cooperative_level(object, window, ddscl_exclusive), dderr_invalidparams);
    ASSERT_EQ(dd_set_cooperative_level(object, window, exclusive_level), dd_ok);
    struct Case {
        uint32_t width, height, depth;
        int32_t result;
    };
    // 24 bits is not offered; widths of 0 and 16385 are refused though the driver would take them;
    // the last case leaves 640 x 480 x 32 as the mode read back below.
    const Case cases[] = {
        {640, 480, 24, dderr_invalidmode}, {0, 480, 32, dderr_invalidmode},
        {16385, 480, 32, dderr_invalidmode}, {1280, 960, 16, dd_ok}, {640, 480, 32, dd_ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.depth));
        EXPECT_EQ(dd_set_display_mode(object, c.width, c.height, c.depth), c.result);
    }
    SurfaceDesc mode = desc_of(0, 0);
    ASSERT_EQ(dd_get_display_mode(object, &mode), dd_ok);
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.height, 480u);
    EXPECT_EQ(std::memcmp(&mode.pixel_format, &format_32, sizeof format_32), 0);
    // Two entries, one per accepted mode change. The refusal test shows setting the cooperative
    // level alone records none.
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_EQ(covers[0].window, window);
    EXPECT_TRUE(covers[0].exclusive);

    // Releasing the object ends its mode and gives the desktop back.
    dd_release(object);
    object = nullptr;
    ASSERT_EQ(covers.size(), 3u);
    EXPECT_FALSE(covers[2].exclusive);
    EXPECT_EQ(covers[2].window, window);
    ASSERT_EQ(dd_create(&object), dd_ok);
    mode = desc_of(0, 0);
    ASSERT_EQ(dd_get_display_mode(object, &mode), dd_ok);
    EXPECT_EQ(mode.width, 800u); // the desktop's again
    // The size field is checked here too.
    mode.size = 0;
    EXPECT_EQ(dd_get_display_mode(object, &mode), dderr_invalidparams);
}

TEST_F(DDrawMemory, AModeChangeLosesSurfacesAndRestoreGivesThemBackInTheirFormat)
{
    DDSurface* primary = chain(1);
    DDSurface* back = primary->chain[0];
    DDSurface* frame = offscreen(640, 480);
    for (DDSurface* surface : {primary, back, frame})
        EXPECT_EQ(dd_surface_is_lost(surface), dd_ok);
    // Setting a mode, even the one already set, loses every surface: the chain and the off-screen
    // one alike.
    ASSERT_EQ(dd_set_display_mode(object, 640, 480, 32), dd_ok);
    for (DDSurface* surface : {primary, back, frame})
        EXPECT_EQ(dd_surface_is_lost(surface), dderr_surfacelost);
    SurfaceDesc desc = desc_of(0, 0);
    EXPECT_EQ(dd_surface_lock(frame, nullptr, &desc, ddlock_wait), dderr_surfacelost);
    EXPECT_EQ(dd_surface_flip(primary, nullptr, 0), dderr_surfacelost);
    EXPECT_EQ(dd_surface_blt(frame, nullptr, back, nullptr, 0), dderr_surfacelost);

    // Restoring the front also restores its chain, as the back buffer's state shows.
    EXPECT_EQ(dd_surface_restore(primary), dd_ok); // its chain with it
    EXPECT_EQ(dd_surface_is_lost(back), dd_ok);
    EXPECT_EQ(dd_surface_restore(frame), dd_ok);
    EXPECT_EQ(dd_surface_lock(frame, nullptr, &desc, ddlock_wait), dd_ok);
    dd_surface_unlock(frame, nullptr);

    // In another format, or a chain in another size, it cannot come back.
    ASSERT_EQ(dd_set_display_mode(object, 640, 480, 16), dd_ok);
    // The frame was made at 32 bits and cannot return on a 16-bit mode. At 320 x 240 x 32 it can,
    // since an off-screen surface keeps its own size, but the 640 x 480 chain cannot.
    EXPECT_EQ(dd_surface_restore(frame), dderr_wrongmode);
    ASSERT_EQ(dd_set_display_mode(object, 320, 240, 32), dd_ok);
    EXPECT_EQ(dd_surface_restore(frame), dd_ok);
    EXPECT_EQ(dd_surface_restore(primary), dderr_wrongmode);
    dd_surface_release(frame);
    dd_surface_release(primary);
}

TEST_F(DDrawMemory, ADesktopOfAnotherFormatLosesTheSurfacesMadeOnTheOldOne)
{
    DDSurface* frame = offscreen(8, 8);
    DDraw* second = nullptr;
    // A second object on an unchanged desktop leaves earlier surfaces alone.
    ASSERT_EQ(dd_create(&second), dd_ok); // the same desktop: nothing lost
    EXPECT_EQ(dd_surface_is_lost(frame), dd_ok);
    dd_release(second);
    desktop.format = format_565;
    ASSERT_EQ(dd_create(&second), dd_ok);
    EXPECT_EQ(dd_surface_is_lost(frame), dderr_surfacelost);
    // The frame keeps its 32-bit format, which the 5-6-5 desktop no longer matches.
    EXPECT_EQ(dd_surface_restore(frame), dderr_wrongmode);
    dd_release(second);
    dd_surface_release(frame);
}

TEST_F(DDrawMemory, AClipperLivesAsLongAsTheSurfacesHoldingIt)
{
    DDSurface* primary = screen();
    ASSERT_NE(primary->clipper, nullptr);
    DDClipper* clipper = primary->clipper;
    EXPECT_EQ(clipper->window, window);
    // The primary's hold is the clipper's only reference, so clearing it ends the clipper.
    EXPECT_EQ(clipper->refs, 1u);
    EXPECT_EQ(dd_live.clippers, 1);
    ASSERT_EQ(dd_surface_set_clipper(primary, nullptr), dd_ok);
    EXPECT_EQ(dd_live.clippers, 0);
    EXPECT_EQ(dd_surface_release(primary), 0u);
}

TEST_F(DDrawMemory, ADriverCanKeepGoneRecordsToCountSecondReleases)
{
    // With gone records kept, a released surface, clipper or object stays allocated. Its memory is
    // null, and a second release returns 0 and adds one bad release.
    ddraw_driver_flags.keeps_gone_records = true;
    DDSurface* frame = offscreen(8, 8);
    DDClipper* clipper = nullptr;
    ASSERT_EQ(dd_create_clipper(object, 0, &clipper), dd_ok);
    EXPECT_EQ(dd_surface_release(frame), 0u);
    EXPECT_EQ(frame->memory, nullptr);
    EXPECT_EQ(dd_surface_release(frame), 0u);
    EXPECT_EQ(dd_clipper_release(clipper), 0u);
    EXPECT_EQ(dd_clipper_release(clipper), 0u);
    EXPECT_EQ(dd_release(object), 0u);
    EXPECT_EQ(dd_release(object), 0u);
    EXPECT_EQ(dd_live.bad_releases, 3);
    // Three double releases were counted. The count is cleared so TearDown's check passes, and the
    // records are deleted here because nothing else frees them.
    dd_live.bad_releases = 0;
    delete frame;
    delete clipper;
    delete object;
    object = nullptr;
}

TEST_F(DDrawMemory, ADriverCanMakeAChainOfNoBackBuffersWhichNeverFlips)
{
    // With this flag a chain of no back buffers is made, which the rules otherwise refuse with
    // dderr_invalidparams. It still gets memory but has nothing to attach or flip.
    ddraw_driver_flags.makes_empty_chains = true;
    DDSurface* primary = chain(0);
    ASSERT_NE(primary, nullptr);
    EXPECT_NE(primary->memory, nullptr);
    DDSurface* back = nullptr;
    EXPECT_EQ(dd_surface_get_attached(primary, ddscaps_backbuffer, &back), dderr_notfound);
    EXPECT_EQ(dd_surface_flip(primary, nullptr, 0), dderr_notflippable);
    dd_surface_release(primary);
}

TEST_F(DDrawMemory, ACallTheDriverRefusesGivesItsResultAndChangesNothing)
{
    refused_operation = DDOperation::create_surface;
    refusal = dderr_outofmemory;
    SurfaceDesc desc = desc_of(ddsd_caps | ddsd_width | ddsd_height, ddscaps_offscreenplain, 8, 8);
    DDSurface* surface = reinterpret_cast<DDSurface*>(1);
    // The driver's result is passed through, the output is set to null and no surface is counted.
    EXPECT_EQ(dd_create_surface(object, &desc, &surface), dderr_outofmemory);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(dd_live.surfaces, 0);

    refused_operation = DDOperation::set_display_mode;
    refusal = dderr_invalidmode;
    ASSERT_EQ(dd_set_cooperative_level(object, window, exclusive_level), dd_ok);
    EXPECT_EQ(dd_set_display_mode(object, 640, 480, 32), dderr_invalidmode);
    // The refused mode leaves no cover and no mode recorded as set.
    EXPECT_TRUE(covers.empty());
    EXPECT_FALSE(dd_display.mode_set);
    // Back to dd_ok so that later calls, TearDown's included, are not refused.
    refusal = dd_ok;
}

} // namespace
