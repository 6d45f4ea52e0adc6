// The show's music: the sound library's start-up, the module, its position and the closing fade.
#include "music/music.h"

#include "platform/bass.h"
#include "platform/fatal_error.h"
#include "platform/system.h"
#include "res/resource.h"

bool music_ready = false;
uint32_t music_handle = 0;
uint32_t music_order = 0;
uint32_t music_row = 0;

// music_start has run: from then on a module that stops playing has reached its end.
static bool music_playing = false;

constexpr uint32_t required_version = 0x40000;
constexpr uint32_t output_rate = 44100;
constexpr uint32_t init_flags = 0;
constexpr uint32_t load_mode = 1;  // the library's load arguments, passed as they always were
constexpr uint32_t load_flags = 5;
constexpr int32_t slow_down_step = 800;  // Hz per step: 53 steps from 44100 down to 2500
constexpr int32_t slow_down_floor = 2000;
constexpr uint32_t slow_down_pause_ms = 10;
constexpr int32_t keep_volume = -1;
constexpr int32_t keep_panning = -101;
constexpr int32_t slide_target = 0; // silence
constexpr int32_t slide_option_a = 1;
constexpr int32_t slide_option_b = 1;
constexpr uint32_t slide_test_pause_ms = 50;
// What the order reads once the module has ended: past every order, so a module that never
// reaches the show's last order still ends the show instead of leaving it on its last picture.
constexpr uint32_t ended_order = 0xFFFF;

void music_init()
{
    if (BASS_GetVersion() != required_version)
        fatal_error("wrong BASS version (check bass.dll)\n");
    // The foreground window is asked for again: the first attempt may have changed it.
    if (!BASS_Init(bass_default_device, output_rate, init_flags, get_foreground_window()) &&
        !BASS_Init(bass_no_sound_device, output_rate, init_flags, get_foreground_window()))
        fatal_error("cannot initialize sounddevice, also tried nosound");
    music_ready = true;
}

void music_load(const char* name)
{
    if (!music_ready)
        music_init();
    MemFile file = open_resource(name);
    // The length goes along so the library never reads past the module's bytes.
    music_handle = BASS_MusicLoad(file.data, file.size, load_mode, load_flags);
    if (music_handle == 0)
        fatal_error("file not found: %s", name);
    close_resource(file);
}

void music_start()
{
    BASS_Start();
    BASS_MusicPlay(music_handle);
    music_playing = true;
}

uint32_t music_poll()
{
    uint32_t position = BASS_ChannelGetPosition(music_handle);
    music_row = position >> 16;
    music_order = position & 0xFFFF;
    if (music_playing && BASS_ChannelIsActive(music_handle) == bass_stopped)
        music_order = ended_order;
    return music_order;
}

double music_closing_seconds()
{
    int steps = 0;
    for (int32_t rate = int32_t(output_rate); rate > slow_down_floor; rate -= slow_down_step)
        ++steps;
    return steps * slow_down_pause_ms / 1000.0 + bass_slide_seconds;
}

void music_shutdown()
{
    // Runs whole in every state, even before music_init: the library treats the calls as
    // failed calls without effect then, and reports no slide.
    for (int32_t rate = int32_t(output_rate); rate > slow_down_floor; rate -= slow_down_step) {
        BASS_ChannelSetAttributes(music_handle, rate, keep_volume, keep_panning);
        sleep_ms(slow_down_pause_ms);
    }
    BASS_SlideVolume(slide_target, slide_option_a, slide_option_b);
    while (BASS_IsSliding())
        sleep_ms(slide_test_pause_ms);
    BASS_Free();
    music_ready = false;
    music_playing = false;
}
