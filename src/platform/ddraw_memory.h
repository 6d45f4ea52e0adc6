// DirectDraw's surface rules over plain memory, kept once for every world that stands in for the
// display (the desktop's SDL, the test double, the capture): the records the rules keep, and the
// few operations each world's driver supplies where it differs. Only the drivers include this.
#pragma once
#include <cstdint>

#include "platform/ddraw.h"

enum class DDSurfaceKind : uint8_t { primary, back, offscreen };

struct DDDriverData; // what a driver keeps with a surface, such as its copy on a screen

constexpr uint32_t dd_longest_chain = 3;  // back buffers a flip chain may have
constexpr uint32_t dd_largest_side = 16384; // pixels a surface or a mode may have a side

struct DDSurface {
    uint32_t refs;
    DDSurfaceKind kind;
    uint32_t width, height;
    int32_t pitch;
    DDPixelFormat format;
    uint32_t bytes;      // per pixel
    uint8_t* memory;     // null for a windowed primary, which is the screen itself, and once gone
    uint32_t generation; // the display's generation it was made or restored in; older is lost
    bool locked;
    uint32_t chain_length;
    DDSurface* chain[dd_longest_chain]; // a primary's back buffers, the next to be shown first
    DDClipper* clipper;
    DDDriverData* driver_data; // null until the driver makes it; ddraw_driver_gone frees it
};

struct DDClipper {
    uint32_t refs;
    WindowHandle window;
};

struct DDraw {
    uint32_t refs;
};

// What a world's display offers while no exclusive mode stands on it.
struct DDDesktop {
    DDPixelFormat format;
    uint32_t width, height;
    int32_t row_padding; // bytes each surface row has beyond its pixels and their alignment
};

// The one screen all objects share.
struct DDDisplay {
    bool known; // the desktop has been read
    DDDesktop desktop;
    DDPixelFormat current;
    bool mode_set; // an exclusive full-screen mode is in force
    uint32_t mode_width, mode_height;
    DDraw* exclusive_owner;
    WindowHandle exclusive_window;
    uint32_t generation; // counts the changes of format and mode: they take surfaces' memory away
    DDSurface* primary;
};
extern DDDisplay dd_display;

// What is made and not yet gone (a primary's chain counts each buffer), and releases of
// something already gone, which only a driver that keeps gone records can see.
struct DDLive {
    int32_t objects, surfaces, clippers, bad_releases;
};
extern DDLive dd_live;

// The formats a display mode of each depth has; null for a depth no mode has.
const DDPixelFormat* dd_format_of_depth(uint32_t depth);

// Forgets every object, the display and the counts without releasing anything: records made
// before stay valid but are no longer known.
void dd_forget_all();

// ---- What each world's driver defines.

// Ways a driver bends the rules, as drivers of the real thing did.
struct DDDriverFlags {
    bool keeps_gone_records; // a gone object's record stays, so a second release is seen
    bool makes_empty_chains; // a flip chain of no back buffers is made; it has nothing attached
};
extern DDDriverFlags ddraw_driver_flags;

enum class DDOperation : uint8_t {
    create, set_cooperative_level, set_display_mode, get_display_mode, create_surface,
    create_clipper, release, get_attached, set_clipper, is_lost, restore, lock, unlock, blt,
    flip, surface_release, clipper_set_hwnd, clipper_release,
};

// One call as it arrives, before the rules look at it; the fields its operation has are set.
struct DDCall {
    DDOperation operation;
    const DDSurface* surface = nullptr; // called on; a blit's destination
    const DDSurface* other = nullptr;   // a blit's source, a flip's target
    const DDRect* rect = nullptr;       // a blit's destination rectangle, a lock's
    const DDRect* source_rect = nullptr;
    const SurfaceDesc* desc = nullptr;
    WindowHandle window = nullptr;
    uint32_t flags = 0; // the level, caps, lock, blit, flip or clipper flags
    uint32_t width = 0, height = 0, depth = 0;
};

// Sees every call first: dd_ok lets the rules go on, anything else is the call's result
// (ignored for releases, which cannot fail).
int32_t ddraw_driver_call(const DDCall& call);

// The display can be reached; false makes dd_create give dderr_nodirectdrawhw.
bool ddraw_driver_open();

// The desktop, read at dd_create while no exclusive mode stands.
DDDesktop ddraw_driver_desktop();

// Whether the world offers width x height at `depth` in full screen, and the format it then has.
bool ddraw_driver_mode(uint32_t width, uint32_t height, uint32_t depth, DDPixelFormat* format);

// An exclusive mode began on `window` (`exclusive` true) or ended, giving the desktop back.
void ddraw_driver_cover(WindowHandle window, bool exclusive);

// The surface goes: what the driver keeps with it goes too.
void ddraw_driver_gone(DDSurface* surface);

// `area` of `surface` reaches the screen at `screen` (screen coordinates, the mode's in full
// screen) in `window`; a blit's or a flip's result.
int32_t ddraw_driver_show(WindowHandle window, DDSurface* surface, const DDRect& area,
                          const DDRect& screen);
