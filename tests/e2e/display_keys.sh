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
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Twelve orders of 64 rows at 0.12 s a row: minutes longer than the keys need.
"$build_dir/testshow" "$work" || { echo "FAIL: testshow could not write the archive"; exit 1; }

fail() {
  echo "FAIL: $*"
  [ -s "$work/stderr" ] && { echo "-- the show's standard error:"; cat "$work/stderr"; }
  exit 1
}

# Polls `condition` every tenth of a second for up to `tenths`; false when it never held.
poll() {
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

start_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -f "$work/display"
  # The screen is the window's size: without a window manager full screen needs that.
  Xvfb -displayfd 3 -screen 0 "640x480x$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  poll 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

start_show() {
  (cd "$work" && SDL_AUDIODRIVER=dummy exec "$show" windowed) 2>"$work/stderr" &
  show_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    kill -0 "$show_pid" 2>/dev/null || { wait "$show_pid"; fail "the show ended with exit code $? before its window showed"; }
    fail "no window titled $title"
  fi
}

# The exit code of the show once it has ended, within `tenths`; fails when it goes on running.
ended_with() {
  local tenths=$1 expected=$2 what=$3
  poll "$tenths" eval '! kill -0 "$show_pid" 2>/dev/null' || fail "$what: the show is still running"
  wait "$show_pid"
  local code=$?
  show_pid=""
  [ "$code" -eq "$expected" ] || fail "$what: exit code $code, expected $expected"
  echo "ok: $what ends the show with exit code $code"
}

position() { xdotool getwindowgeometry "$window" | sed -n 's/^ *Position: \([0-9-]*,[0-9-]*\).*/\1/p'; }
at() { [ "$(position)" = "$1" ]; }

press() {
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key "$1"
}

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
