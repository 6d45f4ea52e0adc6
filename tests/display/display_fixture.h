// A clean display over the platform doubles for every test, and helpers to read the call record.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine.h"
#include "display/display.h"
#include "display/main_window.h"
#include "display/present.h"
#include "gfx/frame.h"
#include "platform/calls_fake.h"
#include "platform/ddraw_fake.h"
#include "platform/window_fake.h"

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_calls_reset();
        fake_window_reset();
        fake_ddraw_reset();
        // The doubles were reset under the display's feet: forget, do not release.
        main_window = nullptr;
        ddraw_object = nullptr;
        primary_surface = back_buffer = offscreen_surface = nullptr;
        clipper = nullptr;
        present_mode = PresentMode::flip;
        pixel_mode = 0;
        rgb_layout = rgb_layout_none;
        client_rect = saved_window_rect = {0, 0, 0, 0};
        fullscreen_rect = {0, 0, 0, 0};
        std::free(frame_buffer);
        frame_buffer = nullptr;
        frame_width = frame_height = 0;
        frame_pixels = 0;
        presented_frame = nullptr;
        fullscreen = true;
        window_title = "'zelvorant' by trevosk";
    }

    // Opens the 640 x 480 show on a desktop of the given format.
    static bool open(bool full, const FakeDisplay& desktop)
    {
        fullscreen = full;
        fake_display = desktop;
        return display_open(640, 480);
    }

    // The calls from the first one equal to `first` (all of them for an empty text) up to, not
    // including, the first one starting with `stop` after it.
    static std::vector<std::string> calls_between(const std::string& first, const std::string& stop)
    {
        auto begin = first.empty() ? fake_calls.begin()
                                   : std::find(fake_calls.begin(), fake_calls.end(), first);
        auto end = begin == fake_calls.end()
                       ? begin
                       : std::find_if(begin + 1, fake_calls.end(), [&](const std::string& call) {
                             return !stop.empty() && call.rfind(stop, 0) == 0;
                         });
        return std::vector<std::string>(begin, end);
    }

    static int count_calls(const std::string& prefix) { return fake_count_calls(prefix); }

    // Full screen keys and switches go through the window's procedure, as the pump delivers them.
    static void press(uintptr_t key, intptr_t lparam = 1)
    {
        window_proc(main_window, wm_keydown, key, lparam);
    }

    static void expect_nothing_live()
    {
        EXPECT_EQ(fake_live_objects, 0);
        EXPECT_EQ(fake_live_surfaces, 0);
        EXPECT_EQ(fake_live_clippers, 0);
        EXPECT_EQ(fake_bad_releases, 0);
    }
};
