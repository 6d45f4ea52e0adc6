// What a sound output supplies to the sound library (bass.cpp), which keeps every rule the outputs
// share: start-up and its arguments, module handles, attribute ranges, the closing slide's length.
// An output is a table of the few things that differ between worlds: where the module's samples
// go and how the time heard is told. Two are linked into every world: the world's own output,
// started for the default device, and the wall clock, for no sound. The front calls them with
// sound_lock held, except `close`.
#pragma once
#include <cstdint>
#include <mutex>

struct SoundDriver {
    // Opens the output mixing at `rate` Hz. False when it cannot, with the reason in `why` when
    // the user should hear of it.
    bool (*open)(uint32_t rate, const char** why);
    // Closes it. Called without sound_lock: a thread of the output's own may be waiting for it.
    void (*close)();
    // Optional: a module was loaded, and nothing plays until `play`.
    void (*loaded)();
    // Optional: output begins (the first BASS_Start).
    void (*start)();
    // Optional: the module plays from its start; render_restart has just run.
    void (*play)();
    // Optional: renders up to now, before anything reads or changes what is rendered.
    void (*catch_up)();
    // The position heard now, and whether the module is heard playing.
    uint32_t (*position)();
    bool (*playing)();
    // Slides the whole output's volume to `target` (0..1) over `frames` frames heard from now.
    void (*slide)(float target, uint64_t frames);
    // Whether the slide lasts; `overdue` once it has lasted longer than any slide should.
    bool (*sliding)(bool overdue);
};

extern const SoundDriver sound_output;  // the world's own: a sound card, a page, a capture
extern const SoundDriver sound_silence; // no output: the music keeps the wall clock's time

// Held by the front around every call into an output; a thread of an output's own takes it
// while it renders.
extern std::mutex sound_lock;

// The position BASS_ChannelGetPosition reported last, 0 before any: what the show was told.
uint32_t sound_position_read();
