// What the test double of the sound library is told to do and what it recorded.
#pragma once
#include <cstdint>

enum class BassCall : uint8_t {
    get_version,
    init,
    music_load,
    start,
    music_play,
    get_position,
    is_active,
    set_attributes,
    slide_volume,
    is_sliding,
    free,
    foreground_window,
};

// One call: which, and its arguments in order (BASS_Init's window as a number; the module's
// bytes are left out, see fake_bass_loaded_head).
struct BassCallRecord {
    BassCall call;
    int64_t arguments[4];
};

constexpr int fake_bass_call_capacity = 512;

// The script, read at each call; fake_bass_reset restores these defaults.
extern uint32_t fake_bass_version;        // what BASS_GetVersion reports; bass_version
extern bool fake_bass_default_fails;      // BASS_Init on the default device fails; false
extern bool fake_bass_no_sound_fails;     // BASS_Init on the no-sound device fails; false
extern bool fake_bass_load_fails;         // BASS_MusicLoad refuses every module; false
extern uint32_t fake_bass_position;       // what BASS_ChannelGetPosition reports once loaded; 0
extern uint32_t fake_bass_active;         // what BASS_ChannelIsActive reports once playing;
                                          // bass_playing (bass_stopped: the module has ended)
extern int fake_bass_slide_tests;         // BASS_IsSliding is nonzero this many times after a
                                          // slide begins; 0
extern void* fake_bass_window;            // what get_foreground_window returns; null

// The record.
extern BassCallRecord fake_bass_calls[fake_bass_call_capacity]; // in order; the first ones
extern int fake_bass_call_count;          // calls made, also those past the capacity
extern uint32_t fake_bass_loaded_length;  // the length the last BASS_MusicLoad was given
extern uint8_t fake_bass_loaded_head[16]; // and its first bytes (fewer when shorter)
extern bool fake_bass_started;            // between a successful BASS_Init and BASS_Free

// Forgets the record and restores the script's defaults.
void fake_bass_reset();

// How many recorded calls were `call`.
int fake_bass_count(BassCall call);
