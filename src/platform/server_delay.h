// What the sound server itself says of the show's playback: how long a frame handed to it waits
// before it is heard (the stream's buffer and the sink's latency). A model of the output can only
// guess at that, from what was asked for; the server knows what it granted, for every sink and
// setting. It is asked in the background, as it answers when it can.
#pragma once
#include <cstdint>

// Starts asking for this process's playback stream, for an output at `rate` Hz; after a new
// output has opened, forgets what the old one was told and asks afresh.
void server_delay_watch(uint32_t rate);
// Stops asking.
void server_delay_stop();
// The figure in frames, the middle one of the last few answers; 0 while none is known.
uint64_t server_delay_frames();
