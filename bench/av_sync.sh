#!/usr/bin/env bash
# Picture-to-sound sync of the real show, end to end: a PulseAudio of our own (user mode, a null
# sink; ZV_SOUND_SERVER=pipewire: a PipeWire) and an Xvfb, recorded by ONE ffmpeg (screen and the
# sink's monitor on one clock) while avflash flashes its reference clicks, the show plays a
# `testshow --sync` archive (a click at each dark-to-white jump of the title), and avflash
# flashes again. syncoffsets then finds every picture jump and its click: avflash's offsets are
# the recording chain's own, and the show's offsets less that are what a viewer sees. Positive:
# the picture comes after the sound.
# Usage: bash bench/av_sync.sh BUILD_DIR [JUMPS]     (10 jumps of the show)
# The show's environment passes through, e.g. PULSE_LATENCY_MSEC=60 to try another latency;
# AV_SYNC_KEEP=DIR keeps the recording and its decoded parts there.
# AV_SYNC_HOLD_MS=N (20 by default, 0 = off) keeps a silent stream of N ms latency on the sink for
# the whole recording. The sink's monitor receives sound when the sink renders it, its latency
# ahead of when it is heard, and a null sink renders in blocks as long as the lowest latency
# its streams ask for: without the hold the show's own request (e.g. PULSE_LATENCY_MSEC=250)
# would change that lead and the block size in the middle of the recording, and the flashes
# before and after would no longer calibrate it.
set -uo pipefail
build_dir=$(cd "${1:?usage: av_sync.sh BUILD_DIR [JUMPS]}" && pwd)
jumps=${2:-10}
flashes=5
title="'zelvorant' by trevosk"
jump_seconds=1.68 # testshow --sync: 5 rows of 0.12 s, 61 ticks of 9.8 ms, 4 rows of 0.12 s

for tool in pactl Xvfb ffmpeg ffprobe xdotool; do
  command -v "$tool" >/dev/null || { echo "av_sync: $tool is missing (scripts/bootstrap.sh installs it)"; exit 1; }
done
for program in zelvorant testshow avflash syncoffsets; do
  [ -x "$build_dir/$program" ] || { echo "av_sync: $build_dir/$program is not built"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid="" ffmpeg_pid="" show_pid="" flash_pid=""
sink_hold_ms=${AV_SYNC_HOLD_MS:-20}
source "$(dirname "$0")/../tests/e2e/sound_server.bash"
# libpulse lets this variable override every client's own request: only the show gets it.
show_latency=${PULSE_LATENCY_MSEC:-}
unset PULSE_LATENCY_MSEC
stop() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
cleanup() {
  stop "$flash_pid"; stop "$show_pid"; stop "$ffmpeg_pid"; stop "$xvfb_pid"; stop_sound_server
  if [ -n "${AV_SYNC_KEEP:-}" ]; then
    mkdir -p "$AV_SYNC_KEEP" && cp "$work"/*.log "$work"/*.txt "$work"/*.csv "$work"/rec.nut "$AV_SYNC_KEEP" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "av_sync: $*"; for log in "$work"/*.log; do [ -s "$log" ] && { echo "-- $log:"; tail -n 20 "$log"; }; done; exit 1; }
poll() {
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The sound server: private runtime folder and home, so no desktop's server is touched.
mkdir -p "$work/show"
export HOME=$work/home
unset PULSE_SERVER
start_sound_server

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -br 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
poll 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

"$build_dir/testshow" "$work/show" --sync >"$work/testshow.log" 2>&1 || fail "testshow --sync failed"

# Frames shrunk to 80 x 60 gray as they come (a mean brightness is all that is read), stored
# raw; -copyts keeps both inputs on ffmpeg's one wall clock, and the input's microsecond time
# base keeps each grab's own time.
ffmpeg -nostdin -hide_banner -loglevel error -copyts \
  -f x11grab -draw_mouse 0 -framerate 60 -video_size 640x480 -i "$DISPLAY" \
  -f pulse -sample_rate 44100 -channels 1 -fragment_size 1764 -i test_sink.monitor \
  -map 0:v -map 1:a -vf scale=80:60:flags=area,format=gray -c:v rawvideo -fps_mode passthrough \
  -enc_time_base:v -1 -c:a pcm_s16le -f nut "$work/rec.nut" 2>"$work/ffmpeg.log" &
ffmpeg_pid=$!
sleep 1.5
kill -0 "$ffmpeg_pid" 2>/dev/null || fail "ffmpeg stopped recording"

"$build_dir/avflash" "$flashes" >"$work/avflash-before.txt" 2>"$work/avflash.log" ||
  fail "avflash failed before the show"
sleep 0.5

(cd "$work/show" || exit 1; [ -n "$show_latency" ] && export PULSE_LATENCY_MSEC=$show_latency
 exec "$build_dir/zelvorant" windowed) 2>"$work/show.log" &
show_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the show's window did not appear"
# What the server granted the show's stream, beside what the show assumes (its delay estimate).
( sleep 3; pactl list sink-inputs >"$work/sink-inputs.txt" 2>&1 ) &
sleep "$(awk -v n="$jumps" -v s="$jump_seconds" 'BEGIN { print n * s + 0.5 }')"
kill -0 "$show_pid" 2>/dev/null || { wait "$show_pid"; fail "the show ended by itself (exit code $?) before its $jumps jumps were played"; }
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key Escape
poll 100 eval '! kill -0 "$show_pid" 2>/dev/null' || fail "the show did not end on Esc"
wait "$show_pid"
show_pid=""
sleep 0.5

"$build_dir/avflash" "$flashes" >"$work/avflash-after.txt" 2>>"$work/avflash.log" ||
  fail "avflash failed after the show"
sleep 0.5
kill -INT "$ffmpeg_pid"
wait "$ffmpeg_pid"
ffmpeg_pid=""

cd "$work" || exit 1
ffmpeg -nostdin -v error -i rec.nut -map 0:v:0 -c:v copy -f rawvideo frames.gray &&
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 rec.nut >frame_times.csv &&
  ffmpeg -nostdin -v error -i rec.nut -map 0:a:0 -c:a copy -f s16le audio.raw &&
  ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,size -of csv=p=0 rec.nut >audio_packets.csv ||
  fail "cannot decode the recording"
echo "PULSE_LATENCY_MSEC in the show's environment: ${show_latency:-unset, the default}"
echo "sound server: $sound_server; silent stream holding the sink's latency: ${sink_hold_ms} ms (0: none)"
awk -v RS= '!/application.process.binary = "pacat"/' sink-inputs.txt | grep -E "Buffer Latency|Sink Latency" | sed "s/^[[:space:]]*/the show's stream, as the server reports it: /"
grep -h presented avflash-before.txt avflash-after.txt | awk '{ print $5 }' >flash_lateness.txt
sort -n flash_lateness.txt |
  awk '{ v[NR] = $1 } END { if (NR) printf "avflash presented its flashes %.1f ms (median) after the click was heard, %.1f .. %.1f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
"$build_dir/syncoffsets" frames.gray 80 60 frame_times.csv audio.raw audio_packets.csv flash_lateness.txt |
  tee result.txt
