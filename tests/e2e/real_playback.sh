#!/usr/bin/env bash
# The show's own music through a real sound server: a PulseAudio of the test's own (or with
# ZV_SOUND_SERVER=pipewire a PipeWire) plays to a null sink whose monitor is recorded, and the
# recording's gaps of silence are counted against the same module rendered straight to a file (the
# music's own rests) and against libopenmpt's own player through the same server. The whole show
# runs once with sound and once without; it must play without clearly more dropouts than that
# player, end by itself with exit code 0 about when it ends without sound, keep one window from
# start to end and say nothing on its error stream. The strict figures are printed for the record;
# the assertions leave room for a busy machine. Then the whole show twice more: once with the
# server killed at 15 s and started again at 20 s, once with its stream moved to a second sink at
# 15 s. With ZV_STRESS=1 it also plays 30 s of each with both cores kept busy (stress-ng).
# Last, the show without any sound server says so in one line and plays on.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
here=$(dirname "$0")

show="$build_dir/zelvorant"
title="'zelvorant' by trevosk"
server_tools=pulseaudio
[ "${ZV_SOUND_SERVER:-}" = pipewire ] && server_tools="pipewire wireplumber pipewire-pulse dbus-daemon"
for tool in Xvfb xdotool $server_tools pactl parecord openmpt123 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/bootstrap.sh installs it)"; exit 1; }
done
for file in zelvorant soundgaps zelvorant.pak data/mooi.xm; do
  [ -e "$build_dir/$file" ] || { echo "FAIL: $build_dir/$file has not been built"; exit 1; }
done

work=$(mktemp -d)
source "$here/x_server.bash"
source "$here/sound_server.bash"
trap 'stop_sound_server; cleanup' EXIT

start_sound_server
start_xvfb 24
mkdir -p "$work/show"
ln -s "$build_dir/zelvorant.pak" "$work/show/zelvorant.pak"
cp "$build_dir/data/mooi.xm" "$work/mooi.xm"
openmpt123 --render --float --samplerate 44100 --force "$work/mooi.xm" >/dev/null 2>&1 ||
  fail "openmpt123 could not render the module"
reference="$work/mooi.xm.wav"
echo "the module's own rests: $("$build_dir/soundgaps" "$reference")"

# Starts the show in a window; `sound` picks SDL's default output or none at all.
launch_show() {
  if [ "$1" = sound ]; then
    (cd "$work/show" && exec "$show" windowed) 2>"$work/stderr" &
  else
    (cd "$work/show" && SDL_AUDIODRIVER=dummy exec "$show" windowed) 2>"$work/stderr" &
  fi
  show_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1)
  [ -n "$window" ] || fail "no window titled $title"
}

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }
extra_gaps() { "$build_dir/soundgaps" "$1" --reference "$reference" | awk '{ print $4 }'; }

# The whole show through the server.
start_recording "$work/show.wav"
started=$EPOCHREALTIME
launch_show sound
sleep 2
windows=$(xdotool search --name "$title" 2>/dev/null | tr '\n' ' ')
[ "$windows" = "$window " ] || fail "the show's window $window was replaced: now $windows"
echo "ok: one window from the start ($window)"
ended_with 1800 0 "the module's end, with sound"
with_sound=$(seconds_since "$started")
stop_recording
[ -s "$work/stderr" ] && fail "the show wrote to its error stream"
echo "ok: nothing on the error stream"
show_gaps=$("$build_dir/soundgaps" "$work/show.wav" --reference "$reference" --list)
echo "$show_gaps" | grep extra
echo "figure: the show through $sound_server, $with_sound s: $(echo "$show_gaps" | tail -n 1)"
# The music was heard: the recording holds the module's rests, and sound from start to end.
echo "$show_gaps" | grep -qv extra || fail "the recording has none of the music's rests"
awk -v s="$(echo "$show_gaps" | tail -n 1 | awk '{ print $9 }')" -v t="$with_sound" \
  'BEGIN { exit !(s > t - 10) }' || fail "the recording holds sound for less than the show's $with_sound s"

