// DirectDraw's rules over surfaces in plain memory, for every world: reference counts, the one
// primary and its flip chain, exclusive mode and display modes that take surfaces' memory away,
// lock and unlock, blits that scale, flips that rotate the chain's memory. What reaches a screen
// and which modes exist is the driver's (platform/ddraw_memory.h).
#include "platform/ddraw_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

// dd_display is the one display all objects share: the desktop read by dd_create, the current
// format, a set mode and its size, the exclusive owner and window, the primary, and a generation
// each surface stamps at birth. dd_live counts what is made and not yet gone.
DDDisplay dd_display = {};
DDLive dd_live = {};

// 24 bits are blue, green, red in memory; 5-5-5 reports itself as 16 bits.
static const struct {
    uint32_t depth;
    DDPixelFormat format;
} depth_formats[] = {
    {32, {32, 0xFF0000, 0x00FF00, 0x0000FF}}, {24, {24, 0xFF0000, 0x00FF00, 0x0000FF}},
    {16, {16, 0xF800, 0x07E0, 0x001F}},       {15, {16, 0x7C00, 0x03E0, 0x001F}},
    {8, {8, 0, 0, 0}},
};

// Returns a pointer into the static table, which stays valid; an unlisted depth such as 12 gives
// null.
const DDPixelFormat* dd_format_of_depth(uint32_t depth)
{
    for (const auto& entry : depth_formats)
        if (entry.depth == depth)
            return &entry.format;
    return nullptr;
}

static bool same_format(const DDPixelFormat& a, const DDPixelFormat& b)
{
    // All four fields count, so 5-6-5 and 5-5-5 differ though both report 16 bits.
    return a.rgb_bit_count == b.rgb_bit_count && a.red_mask == b.red_mask &&
           a.green_mask == b.green_mask && a.blue_mask == b.blue_mask;
}

void dd_forget_all()
{
    // Records made before are neither freed nor counted; with known false, the next dd_create
    // reads the desktop again.
    dd_display = {};
    dd_live = {};
}

static int32_t screen_width()
{
    // Without a set mode the screen is the desktop's size.
    return int32_t(dd_display.mode_set ? dd_display.mode_width : dd_display.desktop.width);
}

static int32_t screen_height()
{
    return int32_t(dd_display.mode_set ? dd_display.mode_height : dd_display.desktop.height);
}

static void end_exclusive_mode()
{
    // Only a set mode changes the display: its format goes back to the desktop's and the
    // generation moves on, so every surface made before reports itself lost. The owner and window
    // are cleared in either case.
    if (dd_display.mode_set) {
        dd_display.mode_set = false;
        dd_display.current = dd_display.desktop.format;
        ++dd_display.generation;
        ddraw_driver_cover(dd_display.exclusive_window, false);
    }
    dd_display.exclusive_owner = nullptr;
    dd_display.exclusive_window = nullptr;
}

int32_t dd_create(DDraw** object)
{
    *object = nullptr;
    // The driver sees the call before any check, so a scripted failure leaves *object null and
    // nothing counted.
    if (const int32_t refused = ddraw_driver_call({DDOperation::create}))
        return refused;
    if (!ddraw_driver_open())
        return dderr_nodirectdrawhw;
    // The desktop is read afresh while no exclusive mode stands on it; one that changed its
    // format took the memory of every surface with it.
    if (!dd_display.known || !dd_display.mode_set) {
        const DDDesktop desktop = ddraw_driver_desktop();
        // The generation moves only on a changed format: a 32-bit desktop become 16-bit loses
        // every surface, the same format loses none.
        if (dd_display.known && !same_format(dd_display.current, desktop.format))
            ++dd_display.generation;
        dd_display.desktop = desktop;
        dd_display.current = desktop.format;
        dd_display.known = true;
    }
    *object = new (std::nothrow) DDraw{1};
    if (!*object)
        return dderr_outofmemory;
    ++dd_live.objects;
    return dd_ok;
}

