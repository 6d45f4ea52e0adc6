#!/usr/bin/env bash
# Frames per second of the real show, headless: SDL's offscreen video driver has no vsync, so the
# rate is what copying, fading, converting and presenting a frame cost. Runs the show in a window
# on a 32-bit and on a 5-6-5 display for SECONDS each (default 6) with a testshow archive of slow
# rows, and prints the median of the show's once-a-second counts (ZV_FRAME_RATE).
# Usage: bash bench/show_fps.sh BUILD_DIR [SECONDS]
set -uo pipefail
build_dir=$(cd "${1:?usage: show_fps.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Rows of 2.4 s: the show runs long past the measurement and every frame is a faded picture.
"$build_dir/testshow" "$work" 13 64 31 --tempo 32 || exit 1
for depth in 32 16; do
  (cd "$work" && ZV_FRAME_RATE=1 ZV_DISPLAY_DEPTH=$depth SDL_VIDEODRIVER=offscreen \
    SDL_AUDIODRIVER=dummy timeout "$seconds" "$build_dir/zelvorant" windowed) 2>"$work/rates"
  # The first count includes the start-up.
  sed -n 's/^zelvorant: \([0-9.]*\) frames per second$/\1/p' "$work/rates" | tail -n +2 | sort -n |
    awk -v d="$depth" '{ r[NR] = $1 } END {
      if (!NR) { print d " bits: no frame counts"; exit 1 }
      printf "%s bits: median %.0f frames per second (%.0f..%.0f over %d s)\n", d, r[int((NR + 1) / 2)], r[1], r[NR], NR }'
done
