// Test double of DirectDraw: surfaces are plain memory in the format the test gives the display,
// every call goes to the shared call record, and any call can be made to fail.
#include "platform/ddraw.h"
#include "platform/ddraw_fake.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/calls_fake.h"

struct DDraw {
    int32_t refs;
};

struct DDClipper {
    int32_t refs;
};

struct DDSurface {
    int32_t refs;
    const char* kind; // "primary", "back" or "offscreen": how the call record names it
    uint32_t width, height;
    int32_t pitch;
    DDPixelFormat format;
    std::vector<uint8_t> memory; // empty for a windowed primary: that is the screen
    bool lost, locked;
    std::vector<DDSurface*> chain; // a primary's back buffers, next to be shown first
};

FakeDisplay fake_display = fake_desktop_32;
int32_t fake_live_objects = 0;
int32_t fake_live_surfaces = 0;
int32_t fake_live_clippers = 0;
int32_t fake_bad_releases = 0;

// The size of the last full-screen mode set: what a primary and its chain are made at.
static uint32_t mode_width = 640, mode_height = 480;

void fake_ddraw_reset()
{
    fake_display = fake_desktop_32;
    fake_live_objects = fake_live_surfaces = fake_live_clippers = fake_bad_releases = 0;
    mode_width = 640;
    mode_height = 480;
}

void fake_surface_lose(DDSurface* surface) { surface->lost = true; }
uint8_t* fake_surface_memory(DDSurface* surface)
{
    return surface && !surface->memory.empty() ? surface->memory.data() : nullptr;
}
int32_t fake_surface_pitch(DDSurface* surface) { return surface ? surface->pitch : 0; }
uint32_t fake_surface_width(DDSurface* surface) { return surface ? surface->width : 0; }
uint32_t fake_surface_height(DDSurface* surface) { return surface ? surface->height : 0; }

