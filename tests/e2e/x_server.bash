# (Named .bash so that ctest, which runs every tests/e2e/*.sh, leaves it alone.)
# Shared by the scripts that run the show under a virtual X server. The caller sets `work` (a
# scratch folder, also the show's working directory), `show` (the executable) and `title` (its
# window title), and traps cleanup on EXIT. start_show leaves the show's process in show_pid and
# its window in window.
xvfb_pid=""
show_pid=""

cleanup() {
  [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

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

# A virtual X server of one 640 x 480 screen of `depth` bits, replacing the one before.
start_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -f "$work/display"
  # The screen is the window's size: without a window manager full screen needs that.
  Xvfb -displayfd 3 -screen 0 "640x480x$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  poll 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# The show in a window, run in `folder` (default: $work), with no sound card.
start_show() {
  local folder=${1:-$work}
  (cd "$folder" && SDL_AUDIODRIVER=dummy exec "$show" windowed) 2>"$work/stderr" &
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

press() {
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key "$1"
}
