// What the DirectDraw double is scripted with and what it keeps. Its calls go to the shared
// call record (platform/calls_fake.h), where a test also names the calls that fail.
#pragma once
#include <cstdint>

#include "platform/ddraw.h"

// The desktop that dd_create finds and the format every display mode then has; set by the test.
struct FakeDisplay {
    uint32_t bit_count;
    uint32_t red_mask, green_mask, blue_mask;
    int32_t pitch_padding; // bytes each surface row has beyond its pixels
};
extern FakeDisplay fake_display;

extern int32_t& fake_live_objects;   // made and not yet gone
extern int32_t& fake_live_surfaces;  // a primary's chain counts each buffer
extern int32_t& fake_live_clippers;
extern int32_t& fake_bad_releases;   // releases of something already gone

// The desktops the tests name.
constexpr FakeDisplay fake_desktop_32 = {32, 0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr FakeDisplay fake_desktop_24 = {24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr FakeDisplay fake_desktop_565 = {16, 0xF800, 0x07E0, 0x001F, 0};
constexpr FakeDisplay fake_desktop_555 = {16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr FakeDisplay fake_desktop_8 = {8, 0, 0, 0, 0};

// Makes the surface report itself lost until restored.
void fake_surface_lose(DDSurface* surface);

// The surface's memory, its pitch and its size, whatever its lock state (null for none).
uint8_t* fake_surface_memory(DDSurface* surface);
int32_t fake_surface_pitch(DDSurface* surface);
uint32_t fake_surface_width(DDSurface* surface);
uint32_t fake_surface_height(DDSurface* surface);

// A 32-bit display and nothing live; objects made before stay valid but uncounted.
void fake_ddraw_reset();