static std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* pattern, ...)
{
    char text[160];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

static std::string rect_text(const DDRect* rect)
{
    if (!rect)
        return "all";
    return format("%d,%d,%d,%d", rect->left, rect->top, rect->right, rect->bottom);
}

static DDSurface* make_surface(const char* kind, uint32_t width, uint32_t height, bool memory)
{
    const uint32_t bytes = (fake_display.bit_count + 7) / 8;
    const int32_t pitch = int32_t(width * bytes) + fake_display.pitch_padding;
    DDSurface* surface = new DDSurface{1, kind, width, height, pitch,
        {fake_display.bit_count, fake_display.red_mask, fake_display.green_mask,
         fake_display.blue_mask}, {}, false, false, {}};
    if (memory)
        surface->memory.assign(size_t(pitch) * height, 0);
    ++fake_live_surfaces;
    return surface;
}

int32_t dd_create(DDraw** object)
{
    *object = nullptr;
    if (fake_call("dd_create"))
        return dderr_nodirectdrawhw;
    *object = new DDraw{1};
    ++fake_live_objects;
    return dd_ok;
}

int32_t dd_set_cooperative_level(DDraw* object, WindowHandle window, uint32_t flags)
{
    if (fake_call(format("set_cooperative_level %s %u", window ? "window" : "none", flags)))
        return dderr_generic;
    return object ? dd_ok : dderr_invalidobject;
}

int32_t dd_set_display_mode(DDraw* object, uint32_t width, uint32_t height, uint32_t depth)
{
    if (fake_call(format("set_display_mode %ux%ux%u", width, height, depth)))
        return dderr_invalidmode;
    if (!object)
        return dderr_invalidobject;
    mode_width = width;
    mode_height = height;
    return dd_ok;
}

int32_t dd_get_display_mode(DDraw* object, SurfaceDesc* desc)
{
    if (fake_call("get_display_mode"))
        return dderr_generic;
    if (!object)
        return dderr_invalidobject;
    desc->flags |= ddsd_width | ddsd_height | ddsd_pixelformat;
    desc->width = mode_width;
    desc->height = mode_height;
    desc->pixel_format = {fake_display.bit_count, fake_display.red_mask,
                          fake_display.green_mask, fake_display.blue_mask};
    return dd_ok;
}

int32_t dd_create_surface(DDraw* object, SurfaceDesc* desc, DDSurface** surface)
{
    std::string call = format("create_surface flags=0x%x caps=0x%x", desc->flags, desc->caps);
    if (desc->flags & ddsd_backbuffercount)
        call += format(" back=%u", desc->back_buffer_count);
    if (desc->flags & (ddsd_width | ddsd_height))
        call += format(" %ux%u", desc->width, desc->height);
    *surface = nullptr;
    if (fake_call(call))
        return dderr_outofmemory;
    if (!object)
        return dderr_invalidobject;
    if (desc->size != surface_desc_size)
        return dderr_invalidparams;
    if (desc->caps & ddscaps_primarysurface) {
        // A flip chain of no back buffers is made, as some drivers did; it has nothing attached.
        const bool chain = (desc->caps & ddscaps_flip) != 0;
        DDSurface* primary = make_surface("primary", mode_width, mode_height, chain);
        for (uint32_t i = 0; chain && i < desc->back_buffer_count; ++i)
            primary->chain.push_back(make_surface("back", mode_width, mode_height, true));
        *surface = primary;
        return dd_ok;
    }
    if (desc->width == 0 || desc->height == 0 || desc->width > 16384 || desc->height > 16384)
        return dderr_invalidparams;
    *surface = make_surface("offscreen", desc->width, desc->height, true);
    return dd_ok;
}

int32_t dd_create_clipper(DDraw* object, uint32_t flags, DDClipper** clipper)
{
    *clipper = nullptr;
    if (fake_call(format("create_clipper %u", flags)))
        return dderr_outofmemory;
    if (!object)
        return dderr_invalidobject;
    *clipper = new DDClipper{1};
    ++fake_live_clippers;
    return dd_ok;
}

uint32_t dd_release(DDraw* object)
{
    fake_call("release object");
    if (!object || object->refs <= 0) {
        ++fake_bad_releases;
        return 0;
    }
    if (--object->refs == 0)
        --fake_live_objects;
    return uint32_t(object->refs);
}

int32_t dd_surface_get_attached(DDSurface* surface, uint32_t caps, DDSurface** attached)
{
    *attached = nullptr;
    if (fake_call(format("get_attached_surface %u", caps)))
        return dderr_notfound;
    if (!surface || surface->chain.empty() || caps != ddscaps_backbuffer)
        return dderr_notfound;
    *attached = surface->chain.front();
    ++(*attached)->refs;
    return dd_ok;
}

int32_t dd_surface_set_clipper(DDSurface* surface, DDClipper* clipper)
{
    if (fake_call("set_clipper"))
        return dderr_generic;
    return surface && clipper ? dd_ok : dderr_invalidobject;
}

int32_t dd_surface_is_lost(DDSurface* surface)
{
    fake_call(std::string("is_lost ") + (surface ? surface->kind : "none"));
    if (!surface)
        return dderr_invalidobject;
    return surface->lost ? dderr_surfacelost : dd_ok;
}

int32_t dd_surface_restore(DDSurface* surface)
{
    if (fake_call(std::string("restore ") + (surface ? surface->kind : "none")))
        return dderr_wrongmode;
    if (!surface)
        return dderr_invalidobject;
    surface->lost = false;
    for (DDSurface* back : surface->chain)
        back->lost = false;
    return dd_ok;
}

int32_t dd_surface_lock(DDSurface* surface, const DDRect* rect, SurfaceDesc* desc, uint32_t)
{
    if (fake_call(std::string("lock ") + (surface ? surface->kind : "none")))
        return dderr_generic;
    if (!surface)
        return dderr_invalidobject;
    if (rect || desc->size != surface_desc_size)
        return dderr_invalidparams;
    if (surface->lost)
        return dderr_surfacelost;
    if (surface->locked)
        return dderr_surfacebusy;
    if (surface->memory.empty())
        return dderr_cantlocksurface;
    surface->locked = true;
    desc->flags = ddsd_width | ddsd_height | ddsd_pitch | ddsd_lpsurface | ddsd_pixelformat;
    desc->width = surface->width;
    desc->height = surface->height;
    desc->pitch = surface->pitch;
    desc->surface = surface->memory.data();
    desc->pixel_format = surface->format;
    return dd_ok;
}

int32_t dd_surface_unlock(DDSurface* surface, const DDRect*)
{
    fake_call(std::string("unlock ") + (surface ? surface->kind : "none"));
    if (!surface)
        return dderr_invalidobject;
    if (!surface->locked)
        return dderr_notlocked;
    surface->locked = false;
    return dd_ok;
}

int32_t dd_surface_blt(DDSurface* dest, const DDRect* dest_rect, DDSurface* source,
                       const DDRect* source_rect, uint32_t flags)
{
    if (fake_call(format("blt %s %s <- %s %s 0x%x", dest ? dest->kind : "none",
                         rect_text(dest_rect).c_str(), source ? source->kind : "none",
                         rect_text(source_rect).c_str(), flags)))
        return dderr_generic;
    if (!dest || !source)
        return dderr_invalidobject;
    if (dest->lost || source->lost)
        return dderr_surfacelost;
    if (dest->locked || source->locked)
        return dderr_surfacebusy;
    return dd_ok;
}

int32_t dd_surface_flip(DDSurface* surface, DDSurface* target, uint32_t flags)
{
    if (fake_call(format("flip %s 0x%x", target ? "target" : "next", flags)))
        return dderr_generic;
    if (!surface)
        return dderr_invalidobject;
    if (surface->chain.empty())
        return dderr_notflippable;
    if (surface->lost)
        return dderr_surfacelost;
    for (DDSurface* back : surface->chain)
        if (back->locked)
            return dderr_surfacebusy;
    // The buffers' memory moves round the chain; the surfaces the caller holds stay put.
    // Walked from the far end so the front gets the first back buffer's picture.
    for (auto back = surface->chain.rbegin(); back != surface->chain.rend(); ++back)
        std::swap(surface->memory, (*back)->memory);
    return dd_ok;
}

static void drop_surface(DDSurface* surface)
{
    if (--surface->refs > 0)
        return;
    --fake_live_surfaces;
    surface->memory.clear();
    for (DDSurface* back : surface->chain)
        drop_surface(back);
    surface->chain.clear();
}

uint32_t dd_surface_release(DDSurface* surface)
{
    fake_call(std::string("release ") + (surface ? surface->kind : "none"));
    if (!surface || surface->refs <= 0) {
        ++fake_bad_releases;
        return 0;
    }
    drop_surface(surface);
    return uint32_t(surface->refs);
}

int32_t dd_clipper_set_hwnd(DDClipper* clipper, uint32_t flags, WindowHandle window)
{
    if (fake_call(format("clipper_set_hwnd %u %s", flags, window ? "window" : "none")))
        return dderr_generic;
    return clipper ? dd_ok : dderr_invalidobject;
}

uint32_t dd_clipper_release(DDClipper* clipper)
{
    fake_call("release clipper");
    if (!clipper || clipper->refs <= 0) {
        ++fake_bad_releases;
        return 0;
    }
    if (--clipper->refs == 0)
        --fake_live_clippers;
    return uint32_t(clipper->refs);
}
