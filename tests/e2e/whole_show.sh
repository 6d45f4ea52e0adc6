#!/usr/bin/env bash
# The whole show under a virtual X server with no sound card, once on a 24-bit and once on a
# 5-6-5 desktop, each with a module of 13 short orders from testshow whose one held row keeps a
# known faded picture on the screen for 2.4 s: the window shows that frame pixel for pixel in
# the desktop's format, an F1 screenshot then holds it, and the show ends by itself with exit
# code 0 no sooner than the module reaches its last order. Exit code 77 (a skip) when the X
# tools are missing.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
skip=77

show="$build_dir/zelvorant"
title="'zelvorant' by trevosk"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $skip; }
done
command -v xwd >/dev/null || { echo "FAIL: xwd (x11-apps) is not installed"; exit 1; }
for program in zelvorant testshow showframe; do
  [ -x "$build_dir/$program" ] || { echo "FAIL: $build_dir/$program has not been built"; exit 1; }
done

work=$(mktemp -d)
source "$(dirname "$0")/x_server.bash"
trap cleanup EXIT

# 13 orders of 32 rows at one tick of 2.5/255 s a row, but for the held row of 31 ticks at
# 32 BPM: the show reaches order 12 after 12 x 32 - 1 short rows and the held one.
rows=32
module_seconds=$(awk -v r=$rows 'BEGIN { printf "%.2f", (12 * r - 1) * 2.5 / 255 + 31 * 2.5 / 32 }')

# Whether the window shows the frame of `position` now; the checker's last words in $work/check.
window_shows() {
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended before its window showed $1: $(cat "$work/check")"
  xwd -silent -id "$window" -out "$work/window.xwd" 2>/dev/null &&
    (cd "$work" && "$build_dir/showframe" zelvorant.pak xwd window.xwd "$1") >"$work/check" 2>&1
}

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }

# depth, then the held order and row; the order picks the picture and the fade rule (5: the title).
for run in "24 5 10" "16 3 28"; do
  read -r depth order row <<<"$run"
  echo "== a ${depth}-bit desktop, held at order $order row $row"
  rm -f "$work"/zelvorant.pak "$work"/shot*.tga && : >"$work/check"
  "$build_dir/testshow" "$work" 13 $rows 1 --tempo 255 --hold "$order:$row" ||
    fail "testshow could not write the archive"
  start_xvfb "$depth"
  started=$EPOCHREALTIME
  start_show
  poll 150 window_shows "$order:$row" ||
    fail "the window never showed order $order row $row: $(cat "$work/check")"
  echo "ok: the window shows the faded frame of order $order row $row in its ${depth}-bit pixels"
  press F1
  poll 50 eval 'ls "$work"/shot*.tga >/dev/null 2>&1' || fail "F1 saved no screenshot"
  shot=$(ls "$work"/shot*.tga | head -n 1)
  poll 50 eval '[ "$(stat -c %s "$shot")" -eq 921618 ]' || fail "the screenshot has $(stat -c %s "$shot") bytes"
  # The held row, or the next when the hold ended between the look and the key.
  (cd "$work" && "$build_dir/showframe" zelvorant.pak tga "$shot" "$order:$row" "$order:$((row + 1))") \
    >"$work/check" 2>&1 || fail "the screenshot is not the frame on the screen: $(cat "$work/check")"
  echo "ok: F1 saves the frame on the screen: $(grep -B1 'is this frame' "$work/check" | head -n 1 | sed 's/:$//')"
  ended_with 200 0 "the module's end"
  took=$(seconds_since "$started")
  # The music cannot reach order 12 before it has played that long; the slack above is load.
  awk -v t="$took" -v m="$module_seconds" 'BEGIN { exit !(t >= m - 0.2 && t <= m + 15) }' ||
    fail "the show ended after ${took} s, the module reaches its end after ${module_seconds} s"
  echo "ok: the show ended after ${took} s; the module reaches its end after ${module_seconds} s"
done