int32_t dd_set_cooperative_level(DDraw* object, WindowHandle window, uint32_t flags)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::set_cooperative_level, .window = window, .flags = flags}))
        return refused;
    if (!object)
        return dderr_invalidobject;
    // Exclusive is tested first, so flags holding both it and ddscl_normal take this branch.
    if (flags & ddscl_exclusive) {
        if (!(flags & ddscl_fullscreen) || !window)
            return dderr_invalidparams;
        // Taking exclusive mode from another object ends that one's mode, losing its surfaces if
        // it had set a display mode; the same object asking again only updates the window.
        if (dd_display.exclusive_owner && dd_display.exclusive_owner != object)
            end_exclusive_mode();
        dd_display.exclusive_owner = object;
        dd_display.exclusive_window = window;
        return dd_ok;
    }
    if (!(flags & ddscl_normal))
        return dderr_invalidparams;
    // Normal level ends only this object's own exclusive mode; another owner's stays.
    if (dd_display.exclusive_owner == object)
        end_exclusive_mode();
    return dd_ok;
}

int32_t dd_set_display_mode(DDraw* object, uint32_t width, uint32_t height, uint32_t depth)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::set_display_mode, .width = width, .height = height,
             .depth = depth}))
        return refused;
    if (!object)
        return dderr_invalidobject;
    // Only the exclusive owner sets modes: an object still at normal level gets
    // dderr_noexclusivemode.
    if (dd_display.exclusive_owner != object)
        return dderr_noexclusivemode;
    DDPixelFormat format = {};
    // The sides are bounded here; which width, height and depth exist, and their format, is the
    // driver's answer.
    if (width == 0 || height == 0 || width > dd_largest_side || height > dd_largest_side ||
        !ddraw_driver_mode(width, height, depth, &format))
        return dderr_invalidmode;
    dd_display.current = format;
    dd_display.mode_set = true;
    dd_display.mode_width = width;
    dd_display.mode_height = height;
    // Moving the generation loses every surface, the primary included, even when the new format
    // equals the old; the caller must restore or remake them.
    ++dd_display.generation;
    ddraw_driver_cover(dd_display.exclusive_window, true);
    return dd_ok;
}

int32_t dd_get_display_mode(DDraw* object, SurfaceDesc* desc)
{
    if (const int32_t refused = ddraw_driver_call({DDOperation::get_display_mode}))
        return refused;
    if (!object)
        return dderr_invalidobject;
    if (!desc || desc->size != surface_desc_size)
        return dderr_invalidparams;
    // The flags are added to, so bits the caller set stay.
    desc->flags |= ddsd_width | ddsd_height | ddsd_pixelformat;
    desc->width = uint32_t(screen_width());
    desc->height = uint32_t(screen_height());
    desc->pixel_format = dd_display.current;
    return dd_ok;
}

static DDSurface* make_surface(DDSurfaceKind kind, uint32_t width, uint32_t height,
                               const DDPixelFormat& format, bool with_memory)
{
    // Bytes a pixel round up: 8 bits give 1, 16 give 2, 24 give 3, 32 give 4.
    const uint32_t bytes = (format.rgb_bit_count + 7) / 8;
    // Rows start on 4-byte boundaries, as display memory's did; 24 bits can leave a gap.
    const int32_t pitch = int32_t((width * bytes + 3) & ~3u) + dd_display.desktop.row_padding;
    uint8_t* memory = nullptr;
    if (with_memory) {
        // calloc's zeros are black in every listed format; a screen primary gets no memory and
        // keeps a null pointer.
        memory = static_cast<uint8_t*>(std::calloc(size_t(pitch) * height, 1));
        if (!memory)
            return nullptr;
    }
    DDSurface* surface = new (std::nothrow) DDSurface{1, kind, width, height, pitch, format,
        bytes, memory, dd_display.generation, false, 0, {}, nullptr, nullptr};
    if (!surface) {
        std::free(memory);
        return nullptr;
    }
    ++dd_live.surfaces;
    return surface;
}

static uint32_t drop_clipper(DDClipper* clipper)
{
    // At zero the clipper is uncounted; its record is deleted unless the driver keeps gone
    // records, where refs stays 0 for already_gone to see.
    if (--clipper->refs > 0)
        return clipper->refs;
    --dd_live.clippers;
    if (!ddraw_driver_flags.keeps_gone_records)
        delete clipper;
    return 0;
}

