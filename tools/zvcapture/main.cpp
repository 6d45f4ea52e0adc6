// zvcapture: records the show into a video file with its music, frame by frame at a fixed rate
// and faster than it plays. Run in the show's folder; see capture_usage for the options.
// The show's own code composes every frame and drives the music; the platform beneath it is
// this tool's: frames go to the encoder and time passes on the frame clock.
#include <cstdio>
#include <string>

#include "app/demo.h"
#include "capture_plan/capture_plan.h"
#include "zvcapture/capture.h"

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    if (!parse_capture_options(argc, argv, options, error)) {
        std::fprintf(stderr, "zvcapture: %s\n%s", error.c_str(), capture_usage);
        return 2;
    }
    if (options.help) {
        std::fputs(capture_usage, stdout);
        return 0;
    }
    capture_watch_quit_requests();
    if (!capture_open(options, error)) {
        std::fprintf(stderr, "zvcapture: %s\n", error.c_str());
        return 1;
    }
    // In a window: the capture's display has the show's size and no modes to switch.
    char command_text[] = "windowed";
    constexpr int32_t show_normal = 1;
    run_demo(command_text, nullptr, show_normal);
}
