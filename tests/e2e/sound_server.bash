# (Named .bash so that ctest, which runs every tests/e2e/*.sh, leaves it alone.)
# A PulseAudio server of the test's own, in user mode, whose one output is a null sink that
# plays to nowhere and whose monitor records what was played. The caller sets `work` (a scratch
# folder) and calls stop_sound_server when done. Programs started afterwards find the server
# through XDG_RUNTIME_DIR, which start_sound_server exports.
pulse_pid=""
recorder_pid=""
holder_pid=""

start_sound_server() {
  mkdir -p "$work/run" "$work/home"
  chmod 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
  # Its configuration and cookie stay in the scratch folder, not the user's home.
  HOME="$work/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$work/pulse.log" \
    --load="module-null-sink sink_name=test_sink rate=44100" \
    --load="module-native-protocol-unix" --load="module-always-sink" 2>>"$work/pulse.log" &
  pulse_pid=$!
  for ((i = 0; i < 100; i++)); do
    pactl info >/dev/null 2>&1 && { keep_sink_running; return 0; }
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: PulseAudio did not start: $(tail -n 5 "$work/pulse.log")"
  exit 1
}

# With nothing to play, the null sink sleeps in blocks of two seconds, and a stream that opens
# meanwhile is first played when the block ends, up to two seconds late; a desktop's sink starts
# a new stream at once. A stream of silence, asking for the latency the show asks for, keeps the
# sink running as a desktop's does without making it quicker than the show alone would.
keep_sink_running() {
  pacat --playback --device=test_sink --latency-msec=150 --format=s16le --rate=44100 \
    --channels=2 </dev/zero &
  holder_pid=$!
  sleep 0.5
}

# Records what the sink plays, as 16-bit stereo at 44,100 Hz, into the WAV file $1.
start_recording() {
  parecord --device=test_sink.monitor --file-format=wav --format=s16le --rate=44100 \
    --channels=2 "$1" &
  recorder_pid=$!
  sleep 0.3
}

stop_recording() {
  sleep 0.3 # the sink's latency: what was played last is still on its way
  [ -n "$recorder_pid" ] && kill -INT "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
  recorder_pid=""
}

stop_sound_server() {
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  pulse_pid=""
}