static uint32_t drop_surface(DDSurface* surface)
{
    if (--surface->refs > 0)
        return surface->refs;
    // Each chain buffer loses the reference the front held; one also held by a caller through
    // dd_surface_get_attached lives on until that caller releases it.
    for (uint32_t i = 0; i < surface->chain_length; ++i)
        drop_surface(surface->chain[i]);
    surface->chain_length = 0;
    if (surface->clipper)
        drop_clipper(surface->clipper);
    surface->clipper = nullptr;
    ddraw_driver_gone(surface);
    surface->driver_data = nullptr;
    // Clearing the slot lets a new primary be made.
    if (dd_display.primary == surface)
        dd_display.primary = nullptr;
    std::free(surface->memory);
    surface->memory = nullptr;
    --dd_live.surfaces;
    if (!ddraw_driver_flags.keeps_gone_records)
        delete surface;
    return 0;
}

// A surface given its own format must be one a display has, or the display's own.
static bool format_known(const DDPixelFormat& format)
{
    for (const auto& entry : depth_formats)
        if (same_format(entry.format, format))
            return true;
    return same_format(format, dd_display.current);
}

static int32_t create_primary(DDraw* object, const SurfaceDesc& desc, DDSurface** surface)
{
    // One primary at a time, screen or chain.
    if (dd_display.primary)
        return dderr_primarysurfacealreadyexists;
    if (!(desc.caps & ddscaps_flip)) {
        // The screen itself: no memory of its own, drawn on by blits.
        *surface = make_surface(DDSurfaceKind::primary, uint32_t(screen_width()),
                                uint32_t(screen_height()), dd_display.current, false);
    } else {
        const uint32_t count = desc.back_buffer_count;
        // The count must be given and at most dd_longest_chain; zero is allowed only for a driver
        // that makes empty chains, and such a chain is then refused by flips as not flippable.
        if (!(desc.flags & ddsd_backbuffercount) || count > dd_longest_chain ||
            (count == 0 && !ddraw_driver_flags.makes_empty_chains))
            return dderr_invalidparams;
        // A chain needs this object's exclusive mode with a display mode set, and takes the mode's
        // size.
        if (dd_display.exclusive_owner != object || !dd_display.mode_set)
            return dderr_noexclusivemode;
        const uint32_t width = dd_display.mode_width, height = dd_display.mode_height;
        DDSurface* front =
            make_surface(DDSurfaceKind::primary, width, height, dd_display.current, true);
        for (uint32_t i = 0; front && i < count; ++i) {
            DDSurface* back =
                make_surface(DDSurfaceKind::back, width, height, dd_display.current, true);
            // Dropping the front also drops every back buffer already in its chain, so a failure
            // partway leaves nothing counted.
            if (!back) {
                drop_surface(front);
                front = nullptr;
                break;
            }
            // Each back buffer's one reference belongs to the front.
            front->chain[front->chain_length++] = back;
        }
        *surface = front;
    }
    if (!*surface)
        return dderr_outofmemory;
    dd_display.primary = *surface;
    return dd_ok;
}

int32_t dd_create_surface(DDraw* object, SurfaceDesc* desc, DDSurface** surface)
{
    *surface = nullptr;
    // Every failure from here on leaves *surface null.
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::create_surface, .desc = desc}))
        return refused;
    if (!object)
        return dderr_invalidobject;
    // The description's size must be DirectDraw's and ddsd_caps must be set; a primary then
    // ignores any width, height and format given.
    if (!desc || desc->size != surface_desc_size || !(desc->flags & ddsd_caps))
        return dderr_invalidparams;
    if (desc->caps & ddscaps_primarysurface)
        return create_primary(object, *desc, surface);

    // An off-screen surface needs both sides, each from 1 to dd_largest_side.
    if ((desc->flags & (ddsd_width | ddsd_height)) != (ddsd_width | ddsd_height) ||
        desc->width == 0 || desc->height == 0 || desc->width > dd_largest_side ||
        desc->height > dd_largest_side)
        return dderr_invalidparams;
    DDPixelFormat format = dd_display.current;
    if (desc->flags & ddsd_pixelformat) {
        // E.g. a 16-bit format whose masks are neither 5-6-5, 5-5-5 nor the display's own is
        // refused.
        if (!format_known(desc->pixel_format))
            return dderr_invalidpixelformat;
        format = desc->pixel_format;
    }
    *surface = make_surface(DDSurfaceKind::offscreen, desc->width, desc->height, format, true);
    return *surface ? dd_ok : dderr_outofmemory;
}

