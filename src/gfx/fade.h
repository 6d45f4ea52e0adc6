// The per-frame fade in one pass: a picture copied into the frame through a fade table row.
#pragma once
#include "gfx/frame.h"

// Writes the first frame_pixels pixels of `src` to `dst` with their colour bytes mapped through
// fade table row `level` (kept within 0..255) and the fourth byte kept: byte for byte what a
// copy followed by apply_fade gives. `dst` and `src` must not overlap. Uses simd_level's kernel.
void copy_faded(Pixel* dst, const Pixel* src, int32_t level);
