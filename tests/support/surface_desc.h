// Surface descriptions and off-screen surfaces as the tests of DirectDraw's stand-ins make them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ddraw.h"

// A description of DirectDraw's size with the fields given; everything else zero.
inline SurfaceDesc desc_of(uint32_t flags, uint32_t caps, uint32_t width = 0, uint32_t height = 0)
{
    SurfaceDesc desc{};
    desc.size = surface_desc_size;
    desc.flags = flags;
    desc.caps = caps;
    desc.width = width;
    desc.height = height;
    return desc;
}

// An off-screen plain surface of width x height in the display's format; null, and the test
// failed, when it cannot be made.
inline DDSurface* make_offscreen(DDraw* object, uint32_t width, uint32_t height)
{
    SurfaceDesc desc =
        desc_of(ddsd_caps | ddsd_width | ddsd_height, ddscaps_offscreenplain, width, height);
    DDSurface* surface = nullptr;
    EXPECT_EQ(dd_create_surface(object, &desc, &surface), dd_ok);
    return surface;
}
