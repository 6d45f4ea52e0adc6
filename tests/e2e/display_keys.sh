#!/usr/bin/env bash
# The show under a virtual X server, on a 24-bit and on a 5-6-5 desktop, with a small archive
# from testshow: keys sent to its window reach it (F1 saves a screenshot, F2 switches to full
# screen and back, Esc and Alt+F4 end it with exit code 1), and SIGTERM ends it with exit code 1.
# Exit code 77 (a skip) when the X tools are missing.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
skip=77

show="$build_dir/zelvorant"
title="'zelvorant' by trevosk"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $skip; }
done
for program in zelvorant testshow; do
  [ -x "$build_dir/$program" ] || { echo "FAIL: $build_dir/$program has not been built"; exit 1; }
done

work=$(mktemp -d)
source "$(dirname "$0")/x_server.bash"
trap cleanup EXIT
# Twelve orders of 64 rows at 0.12 s a row: minutes longer than the keys need.
"$build_dir/testshow" "$work" || { echo "FAIL: testshow could not write the archive"; exit 1; }

position() { xdotool getwindowgeometry "$window" | sed -n 's/^ *Position: \([0-9-]*,[0-9-]*\).*/\1/p'; }
at() { [ "$(position)" = "$1" ]; }

for depth in 24 16; do
  echo "== a ${depth}-bit desktop"
  start_xvfb "$depth"
  start_show
  poll 50 at 0,0 || fail "the window is at $(position), expected 0,0"
  # Moved by the user: going full screen and back must give it this place again.
  xdotool windowmove --sync "$window" 100 50
  poll 50 at 100,50 || fail "the window did not move: at $(position)"
  press F2
  poll 50 at 0,0 || fail "F2 did not switch to full screen: the window is at $(position)"
  echo "ok: F2 switches to full screen"
  press F2
  poll 50 at 100,50 || fail "F2 did not switch back to the window: it is at $(position)"
  echo "ok: F2 switches back to the window at its place"
  rm -f "$work"/shot*.tga
  press F1
  poll 50 eval 'ls "$work"/shot*.tga >/dev/null 2>&1' || fail "F1 saved no screenshot"
  shot=$(ls "$work"/shot*.tga | head -n 1)
  # The 18-byte header and 640 x 480 pixels of three bytes, once the show has written it all.
  poll 50 eval '[ "$(stat -c %s "$shot")" -eq 921618 ]' || fail "the screenshot has $(stat -c %s "$shot") bytes"
  echo "ok: F1 saves a 640 x 480 screenshot"
  press Escape
  ended_with 50 1 "Esc"
done

start_show
kill -TERM "$show_pid"
ended_with 50 1 "SIGTERM"

# Closing the window as Windows' Alt+F4 does (there is no window manager for a close box).
start_show
press alt+F4
ended_with 50 1 "Alt+F4"
