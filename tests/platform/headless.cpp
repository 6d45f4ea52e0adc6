// The real backends run without a screen or a sound card here, whatever the caller's session has.
#include <cstdlib>

namespace {
struct Headless {
    Headless()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
} headless;
} // namespace
