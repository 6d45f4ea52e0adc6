// DirectDraw for the capture: a display of the show's size in 32-bit colour, surfaces in plain
// memory, and every picture shown on the primary (blitted or flipped) handed to the video.
#include "platform/ddraw.h"

#include <new>
#include <utility>
#include <vector>

#include "app/demo.h"
#include "zvcapture/capture.h"

// Holds only a reference count, starting at 1; the display mode lives in mode_width and
// mode_height.
struct DDraw {
    int32_t refs;
};

// Only a reference count: clippers are accepted and checked for null but never clip anything.
struct DDClipper {
    int32_t refs;
};

// Pixels are width x height 4-byte pixels in rows width x 4 bytes apart; a flip-chain primary owns
// its back buffer, which carries its own reference count.
struct DDSurface {
    int32_t refs;
    bool primary;
    uint32_t width, height;
    std::vector<uint8_t> memory; // empty for a window's primary: that is the screen
    bool locked;
    DDSurface* back; // a full-screen primary's back buffer
};

constexpr DDPixelFormat display_format = {32, 0xFF0000, 0xFF00, 0xFF};
// dd_set_display_mode accepts only the show's size, so these never hold any other.
static uint32_t mode_width = show_width;
static uint32_t mode_height = show_height;

static bool same_format(const DDPixelFormat& format)
{
    return format.rgb_bit_count == 32 && format.red_mask == display_format.red_mask &&
           format.green_mask == display_format.green_mask &&
           format.blue_mask == display_format.blue_mask;
}

// Returns null when the structure itself cannot be allocated; with memory, the pixels start
// zeroed, so a 100 x 50 surface gets 20,000 bytes.
static DDSurface* new_surface(bool primary, uint32_t width, uint32_t height, bool with_memory)
{
    DDSurface* surface = new (std::nothrow) DDSurface{1, primary, width, height, {}, false, nullptr};
    if (surface && with_memory)
        surface->memory.assign(size_t(width) * height * 4, 0);
    return surface;
}

// The picture a surface holds reaches the screen; only the show's size makes a video frame.
static int32_t show_picture(const DDSurface* surface)
{
    // Only a surface of exactly the show's size with memory of its own becomes a frame; a window's
    // primary has no memory, so it cannot be a source.
    if (surface->width != uint32_t(show_width) || surface->height != uint32_t(show_height) ||
        surface->memory.empty())
        return dderr_invalidparams;
    capture_present(surface->memory.data(), int32_t(surface->width * 4));
    return dd_ok;
}

int32_t dd_create(DDraw** object)
{
    *object = new DDraw{1};
    return dd_ok;
}

int32_t dd_set_cooperative_level(DDraw* object, WindowHandle, uint32_t)
{
    return object ? dd_ok : dderr_invalidobject;
}

// Any size or depth other than the show's at 32 bits is refused with dderr_invalidmode, and the
// mode stays unchanged.
int32_t dd_set_display_mode(DDraw* object, uint32_t width, uint32_t height, uint32_t depth)
{
    if (!object)
        return dderr_invalidobject;
    if (width != uint32_t(show_width) || height != uint32_t(show_height) || depth != 32)
        return dderr_invalidmode;
    mode_width = width;
    mode_height = height;
    return dd_ok;
}

// Like every call taking a SurfaceDesc, it requires desc->size to equal surface_desc_size; the
// flags are added to those the caller set.
int32_t dd_get_display_mode(DDraw* object, SurfaceDesc* desc)
{
    if (!object || !desc || desc->size != surface_desc_size)
        return dderr_invalidparams;
    desc->width = mode_width;
    desc->height = mode_height;
    desc->pixel_format = display_format;
    desc->flags |= ddsd_width + ddsd_height + ddsd_pixelformat;
    return dd_ok;
}

int32_t dd_create_surface(DDraw* object, SurfaceDesc* desc, DDSurface** surface)
{
    if (!object || !desc || desc->size != surface_desc_size || !surface)
        return dderr_invalidparams;
    if ((desc->flags & ddsd_pixelformat) && !same_format(desc->pixel_format))
        return dderr_invalidpixelformat;
    if (desc->caps & ddscaps_primarysurface) {
        // A flip chain needs at least one back buffer requested, but exactly one is made whatever
        // the count; a primary outside a chain gets no memory and stands for the screen.
        const bool chain = (desc->caps & ddscaps_flip) != 0;
        if (chain && desc->back_buffer_count == 0)
            return dderr_invalidparams;
        DDSurface* primary = new_surface(true, mode_width, mode_height, chain);
        if (!primary)
            return dderr_outofmemory;
        if (chain) {
            primary->back = new_surface(false, mode_width, mode_height, true);
            // The primary is deleted when its back buffer cannot be made, so a failed call leaves
            // nothing allocated.
            if (!primary->back) {
                delete primary;
                return dderr_outofmemory;
            }
        }
        *surface = primary;
        return dd_ok;
    }
    // Off-screen surfaces default to the display mode's size for any side the flags leave out;
    // each side must be from 1 to 16384.
    const uint32_t width = desc->flags & ddsd_width ? desc->width : mode_width;
    const uint32_t height = desc->flags & ddsd_height ? desc->height : mode_height;
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return dderr_invalidparams;
    *surface = new_surface(false, width, height, true);
    return *surface ? dd_ok : dderr_outofmemory;
}

