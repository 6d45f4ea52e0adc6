// The moment a frame has reached the screen, for a world that must act on it.
#pragma once

// A presented frame is on the screen. In a browser the page takes control here until the frame
// is composited; on a desktop nothing is to be done. Called after every present.
void frame_shown();
