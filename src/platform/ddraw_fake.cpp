// Test double of DirectDraw: the memory surfaces of platform/ddraw_memory.cpp on a display whose
// format the test gives, every call written to the shared call record, and any call made to fail.
#include "platform/ddraw_fake.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/calls_fake.h"
#include "platform/ddraw_memory.h"

FakeDisplay fake_display = fake_desktop_32;
// These name dd_live's counters rather than copies, so dd_forget_all's clearing of dd_live also
// zeroes them.
int32_t& fake_live_objects = dd_live.objects;
int32_t& fake_live_surfaces = dd_live.surfaces;
int32_t& fake_live_clippers = dd_live.clippers;
int32_t& fake_bad_releases = dd_live.bad_releases;

// Gone records stay, so a second release is counted rather than undefined; and the double makes
// a flip chain of no back buffers, so the display's answer to such a driver can be tested.
DDDriverFlags ddraw_driver_flags = {true, true};

void fake_ddraw_reset()
{
    // The test's display goes back to 32 bits; the call record and its failures are cleared
    // separately, by fake_calls_reset.
    fake_display = fake_desktop_32;
    dd_forget_all();
}

// One behind the display's generation makes the surface report lost without any mode change, until
// dd_surface_restore stamps the current generation back.
void fake_surface_lose(DDSurface* surface) { surface->generation = dd_display.generation - 1; }
// Each of these answers null or zero for a null surface instead of reading through it.
uint8_t* fake_surface_memory(DDSurface* surface) { return surface ? surface->memory : nullptr; }
int32_t fake_surface_pitch(DDSurface* surface) { return surface ? surface->pitch : 0; }
uint32_t fake_surface_width(DDSurface* surface) { return surface ? surface->width : 0; }
uint32_t fake_surface_height(DDSurface* surface) { return surface ? surface->height : 0; }

static std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* pattern, ...)
{
    char text[160];
    va_list args;
    va_start(args, pattern);
    // Text longer than 159 characters is cut short by vsnprintf, which still ends it with a
    // terminator.
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

static std::string rect_text(const DDRect* rect)
{
    // Null stands for the whole surface in DirectDraw's calls, written here as "all".
    if (!rect)
        return "all";
    return format("%d,%d,%d,%d", rect->left, rect->top, rect->right, rect->bottom);
}

static const char* kind_text(const DDSurface* surface)
{
    if (!surface)
        return "none";
    switch (surface->kind) {
    case DDSurfaceKind::primary: return "primary";
    case DDSurfaceKind::back: return "back";
    default: return "offscreen";
    }
}

// Each text begins with the operation's name, the word fake_call matches against the failure sets;
// a waiting blit onto the primary's whole area from an off-screen rectangle reads "blt primary all
// <- offscreen 0,0,320,200 0x1000000". Both kinds of release begin with "release".
static std::string call_text(const DDCall& call)
{
    const char* kind = kind_text(call.surface);
    switch (call.operation) {
    case DDOperation::create: return "dd_create";
    case DDOperation::set_cooperative_level:
        return format("set_cooperative_level %s %u", call.window ? "window" : "none", call.flags);
    case DDOperation::set_display_mode:
        return format("set_display_mode %ux%ux%u", call.width, call.height, call.depth);
    case DDOperation::get_display_mode: return "get_display_mode";
    case DDOperation::create_surface: {
        // A null description is written as an empty one, all zeros.
        const SurfaceDesc& desc = call.desc ? *call.desc : SurfaceDesc{};
        std::string text = format("create_surface flags=0x%x caps=0x%x", desc.flags, desc.caps);
        if (desc.flags & ddsd_backbuffercount)
            text += format(" back=%u", desc.back_buffer_count);
        // The size is added when either flag is set, so an off-screen request reads e.g.
        // "create_surface flags=0x1007 caps=0x40 320x200".
        if (desc.flags & (ddsd_width | ddsd_height))
            text += format(" %ux%u", desc.width, desc.height);
        return text;
    }
    case DDOperation::create_clipper: return format("create_clipper %u", call.flags);
    case DDOperation::release: return "release object";
    case DDOperation::get_attached: return format("get_attached_surface %u", call.flags);
    case DDOperation::set_clipper: return "set_clipper";
    case DDOperation::is_lost: return std::string("is_lost ") + kind;
    case DDOperation::restore: return std::string("restore ") + kind;
    case DDOperation::lock: return std::string("lock ") + kind;
    case DDOperation::unlock: return std::string("unlock ") + kind;
    case DDOperation::blt:
        return format("blt %s %s <- %s %s 0x%x", kind, rect_text(call.rect).c_str(),
                      kind_text(call.other), rect_text(call.source_rect).c_str(), call.flags);
    case DDOperation::flip:
        // Only whether a target was given is written, not which one.
        return format("flip %s 0x%x", call.other ? "target" : "next", call.flags);
    case DDOperation::surface_release: return std::string("release ") + kind;
    case DDOperation::clipper_set_hwnd:
        return format("clipper_set_hwnd %u %s", call.flags, call.window ? "window" : "none");
    case DDOperation::clipper_release: return "release clipper";
    }
    return "?";
}

// What a call made to fail gives; releases, is_lost and unlock are recorded but never fail.
static int32_t failure_of(DDOperation operation)
{
    switch (operation) {
    case DDOperation::create: return dderr_nodirectdrawhw;
    case DDOperation::set_display_mode: return dderr_invalidmode;
    case DDOperation::create_surface:
    case DDOperation::create_clipper: return dderr_outofmemory;
    case DDOperation::get_attached: return dderr_notfound;
    case DDOperation::restore: return dderr_wrongmode;
    case DDOperation::release:
    case DDOperation::is_lost:
    case DDOperation::unlock:
    case DDOperation::surface_release:
    case DDOperation::clipper_release: return dd_ok;
    // The cooperative level, the display mode query, both clipper bindings, lock, blit and flip
    // fail with the generic error.
    default: return dderr_generic;
    }
}

int32_t ddraw_driver_call(const DDCall& call)
{
    // The text is recorded before anything else; a call scripted to fail returns its operation's
    // error, and dd_ok lets ddraw_memory.cpp go on with its own checks.
    return fake_call(call_text(call)) ? failure_of(call.operation) : dd_ok;
}

bool ddraw_driver_open() { return true; }

DDDesktop ddraw_driver_desktop()
{
    // The desktop is always 640x480 in the test's format; dd_create reads it into the display, so
    // the pitch padding widens the rows of every surface made after.
    return {{fake_display.bit_count, fake_display.red_mask, fake_display.green_mask,
             fake_display.blue_mask},
            640, 480, fake_display.pitch_padding};
}

// Any mode is set, in whatever format the test gave the display.
bool ddraw_driver_mode(uint32_t, uint32_t, uint32_t, DDPixelFormat* format)
{
    *format = ddraw_driver_desktop().format;
    // The sizes and depth are not checked here; dd_set_display_mode has already refused a zero
    // side or one past dd_largest_side.
    return true;
}

void ddraw_driver_cover(WindowHandle, bool) {}

void ddraw_driver_gone(DDSurface*) {}

int32_t ddraw_driver_show(WindowHandle, DDSurface*, const DDRect&, const DDRect&)
{
    // Nothing is drawn anywhere, so blits and flips onto the primary succeed; a test reads the
    // pictures through fake_surface_memory.
    return dd_ok;
}