# libopenmpt's own player, through the same server, for as long.
start_recording "$work/player.wav"
started=$EPOCHREALTIME
openmpt123 --driver pulseaudio --batch --end-time "$with_sound" "$work/mooi.xm" >/dev/null 2>&1 ||
  fail "openmpt123 could not play through the server"
stop_recording
echo "figure: openmpt123 through $sound_server: $("$build_dir/soundgaps" "$work/player.wav" --reference "$reference")"

# The same show without sound keeps the wall clock's time. Its music takes the same time to
# the hundredth of a second on a busy machine as on a quiet one, but the process's start-up (up
# to 0.2 s more) and its end (up to 0.5 s more, after its last instruction) take what the machine
# leaves them, both measured with both cores busy; a busy moment only ever lengthens a run, so
# of two runs the shorter is the show's own length.
without_sound=""
for run in 1 2; do
  started=$EPOCHREALTIME
  launch_show none
  ended_with 1800 0 "the module's end, without sound"
  length=$(seconds_since "$started")
  echo "figure: without sound, run $run: $length s"
  without_sound=$(awk -v a="$length" -v b="${without_sound:-$length}" 'BEGIN { print (a < b ? a : b) }')
done
echo "figure: the show lasts $with_sound s with sound, $without_sound s without"

show_extra=$(extra_gaps "$work/show.wav")
player_extra=$(extra_gaps "$work/player.wav")
# Three dropouts more than the player: clearly worse, and more than a busy machine explains.
[ "$show_extra" -le $((player_extra + 3)) ] ||
  fail "the show has $show_extra dropouts that the music does not have, openmpt123 $player_extra"
echo "ok: $show_extra dropouts in the show, $player_extra in openmpt123"
# The music is heard one output delay after it starts, a tenth of a second or two; the rest is
# a busy machine's doing.
awk -v a="$with_sound" -v b="$without_sound" 'BEGIN { d = a - b; exit !(d < 1.5 && d > -0.5) }' ||
  fail "with sound the show lasts $with_sound s, without $without_sound s"
echo "ok: the show ends when it should with sound too"

# Waits until $2 seconds have passed since $1.
sleep_until() {
  sleep "$(awk -v a="$1" -v s="$2" -v b="$EPOCHREALTIME" \
    'BEGIN { d = a + s - b; print (d > 0 ? d : 0) }')"
}
# The seconds of sound in soundgaps' report $1 (made with --reference).
sound_seconds() { echo "$1" | awk '{ print $9 }'; }
# The first sound of recording $1, started at $2, in seconds since $3.
first_sound_since() {
  "$build_dir/soundgaps" "$1" | awk -v r="$2" -v t="$3" '{ printf "%.2f", r + $(NF - 1) - t }'
}

# The sound server dies at 15 s and is back at 20 s (a crash, a switch of server): the show plays
# on in time, says so in two lines, and is heard again soon after the server is back, to its end.
started=$EPOCHREALTIME
launch_show sound
sleep_until "$started" 15
stop_sound_server
sleep_until "$started" 20
start_sound_server
back=$EPOCHREALTIME
recording_from=$EPOCHREALTIME
start_recording "$work/after_loss.wav"
ended_with 1800 0 "the module's end, the server gone for 5 s"
with_loss=$(seconds_since "$started")
stop_recording
heard_again=$(first_sound_since "$work/after_loss.wav" "$recording_from" "$back")
loss_gaps=$("$build_dir/soundgaps" "$work/after_loss.wav" --reference "$reference")
echo "figure: the server gone from 15 to 20 s: the show lasts $with_loss s," \
  "heard again $heard_again s after the server is back: $loss_gaps"
[ "$(sed -n 1p "$work/stderr")" = "sound output lost: the music goes on silently" ] &&
  [ "$(sed -n 2p "$work/stderr")" = "sound output back" ] && [ "$(wc -l <"$work/stderr")" -eq 2 ] ||
  fail "the show did not say in one line each that its output was lost and back"
awk -v h="$heard_again" -v s="$(sound_seconds "$loss_gaps")" -v t="$with_loss" \
  'BEGIN { exit !(h <= 1.5 && s > t - 20 - 3) }' ||
  fail "heard again $heard_again s after the server was back, for $(sound_seconds "$loss_gaps") s"
