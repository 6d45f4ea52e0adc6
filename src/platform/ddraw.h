// DirectDraw as the show uses it: the display object, its cooperative level and modes, a primary
// surface with a flip chain, off-screen surfaces, a clipper, locking, blits and flips, lost
// surfaces. Results are DirectDraw's codes: dd_ok or one of the dderr_ values.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct DDraw;        // the DirectDraw object
struct DDSurface;    // a surface: memory of its own in a pixel format
struct DDClipper;    // binds a primary surface to a window's client area

constexpr int32_t dd_ok = 0;
constexpr int32_t dderr_generic = int32_t(0x80004005);
constexpr int32_t dderr_invalidparams = int32_t(0x80070057);
constexpr int32_t dderr_outofmemory = int32_t(0x8007000E);
constexpr int32_t dderr_invalidmode = int32_t(0x88760078);
constexpr int32_t dderr_invalidobject = int32_t(0x88760082);
constexpr int32_t dderr_invalidpixelformat = int32_t(0x88760091);
constexpr int32_t dderr_noexclusivemode = int32_t(0x887600E1);
constexpr int32_t dderr_notfound = int32_t(0x887600FF);
constexpr int32_t dderr_surfacebusy = int32_t(0x887601AE);
constexpr int32_t dderr_cantlocksurface = int32_t(0x887601B3);
constexpr int32_t dderr_surfacelost = int32_t(0x887601C2);
constexpr int32_t dderr_nodirectdrawhw = int32_t(0x88760235);
constexpr int32_t dderr_primarysurfacealreadyexists = int32_t(0x88760234);
constexpr int32_t dderr_notflippable = int32_t(0x88760246);
constexpr int32_t dderr_notlocked = int32_t(0x88760248);
constexpr int32_t dderr_wrongmode = int32_t(0x8876024B);

// Cooperative levels.
constexpr uint32_t ddscl_fullscreen = 0x1;
constexpr uint32_t ddscl_normal = 0x8;
constexpr uint32_t ddscl_exclusive = 0x10;
constexpr uint32_t ddscl_nowindowchanges = 0x4;

// Which fields of a SurfaceDesc are given.
constexpr uint32_t ddsd_caps = 0x1;
constexpr uint32_t ddsd_height = 0x2;
constexpr uint32_t ddsd_width = 0x4;
constexpr uint32_t ddsd_pitch = 0x8;
constexpr uint32_t ddsd_backbuffercount = 0x20;
constexpr uint32_t ddsd_lpsurface = 0x800;
constexpr uint32_t ddsd_pixelformat = 0x1000;

// Surface capabilities.
constexpr uint32_t ddscaps_backbuffer = 0x4;
constexpr uint32_t ddscaps_complex = 0x8;
constexpr uint32_t ddscaps_flip = 0x10;
constexpr uint32_t ddscaps_frontbuffer = 0x20;
constexpr uint32_t ddscaps_offscreenplain = 0x40;
constexpr uint32_t ddscaps_primarysurface = 0x200;
constexpr uint32_t ddscaps_videomemory = 0x4000;

constexpr uint32_t ddlock_wait = 0x1;
constexpr uint32_t ddblt_wait = 0x1000000;

// The size DirectDraw's surface description has; a description of another size is refused.
constexpr uint32_t surface_desc_size = 108;

struct DDPixelFormat {
    uint32_t rgb_bit_count; // 8, 15 is never reported: 5-5-5 counts as 16
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};

struct SurfaceDesc {
    uint32_t size;   // surface_desc_size
    uint32_t flags;  // ddsd_ values: which fields are given or returned
    uint32_t width;
    uint32_t height;
    int32_t pitch;   // bytes from one row to the next, returned by lock
    uint32_t back_buffer_count;
    void* surface;   // the first byte, returned by lock
    DDPixelFormat pixel_format;
    uint32_t caps;   // ddscaps_ values
};

struct DDRect {
    int32_t left, top, right, bottom;
};

// The object for the default display. dderr_nodirectdrawhw when there is no display.
int32_t dd_create(DDraw** object);

// Full screen: `window` with ddscl_fullscreen + ddscl_exclusive (+ ddscl_nowindowchanges);
// a window: null with ddscl_normal, which also ends an earlier exclusive mode of this object.
int32_t dd_set_cooperative_level(DDraw* object, WindowHandle window, uint32_t flags);

// Sets the full-screen mode (exclusive level only); dderr_invalidmode when the display does not
// offer width x height at `depth` (32, 24, 16 = 5-6-5, 15 = 5-5-5). Surfaces made before are lost.
int32_t dd_set_display_mode(DDraw* object, uint32_t width, uint32_t height, uint32_t depth);

// Fills width, height and pixel_format of `desc` with the current display's.
int32_t dd_get_display_mode(DDraw* object, SurfaceDesc* desc);

// A primary surface (with ddscaps_flip: a chain of back_buffer_count 1 or more back buffers,
// exclusive level only) or an off-screen plain surface of width x height. Without
// ddsd_pixelformat a surface takes the display's format; its memory starts black.
int32_t dd_create_surface(DDraw* object, SurfaceDesc* desc, DDSurface** surface);

int32_t dd_create_clipper(DDraw* object, uint32_t flags, DDClipper** clipper);

// Drops one reference; the object goes at the last one and ends its exclusive mode. Returns the
// references left.
uint32_t dd_release(DDraw* object);

// The back buffer that follows the primary in its flip chain (one more reference to it).
int32_t dd_surface_get_attached(DDSurface* surface, uint32_t caps, DDSurface** attached);

int32_t dd_surface_set_clipper(DDSurface* surface, DDClipper* clipper);

// dderr_surfacelost when the surface's memory was taken away by a change of display mode, else
// dd_ok.
int32_t dd_surface_is_lost(DDSurface* surface);

// Gives a lost surface memory again (contents undefined); dderr_wrongmode when the display
// is no longer in the format the surface was made for.
int32_t dd_surface_restore(DDSurface* surface);

// Locks the whole surface (rect must be null); fills desc's surface, pitch, width, height and
// pixel_format. dderr_surfacelost when lost, dderr_surfacebusy when locked already.
int32_t dd_surface_lock(DDSurface* surface, const DDRect* rect, SurfaceDesc* desc,
                        uint32_t flags);

int32_t dd_surface_unlock(DDSurface* surface, const DDRect* rect);

// Copies source_rect of `source` (null: all of it) onto dest_rect of `dest` (null: all of it),
// scaled to fit. Onto the primary surface the rectangle is in screen coordinates (the display
// mode's in full screen), clipped to the window of its clipper, and the result is shown.
int32_t dd_surface_blt(DDSurface* dest, const DDRect* dest_rect, DDSurface* source,
                       const DDRect* source_rect, uint32_t flags);

// Moves the next back buffer's memory to the front of the primary's chain and shows it.
int32_t dd_surface_flip(DDSurface* surface, DDSurface* target, uint32_t flags);

// Drops one reference; a primary takes its chain with it at its last. Returns those left.
uint32_t dd_surface_release(DDSurface* surface);

// Clips blits onto the primary to the client area of `window`.
int32_t dd_clipper_set_hwnd(DDClipper* clipper, uint32_t flags, WindowHandle window);

uint32_t dd_clipper_release(DDClipper* clipper);
