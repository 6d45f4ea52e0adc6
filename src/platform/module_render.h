// The module as the sound library plays it: libopenmpt's decoding at a playback rate that
// changes speed and pitch together like a tape's, through the channel's volume and panning and
// the whole output's volume with its slide. Shared by every output of the sound library (a
// sound card, no sound, a capture), so all of them play the same samples. One instance, with no
// locking of its own: its owner serialises the calls.
#pragma once
#include <cstdint>

// The module is rendered in slices this long and its position read at the start of each, so a
// position is never more than a slice off and never past the module's end.
constexpr uint32_t render_slice_frames = 128;

// Loads the module held in the `length` bytes at `data` (any format libopenmpt reads), keeping
// a copy, to be mixed at `mix_rate` Hz with the original rate, full volume and centre panning.
// Replaces the module loaded before; false, with that one kept as it was, when the bytes are no
// module.
bool render_load(const void* data, uint32_t length, uint32_t mix_rate);

// How long the module takes from its start to `order`, in seconds of its original rate; its whole
// length when it has no such order; 0 when there is no module.
double render_order_seconds(uint32_t order);

// Releases the module; nothing plays until the next render_load.
void render_unload();

bool render_has_module();

// Plays the module from order 0, row 0. False when there is none or it cannot be set there.
bool render_restart();

// The channel's attributes as the sound library's callers give them: the playback rate in Hz,
// 100..100000 (the mix rate plays the module as written, half of it an octave lower at half the
// speed; 0 = the mix rate; -1 = unchanged), the volume 0..100 (-1 = unchanged) and the panning
// -100 left..100 right (-101 = unchanged). Whether all three are in range: only then does
// render_set_attributes take them.
bool render_attributes_valid(int32_t rate, int32_t volume, int32_t panning);
void render_set_attributes(int32_t rate, int32_t volume, int32_t panning);

// Slides the whole output's volume from where it is to `target` (0..1) over `frames` frames of
// output; 0 frames sets it at once. The output's volume outlives the module.
void render_slide_volume(float target, uint64_t frames);
// Frames of output until the slide has reached its target; 0 when none lasts.
uint64_t render_slide_frames_left();
// Ends a slide at once at its target.
void render_finish_slide();

// Whether the module plays: render_restart has run and its end has not been rendered.
bool render_playing();

// The position at the start of the slice rendered last, order in bits 0..15 and row in bits
// 16..31; 0 after render_restart, and the last slice's when the module has ended.
uint32_t render_position();

// Where the next render_frames would begin, without rendering: true while the module plays on
// from there, with `next_position` the position there; false, with render_position(), once it
// has ended or when nothing plays. For outputs that render exactly up to a moment and ask for
// the position at it.
bool render_peek(uint32_t* next_position);

// Renders `frames` stereo frames of 32-bit floats, interleaved, into `out`; silence past the
// module's end and when nothing plays. Returns the position at the start of what it rendered.
uint32_t render_frames(float* out, uint32_t frames);