# As above: a busy machine's dropouts are allowed for as they are for the player.
[ "$(echo "$loss_gaps" | awk '{ print $4 }')" -le $((player_extra + 3)) ] ||
  fail "after the server was back the music had gaps of its own: $loss_gaps"
awk -v a="$with_loss" -v b="$with_sound" 'BEGIN { d = a - b; exit !(d < 0.5 && d > -0.5) }' ||
  fail "with the server gone for 5 s the show lasts $with_loss s, else $with_sound s"
echo "ok: the show kept its time through the lost server and was heard again"

# The stream moved to another sink at 15 s (headphones plugged in): heard on, no gap, no longer.
add_second_sink
recording_from=$EPOCHREALTIME
start_recording "$work/first_sink.wav"
start_recording "$work/second_sink.wav" second_sink
started=$EPOCHREALTIME
launch_show sound
sleep_until "$started" 15
move_stream zelvorant second_sink
ended_with 1800 0 "the module's end, the stream moved"
with_move=$(seconds_since "$started")
stop_recording
# Both sinks' recordings began together: mixed, they are what a listener moving along heard.
ffmpeg -v error -i "$work/first_sink.wav" -i "$work/second_sink.wav" \
  -filter_complex amix=inputs=2:normalize=0 -c:a pcm_s16le "$work/moved.wav" ||
  fail "ffmpeg could not mix the two sinks' recordings"
move_gaps=$("$build_dir/soundgaps" "$work/moved.wav" --reference "$reference")
echo "figure: the stream moved at 15 s: the show lasts $with_move s: $move_gaps"
[ -s "$work/stderr" ] && fail "the show wrote to its error stream"
[ "$(echo "$move_gaps" | awk '{ print $4 }')" -le $((player_extra + 3)) ] ||
  fail "the move left gaps: $move_gaps"
awk -v s="$(sound_seconds "$move_gaps")" -v t="$with_move" 'BEGIN { exit !(s > t - 10) }' ||
  fail "the recordings hold sound for less than the show's $with_move s"
awk -v a="$with_move" -v b="$with_sound" 'BEGIN { exit !(a - b < 0.3) }' ||
  fail "with the stream moved the show lasts $with_move s, else $with_sound s"
echo "ok: the moved stream played on without a gap and in time"

if [ "${ZV_STRESS:-0}" = 1 ]; then
  command -v stress-ng >/dev/null || fail "ZV_STRESS=1 needs stress-ng"
  start_recording "$work/show_busy.wav"
  stress-ng --cpu 2 --timeout 34 >/dev/null 2>&1 &
  stress_pid=$!
  launch_show sound
  sleep 30
  press Escape
  ended_with 100 1 "Esc"
  stop_recording
  wait "$stress_pid"
  start_recording "$work/player_busy.wav"
  stress-ng --cpu 2 --timeout 32 >/dev/null 2>&1 &
  stress_pid=$!
  openmpt123 --driver pulseaudio --batch --end-time 30 "$work/mooi.xm" >/dev/null 2>&1
  stop_recording
  wait "$stress_pid"
  echo "figure: busy cores, the show: $("$build_dir/soundgaps" "$work/show_busy.wav" --reference "$reference")"
  echo "figure: busy cores, openmpt123: $("$build_dir/soundgaps" "$work/player_busy.wav" --reference "$reference")"
fi

# Without any sound server or card the show plays on silently and says so in one line: the ALSA
# library's own reports of every device it tried do not reach the terminal. On a machine with a
# card the show may find it and say nothing at all.
stop_sound_server
mkdir -p "$work/no_server"
chmod 700 "$work/no_server"
export XDG_RUNTIME_DIR="$work/no_server"
launch_show sound
sleep 3
press Escape
ended_with 100 1 "Esc, without a sound server"
lines=$(wc -l <"$work/stderr")
[ "$lines" -eq 0 ] || { [ "$lines" -eq 1 ] && grep -q '^no sound output (.*): the music plays silently$' "$work/stderr"; } ||
  fail "without a sound server the show wrote more than its one line"
echo "ok: without a sound server the show plays on, lines on its error stream: $lines"
