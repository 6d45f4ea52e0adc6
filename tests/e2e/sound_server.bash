# (Named .bash so that ctest, which runs every tests/e2e/*.sh, leaves it alone.)
# A sound server of the test's own, in user mode, whose one output is a null sink that plays to
# nowhere and whose monitor records what was played: PulseAudio, or with
# ZV_SOUND_SERVER=pipewire the PipeWire that most desktops now run, which serves PulseAudio's
# clients through pipewire-pulse. The caller sets `work` (a scratch folder) and calls
# stop_sound_server when done. Programs started afterwards find the server through
# XDG_RUNTIME_DIR (and PipeWire's session bus through DBUS_SESSION_BUS_ADDRESS), which
# start_sound_server exports.
sound_server=${ZV_SOUND_SERVER:-pulseaudio}
server_pids=()
recorder_pid=""
holder_pid=""

start_sound_server() {
  mkdir -p "$work/run" "$work/home"
  chmod 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
  case "$sound_server" in
    pulseaudio) start_pulseaudio ;;
    pipewire) start_pipewire ;;
    *) echo "FAIL: ZV_SOUND_SERVER=$sound_server: pulseaudio or pipewire"; exit 1 ;;
  esac
  [ "${sink_hold_ms:-150}" -gt 0 ] && keep_sink_running
}

# Polls until the server answers PulseAudio's clients; fails naming the log `$1`.
await_server() {
  for ((i = 0; i < 100; i++)); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL: $sound_server did not start: $(tail -n 5 "$1")"
  exit 1
}

start_pulseaudio() {
  # Its configuration and cookie stay in the scratch folder, not the user's home.
  HOME="$work/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$work/pulse.log" \
    --load="module-null-sink sink_name=test_sink rate=44100" \
    --load="module-native-protocol-unix" --load="module-always-sink" 2>>"$work/pulse.log" &
  server_pids+=($!)
  await_server "$work/pulse.log"
}

# PipeWire, its session manager (which links streams to the default sink and wants a session
# bus: a private one) and its PulseAudio front end, each started once the one before listens.
start_pipewire() {
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid" ||
    { echo "FAIL: no session bus for PipeWire"; exit 1; }
  server_pids+=("$(cat "$work/bus.pid")")
  export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
  HOME="$work/home" pipewire >"$work/pipewire.log" 2>&1 &
  server_pids+=($!)
  for ((i = 0; i < 100; i++)); do
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
    sleep 0.1
  done
  HOME="$work/home" wireplumber >"$work/wireplumber.log" 2>&1 &
  server_pids+=($!)
  # pipewire-pulse makes its folder for the socket unless it is there, and fails with "File
  # exists" when a client polling for the server makes that folder first.
  mkdir -m 700 "$XDG_RUNTIME_DIR/pulse"
  HOME="$work/home" pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
  server_pids+=($!)
  await_server "$work/pipewire-pulse.log"
  pactl load-module module-null-sink sink_name=test_sink rate=44100 >/dev/null ||
    { echo "FAIL: PipeWire made no null sink: $(tail -n 5 "$work/pipewire-pulse.log")"; exit 1; }
  # The default sink is kept by the session manager, which answers "Not supported" until it has
  # started; on a machine's first run it starts more slowly than the servers do.
  for ((i = 0; i < 100; i++)); do
    pactl set-default-sink test_sink 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: PipeWire's session manager keeps no default sink: $(tail -n 5 "$work/wireplumber.log")"
  exit 1
}

# With nothing to play, the null sink sleeps in blocks of two seconds, and a stream that opens
# meanwhile is first played when the block ends, up to two seconds late; a desktop's sink starts
# a new stream at once. A stream of silence, asking for the latency the show asks for, keeps the
# sink running as a desktop's does without making it quicker than the show alone would. A caller
# may set sink_hold_ms to another latency, or to 0 for none.
keep_sink_running() {
  pacat --playback --device=test_sink --latency-msec="${sink_hold_ms:-150}" --format=s16le \
    --rate=44100 --channels=2 </dev/zero &
  holder_pid="$holder_pid $!"
  sleep 0.5
}

# Records what the sink plays, as 16-bit stereo at 44,100 Hz, into the WAV file $1; with $2, what
# the sink of that name plays.
start_recording() {
  parecord --device="${2:-test_sink}.monitor" --file-format=wav --format=s16le --rate=44100 \
    --channels=2 "$1" &
  recorder_pid="$recorder_pid $!"
  sleep 0.3
}

stop_recording() {
  sleep 0.3 # the sink's latency: what was played last is still on its way
  local pid
  for pid in $recorder_pid; do
    kill -INT "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  recorder_pid=""
}

# A second null sink, kept running as the first is: headphones plugged in.
add_second_sink() {
  pactl load-module module-null-sink sink_name=second_sink rate=44100 >/dev/null ||
    { echo "FAIL: $sound_server made no second sink"; exit 1; }
  pacat --playback --device=second_sink --latency-msec="${sink_hold_ms:-150}" --format=s16le \
    --rate=44100 --channels=2 </dev/zero &
  holder_pid="$holder_pid $!"
  sleep 0.5
}

# Moves the stream of the program `binary` to the sink `sink`, as a desktop's mixer does.
move_stream() {
  local input
  input=$(pactl list sink-inputs | awk -v want="\"$1\"" '
    /^Sink Input #/ { index_ = substr($3, 2) }
    $1 == "application.process.binary" && $3 == want { print index_; exit }')
  [ -n "$input" ] || { echo "FAIL: no stream of $1 on $sound_server"; exit 1; }
  pactl move-sink-input "$input" "$2"
}

stop_sound_server() {
  local pid
  for pid in $recorder_pid $holder_pid; do
    kill "$pid" 2>/dev/null
  done
  recorder_pid=""
  holder_pid=""
  for pid in "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  server_pids=()
}