int32_t dd_create_clipper(DDraw* object, uint32_t flags, DDClipper** clipper)
{
    *clipper = nullptr;
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::create_clipper, .flags = flags}))
        return refused;
    if (!object)
        return dderr_invalidobject;
    *clipper = new (std::nothrow) DDClipper{1, nullptr};
    // A new clipper has one reference and no window until dd_clipper_set_hwnd.
    if (!*clipper)
        return dderr_outofmemory;
    ++dd_live.clippers;
    return dd_ok;
}

// A release of nothing, or of what has gone already, is counted and changes nothing.
template <typename Record> static bool already_gone(const Record* record)
{
    // A null pointer, or a kept record with no references left, counts as a bad release; the
    // caller then returns 0 and changes nothing.
    if (record && record->refs > 0)
        return false;
    ++dd_live.bad_releases;
    return true;
}

uint32_t dd_release(DDraw* object)
{
    // The result is ignored, so a release is never refused.
    ddraw_driver_call({DDOperation::release});
    if (already_gone(object))
        return 0;
    if (--object->refs > 0)
        return object->refs;
    // Releasing the object ends its exclusive mode, and the desktop comes back.
    if (dd_display.exclusive_owner == object)
        end_exclusive_mode();
    --dd_live.objects;
    if (!ddraw_driver_flags.keeps_gone_records)
        delete object;
    return 0;
}

int32_t dd_surface_get_attached(DDSurface* surface, uint32_t caps, DDSurface** attached)
{
    *attached = nullptr;
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::get_attached, .surface = surface, .flags = caps}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    // Only ddscaps_backbuffer finds anything, the chain's first buffer; a screen primary or an
    // empty chain gives dderr_notfound.
    if (caps != ddscaps_backbuffer || surface->chain_length == 0)
        return dderr_notfound;
    *attached = surface->chain[0];
    // The caller owns this reference and must release it apart from the front.
    ++(*attached)->refs;
    return dd_ok;
}

