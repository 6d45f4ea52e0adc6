// The sound library the show plays its module through, under the original library's names.
// Only the main thread calls it; the music plays on by itself and is asked for its position.
// Until BASS_Init has succeeded (and again after BASS_Free) every call but BASS_GetVersion
// fails without effect: it returns 0, and BASS_ChannelGetPosition returns bass_no_position.
#pragma once
#include <cstdint>

constexpr uint32_t bass_version = 0x40000;           // the interface version implemented
constexpr int32_t bass_default_device = -1;          // the machine's default sound output
constexpr int32_t bass_no_sound_device = -2;         // no output; the music keeps wall-clock time
constexpr uint32_t bass_no_position = 0xFFFFFFFF;    // the position of an unknown module
constexpr uint32_t bass_stopped = 0;                 // BASS_ChannelIsActive: not playing
constexpr uint32_t bass_playing = 1;                 // BASS_ChannelIsActive: playing
constexpr double bass_slide_seconds = 1.0;           // how long BASS_SlideVolume takes, heard

// The interface version, bass_version. Safe at any time.
uint32_t BASS_GetVersion();

// Starts the library on `device` (bass_default_device or bass_no_sound_device) mixing at
// `rate` Hz; `flags` and `window` are accepted and unused. Nonzero when started; 0 when the
// device cannot start, and when the library runs already.
int32_t BASS_Init(int32_t device, uint32_t rate, uint32_t flags, void* window);

// Loads the module held in the `length` bytes at `data` (any format libopenmpt reads), taking
// a copy: the bytes may be freed on return. `mode` and `flags` are accepted and unused. One
// module at a time: loading another frees the first. The module's handle, never 0; 0 when
// `data` is null or the bytes are no module.
uint32_t BASS_MusicLoad(const void* data, uint32_t length, uint32_t mode, uint32_t flags);

// Starts output. Nonzero on success.
int32_t BASS_Start();

// Plays the module `handle` from its start, with the attributes it has. Nonzero on success.
int32_t BASS_MusicPlay(uint32_t handle);

// The position being heard: order in bits 0..15, row in bits 16..31. 0 before playing; after
// the module's end, its last position. bass_no_position for a handle not loaded.
uint32_t BASS_ChannelGetPosition(uint32_t handle);

// bass_playing while the module `handle` plays; bass_stopped before it plays, after its end
// and for a handle not loaded.
uint32_t BASS_ChannelIsActive(uint32_t handle);

// Sets the module's playback rate like a tape's, speed and pitch together (100..100000 Hz;
// 0 = the original, BASS_Init's rate; -1 = unchanged), its volume (0..100; -1 = unchanged) and its
// panning (-100 left..100 right; -101 = unchanged). Nonzero on success; 0 (and nothing
// changed) for a handle not loaded or a value out of range.
int32_t BASS_ChannelSetAttributes(uint32_t handle, int32_t rate, int32_t volume, int32_t panning);

// Slides the whole output's volume to `volume` (0..100 percent) over bass_slide_seconds;
// `option_a` and `option_b` are accepted and unused. Nonzero when the slide has begun.
int32_t BASS_SlideVolume(int32_t volume, int32_t option_a, int32_t option_b);

// Nonzero while a volume slide lasts; every slide ends within two seconds.
int32_t BASS_IsSliding();

// Stops output and releases the module and the device. Nonzero on success.
int32_t BASS_Free();

// The window that has the user's attention, handed to BASS_Init; null when there is none.
// Safe at any time.
void* get_foreground_window();