int32_t dd_create_clipper(DDraw* object, uint32_t, DDClipper** clipper)
{
    if (!object || !clipper)
        return dderr_invalidparams;
    *clipper = new DDClipper{1};
    return dd_ok;
}

// Deletes the object when its count reaches zero and returns the references left, never below 0.
uint32_t dd_release(DDraw* object)
{
    if (!object)
        return 0;
    const int32_t left = --object->refs;
    if (left <= 0)
        delete object;
    return left > 0 ? uint32_t(left) : 0;
}

// Each call adds a reference to the one back buffer, which the caller is to release with
// dd_surface_release.
int32_t dd_surface_get_attached(DDSurface* surface, uint32_t, DDSurface** attached)
{
    if (!surface || !surface->back)
        return dderr_notfound;
    ++surface->back->refs;
    *attached = surface->back;
    return dd_ok;
}

int32_t dd_surface_set_clipper(DDSurface* surface, DDClipper* clipper)
{
    return surface && clipper ? dd_ok : dderr_invalidparams;
}

int32_t dd_surface_is_lost(DDSurface* surface)
{
    return surface ? dd_ok : dderr_invalidobject; // nothing takes a capture's memory away
}

int32_t dd_surface_restore(DDSurface* surface)
{
    return surface ? dd_ok : dderr_invalidobject;
}

// Only whole-surface locks (rect null) on surfaces with memory; a second lock before
// dd_surface_unlock fails with dderr_surfacebusy, and blt refuses locked surfaces too.
int32_t dd_surface_lock(DDSurface* surface, const DDRect* rect, SurfaceDesc* desc, uint32_t)
{
    if (!surface || rect || !desc || desc->size != surface_desc_size)
        return dderr_invalidparams;
    if (surface->memory.empty())
        return dderr_cantlocksurface;
    if (surface->locked)
        return dderr_surfacebusy;
    surface->locked = true;
    desc->surface = surface->memory.data();
    desc->pitch = int32_t(surface->width * 4);
    desc->width = surface->width;
    desc->height = surface->height;
    desc->pixel_format = display_format;
    desc->flags |= ddsd_lpsurface + ddsd_pitch + ddsd_width + ddsd_height + ddsd_pixelformat;
    return dd_ok;
}

int32_t dd_surface_unlock(DDSurface* surface, const DDRect*)
{
    if (!surface)
        return dderr_invalidparams;
    if (!surface->locked)
        return dderr_notlocked;
    surface->locked = false;
    return dd_ok;
}

// The destination rectangle is ignored: a blit to the primary presents the source as a video
// frame, and any other blit copies the whole memory between surfaces of equal byte size.
int32_t dd_surface_blt(DDSurface* dest, const DDRect*, DDSurface* source, const DDRect* source_rect,
                       uint32_t)
{
    if (!dest || !source)
        return dderr_invalidparams;
    if (source->locked || dest->locked)
        return dderr_surfacebusy;
    // The show blits its whole frame; a part of one has no place in the video.
    if (source_rect && (source_rect->left != 0 || source_rect->top != 0 ||
                        source_rect->right != int32_t(source->width) ||
                        source_rect->bottom != int32_t(source->height)))
        return dderr_invalidparams;
    if (dest->primary)
        return show_picture(source);
    if (dest->memory.size() != source->memory.size())
        return dderr_invalidparams;
    dest->memory = source->memory;
    return dd_ok;
}

// Swapping the vectors exchanges the two buffers without copying pixels; the back buffer then
// holds the previous front picture, and the new front is presented.
int32_t dd_surface_flip(DDSurface* surface, DDSurface*, uint32_t)
{
    if (!surface || !surface->primary || !surface->back)
        return dderr_notflippable;
    std::swap(surface->memory, surface->back->memory);
    return show_picture(surface);
}

// A primary's last release also drops its reference on the back buffer, which lives on while a
// reference from dd_surface_get_attached is still held.
uint32_t dd_surface_release(DDSurface* surface)
{
    if (!surface)
        return 0;
    const int32_t left = --surface->refs;
    if (left > 0)
        return uint32_t(left);
    if (surface->primary && surface->back && --surface->back->refs <= 0)
        delete surface->back;
    delete surface;
    return 0;
}

int32_t dd_clipper_set_hwnd(DDClipper* clipper, uint32_t, WindowHandle)
{
    return clipper ? dd_ok : dderr_invalidparams;
}

// Counted like dd_release: deleted at zero, with the remaining count returned, never below 0.
uint32_t dd_clipper_release(DDClipper* clipper)
{
    if (!clipper)
        return 0;
    const int32_t left = --clipper->refs;
    if (left <= 0)
        delete clipper;
    return left > 0 ? uint32_t(left) : 0;
}