int32_t dd_surface_set_clipper(DDSurface* surface, DDClipper* clipper)
{
    if (const int32_t refused = ddraw_driver_call({DDOperation::set_clipper, surface}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    // The new clipper is held before the old is dropped, so setting the clipper a surface already
    // has cannot delete it at its last reference; null detaches.
    if (clipper)
        ++clipper->refs;
    if (surface->clipper)
        drop_clipper(surface->clipper);
    surface->clipper = clipper;
    return dd_ok;
}

static bool lost(const DDSurface* surface)
{
    // E.g. a surface made at generation 3 is lost once a mode change moves the display to 4, until
    // restored.
    return surface->generation != dd_display.generation;
}

int32_t dd_surface_is_lost(DDSurface* surface)
{
    if (const int32_t refused = ddraw_driver_call({DDOperation::is_lost, surface}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    return lost(surface) ? dderr_surfacelost : dd_ok;
}

int32_t dd_surface_restore(DDSurface* surface)
{
    if (const int32_t refused = ddraw_driver_call({DDOperation::restore, surface}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    // A surface only comes back in the format it was made with; after a mode change to another
    // depth it must be made anew.
    if (!same_format(surface->format, dd_display.current))
        return dderr_wrongmode;
    // A chain's front must also match a still-set mode's size; a screen primary, with no memory,
    // needs only the format.
    if (surface->kind == DDSurfaceKind::primary && surface->memory &&
        (!dd_display.mode_set || surface->width != dd_display.mode_width ||
         surface->height != dd_display.mode_height))
        return dderr_wrongmode;
    // The memory is kept as it was; the front's chain buffers are restored with it.
    surface->generation = dd_display.generation;
    for (uint32_t i = 0; i < surface->chain_length; ++i)
        surface->chain[i]->generation = dd_display.generation;
    return dd_ok;
}

int32_t dd_surface_lock(DDSurface* surface, const DDRect* rect, SurfaceDesc* desc, uint32_t flags)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::lock, .surface = surface, .rect = rect, .flags = flags}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    // Only whole-surface locks: any rectangle is refused.
    if (rect || !desc || desc->size != surface_desc_size)
        return dderr_invalidparams;
    // Checks run lost, then memoryless, then busy: a lost screen primary reports lost rather than
    // unlockable.
    if (lost(surface))
        return dderr_surfacelost;
    if (!surface->memory)
        return dderr_cantlocksurface;
    if (surface->locked)
        return dderr_surfacebusy;
    surface->locked = true;
    // The flags are replaced, not added to.
    desc->flags = ddsd_width | ddsd_height | ddsd_pitch | ddsd_lpsurface | ddsd_pixelformat;
    desc->width = surface->width;
    desc->height = surface->height;
    desc->pitch = surface->pitch;
    desc->surface = surface->memory;
    desc->pixel_format = surface->format;
    return dd_ok;
}

int32_t dd_surface_unlock(DDSurface* surface, const DDRect* rect)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::unlock, .surface = surface, .rect = rect}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    if (!surface->locked)
        return dderr_notlocked;
    surface->locked = false;
    return dd_ok;
}

// Whole rectangles inside the surface only: DirectDraw refuses the rest too.
static bool rect_inside(const DDRect& rect, uint32_t width, uint32_t height)
{
    // Left and top are tested non-negative and below right and bottom first, so right and bottom
    // are positive when turned unsigned; an empty or inverted rectangle fails.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           uint32_t(rect.right) <= width && uint32_t(rect.bottom) <= height;
}

// Nearest-pixel scaling between two memory surfaces of one format.
static void copy_scaled(DDSurface* dest, const DDRect& to, const DDSurface* source,
                        const DDRect& from)
{
    const uint32_t bytes = dest->bytes;
    const int32_t to_width = to.right - to.left, to_height = to.bottom - to.top;
    const int32_t from_width = from.right - from.left, from_height = from.bottom - from.top;
    for (int32_t y = 0; y < to_height; ++y) {
        // The source row is the nearest one below, in 64-bit arithmetic: 240 rows onto 480 give
        // rows 0, 0, 1, 1, and so on up to 239 for y = 479.
        const int32_t from_y = from.top + int32_t(int64_t(y) * from_height / to_height);
        uint8_t* out = dest->memory + size_t(to.top + y) * size_t(dest->pitch) +
                       size_t(to.left) * bytes;
        const uint8_t* in = source->memory + size_t(from_y) * size_t(source->pitch);
        // Rows may still repeat or be skipped when the heights differ.
        if (to_width == from_width) { // the frame's own size: one block per row
            std::memcpy(out, in + size_t(from.left) * bytes, size_t(to_width) * bytes);
            continue;
        }
        for (int32_t x = 0; x < to_width; ++x) {
            // The same nearest rule runs across the row, one pixel of `bytes` at a time.
            const int32_t from_x = from.left + int32_t(int64_t(x) * from_width / to_width);
            std::memcpy(out + size_t(x) * bytes, in + size_t(from_x) * bytes, bytes);
        }
    }
}

int32_t dd_surface_blt(DDSurface* dest, const DDRect* dest_rect, DDSurface* source,
                       const DDRect* source_rect, uint32_t flags)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::blt, .surface = dest, .other = source, .rect = dest_rect,
             .source_rect = source_rect, .flags = flags}))
        return refused;
    // Checks run in order: missing objects, lost surfaces, locks, then the source's memory and
    // rectangle.
    if (!dest || !source)
        return dderr_invalidobject;
    if (lost(dest) || lost(source))
        return dderr_surfacelost;
    if (dest->locked || source->locked)
        return dderr_surfacebusy;
    const DDRect from = source_rect ? *source_rect
                                    : DDRect{0, 0, int32_t(source->width), int32_t(source->height)};
    // A screen primary, having no memory, cannot be a source.
    if (!source->memory || !rect_inside(from, source->width, source->height))
        return dderr_invalidparams;

    if (dest->kind == DDSurfaceKind::primary && !dest->memory) { // the screen itself
        // A clipper decides the window even when it has none, in which case nothing is drawn;
        // without a clipper the exclusive window is used.
        WindowHandle window = dest->clipper ? dest->clipper->window : dd_display.exclusive_window;
        if (!window)
            return dd_ok; // the desktop beyond the show's windows is not ours to draw on
        const WindowPoint origin = window_client_to_screen(window, {0, 0});
        const WindowRect client = window_get_client_rect(window);
        // The default target is the window's whole client area in screen coordinates: a 640x480
        // client at 100,50 gives 100,50,740,530.
        const DDRect to = dest_rect ? *dest_rect
                                    : DDRect{origin.x, origin.y, origin.x + client.right,
                                             origin.y + client.bottom};
        // Only emptiness is checked; scaling, format and position are left to the driver.
        if (to.left >= to.right || to.top >= to.bottom)
            return dderr_invalidparams;
        return ddraw_driver_show(window, source, from, to);
    }

    const DDRect to = dest_rect ? *dest_rect
                                : DDRect{0, 0, int32_t(dest->width), int32_t(dest->height)};
    if (!rect_inside(to, dest->width, dest->height))
        return dderr_invalidparams;
    // copy_scaled moves bytes unconverted, so the two formats must match exactly.
    if (!same_format(dest->format, source->format))
        return dderr_invalidpixelformat;
    copy_scaled(dest, to, source, from);
    // A chain's front blitted to while a mode is set is shown at once, only the changed rectangle.
    if (dest == dd_display.primary && dd_display.mode_set)
        return ddraw_driver_show(dd_display.exclusive_window, dest, to, to);
    return dd_ok;
}

