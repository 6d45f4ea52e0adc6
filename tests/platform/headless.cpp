// The real backends run without a screen or a sound card here, whatever the caller's session has.
#include <cstdlib>

namespace {
struct Headless {
    Headless()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The tests read back what was presented, which only the software renderer keeps
        // defined after a present; a GL renderer may swap in a buffer of anything.
        setenv("SDL_RENDER_DRIVER", "software", 1);
    }
} headless;
} // namespace
