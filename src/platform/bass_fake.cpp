// Test double of the sound library: positions and failures come from the test, calls are
// recorded, and nothing plays.
#include "platform/bass.h"
#include "platform/bass_fake.h"

#include <cstring>

uint32_t fake_bass_version = bass_version;
bool fake_bass_default_fails = false;
bool fake_bass_no_sound_fails = false;
bool fake_bass_load_fails = false;
uint32_t fake_bass_position = 0;
uint32_t fake_bass_active = bass_playing;
int fake_bass_slide_tests = 0;
void* fake_bass_window = nullptr;

BassCallRecord fake_bass_calls[fake_bass_call_capacity];
int fake_bass_call_count = 0;
uint32_t fake_bass_loaded_length = 0;
uint8_t fake_bass_loaded_head[16];
bool fake_bass_started = false;

// The double's own state, as the real library keeps it.
static uint32_t loaded_handle = 0;
// Starts at 1 and only grows, so handle 0 is never issued and a handle from an earlier load, or
// from before BASS_Free, never matches loaded_handle again.
static uint32_t next_handle = 1;
// Set only by a successful BASS_MusicPlay and cleared by each load and by BASS_Free; until then
// BASS_ChannelIsActive reports bass_stopped whatever fake_bass_active says.
static bool playing = false;
static int slide_tests_left = 0;

// Calls past the capacity are counted but not stored, so a test can tell from fake_bass_call_count
// that the record overflowed.
static void record(BassCall call, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0)
{
    if (fake_bass_call_count < fake_bass_call_capacity)
        fake_bass_calls[fake_bass_call_count] = BassCallRecord{call, {a, b, c, d}};
    ++fake_bass_call_count;
}

// Also restores the double's own state, so handles number from 1 again after each reset.
void fake_bass_reset()
{
    fake_bass_version = bass_version;
    fake_bass_default_fails = false;
    fake_bass_no_sound_fails = false;
    fake_bass_load_fails = false;
    fake_bass_position = 0;
    fake_bass_active = bass_playing;
    fake_bass_slide_tests = 0;
    fake_bass_window = nullptr;
    std::memset(fake_bass_calls, 0, sizeof fake_bass_calls);
    fake_bass_call_count = 0;
    fake_bass_loaded_length = 0;
    std::memset(fake_bass_loaded_head, 0, sizeof fake_bass_loaded_head);
    fake_bass_started = false;
    loaded_handle = 0;
    next_handle = 1;
    playing = false;
    slide_tests_left = 0;
}

int fake_bass_count(BassCall call)
{
    int count = 0;
    // Bounded by the capacity as well, since the count goes on past it; calls beyond the stored
    // ones are not counted.
    for (int i = 0; i < fake_bass_call_count && i < fake_bass_call_capacity; ++i)
        count += fake_bass_calls[i].call == call;
    return count;
}

uint32_t BASS_GetVersion()
{
    record(BassCall::get_version);
    return fake_bass_version;
}

int32_t BASS_Init(int32_t device, uint32_t rate, uint32_t flags, void* window)
{
    // Recorded before any check, so refused calls appear in the record too.
    record(BassCall::init, device, rate, flags, int64_t(reinterpret_cast<intptr_t>(window)));
    if (fake_bass_started)
        return 0;
    if ((device == bass_default_device && fake_bass_default_fails) ||
        (device == bass_no_sound_device && fake_bass_no_sound_fails) ||
        (device != bass_default_device && device != bass_no_sound_device))
        return 0;
    fake_bass_started = true;
    return 1;
}

uint32_t BASS_MusicLoad(const void* data, uint32_t length, uint32_t mode, uint32_t flags)
{
    record(BassCall::music_load, length, mode, flags);
    // A refused load leaves the previous module, its handle and the loaded length and head
    // untouched.
    if (!fake_bass_started || !data || fake_bass_load_fails)
        return 0;
    fake_bass_loaded_length = length;
    // Zeroed first so a short module leaves zeros behind its bytes: a length of 5 copies 5 bytes
    // and leaves 11 zeros.
    std::memset(fake_bass_loaded_head, 0, sizeof fake_bass_loaded_head);
    std::memcpy(fake_bass_loaded_head, data, length < 16 ? length : 16);
    loaded_handle = next_handle++;
    playing = false;
    return loaded_handle;
}

int32_t BASS_Start()
{
    record(BassCall::start);
    return fake_bass_started;
}

int32_t BASS_MusicPlay(uint32_t handle)
{
    record(BassCall::music_play, handle);
    if (!fake_bass_started || handle == 0 || handle != loaded_handle)
        return 0;
    playing = true;
    return 1;
}

uint32_t BASS_ChannelGetPosition(uint32_t handle)
{
    record(BassCall::get_position, handle);
    if (!fake_bass_started || handle == 0 || handle != loaded_handle)
        return bass_no_position;
    // The scripted position is reported for a loaded module whether or not it plays.
    return fake_bass_position;
}

uint32_t BASS_ChannelIsActive(uint32_t handle)
{
    record(BassCall::is_active, handle);
    if (!fake_bass_started || handle == 0 || handle != loaded_handle || !playing)
        return bass_stopped;
    return fake_bass_active;
}

int32_t BASS_ChannelSetAttributes(uint32_t handle, int32_t rate, int32_t volume, int32_t panning)
{
    record(BassCall::set_attributes, handle, rate, volume, panning);
    // Succeeds for the loaded handle; the values are only recorded.
    return fake_bass_started && handle != 0 && handle == loaded_handle;
}

int32_t BASS_SlideVolume(int32_t volume, int32_t option_a, int32_t option_b)
{
    record(BassCall::slide_volume, volume, option_a, option_b);
    if (!fake_bass_started)
        return 0;
    // Each slide restarts the countdown: with fake_bass_slide_tests at 3, the next three
    // BASS_IsSliding calls return 1 and the fourth returns 0.
    slide_tests_left = fake_bass_slide_tests;
    return 1;
}

int32_t BASS_IsSliding()
{
    record(BassCall::is_sliding);
    if (!fake_bass_started || slide_tests_left <= 0)
        return 0;
    --slide_tests_left;
    return 1;
}

int32_t BASS_Free()
{
    record(BassCall::free);
    if (!fake_bass_started)
        return 0;
    // next_handle is kept, so a module loaded after a new BASS_Init gets a fresh handle; the
    // loaded length and head stay for the test to inspect.
    fake_bass_started = false;
    loaded_handle = 0;
    playing = false;
    slide_tests_left = 0;
    return 1;
}

void* get_foreground_window()
{
    record(BassCall::foreground_window);
    return fake_bass_window;
}