int32_t dd_surface_flip(DDSurface* surface, DDSurface* target, uint32_t flags)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::flip, .surface = surface, .other = target, .flags = flags}))
        return refused;
    if (!surface)
        return dderr_invalidobject;
    // A screen primary or an empty chain is not flippable.
    if (surface->kind != DDSurfaceKind::primary || surface->chain_length == 0)
        return dderr_notflippable;
    if (lost(surface))
        return dderr_surfacelost;
    if (surface->locked)
        return dderr_surfacebusy;
    // Any locked buffer refuses the flip, since its memory would move under the lock.
    for (uint32_t i = 0; i < surface->chain_length; ++i)
        if (surface->chain[i]->locked)
            return dderr_surfacebusy;
    // The buffers' memory moves round the chain, walked from its far end so that the front gets
    // the first back buffer's picture; the surfaces the caller holds stay where they are.
    for (uint32_t i = surface->chain_length; i-- > 0;) {
        // E.g. a front F and backs B1, B2 holding m0, m1, m2: swapping with B2 and then B1 leaves
        // F with m1, B1 with m2 and B2 with m0.
        uint8_t* memory = surface->memory;
        surface->memory = surface->chain[i]->memory;
        surface->chain[i]->memory = memory;
    }
    const DDRect whole = {0, 0, int32_t(surface->width), int32_t(surface->height)};
    // `target` is only recorded: the flip always goes to the next buffer, and the whole front is
    // shown.
    return ddraw_driver_show(dd_display.exclusive_window, surface, whole, whole);
}

uint32_t dd_surface_release(DDSurface* surface)
{
    // The result is ignored, so a release always goes ahead.
    ddraw_driver_call({DDOperation::surface_release, surface});
    if (already_gone(surface))
        return 0;
    return drop_surface(surface);
}

int32_t dd_clipper_set_hwnd(DDClipper* clipper, uint32_t flags, WindowHandle window)
{
    if (const int32_t refused = ddraw_driver_call(
            {.operation = DDOperation::clipper_set_hwnd, .window = window, .flags = flags}))
        return refused;
    if (!clipper)
        return dderr_invalidobject;
    // The flags are only recorded; a null window leaves blits onto the screen primary with nothing
    // to draw on.
    clipper->window = window;
    return dd_ok;
}

uint32_t dd_clipper_release(DDClipper* clipper)
{
    // As with every release, the driver's answer is ignored.
    ddraw_driver_call({DDOperation::clipper_release});
    if (already_gone(clipper))
        return 0;
    return drop_clipper(clipper);
}
