#!/usr/bin/env bash
# The show's web page in headless Chromium and Firefox ESR (tests/web/browser.mjs holds the
# checks): in each browser once with a PulseAudio of the test's own, whose null sink's monitor
# records what the page plays, and once with no sound server at all; Chromium also as a phone.
# Installs the pinned browser driver (puppeteer-core, tests/web/package-lock.json) into
# tests/web/node_modules the first time; the browsers come from Debian (scripts/bootstrap.sh).
# Usage: tests/web/browser.sh WEB_BUILD DESKTOP_BUILD [BROWSER...]   (default chromium firefox)
# Exit 0 when every check passes, 1 otherwise, 77 when no browser could be run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web_build=$(realpath "$1")
desktop_build=$(realpath "$2")
shift 2
browsers=("$@")
[ ${#browsers[@]} -eq 0 ] && browsers=(chromium firefox)

# npm ci starts from nothing each time; the copy of the lock it leaves says what is installed.
if ! cmp -s "$here/package-lock.json" "$here/node_modules/.installed-lock.json"; then
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) ||
    { echo "FAIL: npm ci in $here"; exit 1; }
  cp "$here/package-lock.json" "$here/node_modules/.installed-lock.json"
fi

work=$(mktemp -d -t zv-browser-XXXXXX)
source "$here/../e2e/sound_server.bash"
trap 'stop_sound_server; rm -rf "$work"' EXIT

failed=()
ran=0
run_checks() {  # checks browser
  local status=0
  node "$here/browser.mjs" "$1" "$2" "$web_build" "$desktop_build" || status=$?
  case $status in
    0) ran=$((ran + 1)) ;;
    77) ;;
    *) failed+=("$2 $1") ;;
  esac
}

for browser in "${browsers[@]}"; do
  start=$(date +%s)
  start_sound_server
  # The browsers ask the server for a short latency of their own, which the cores this test
  # shares with other work cannot keep filled; they are given what the desktop show asks for.
  PULSE_LATENCY_MSEC=150 run_checks sound "$browser"
  [ "$browser" = chromium ] && run_checks phone "$browser"
  stop_sound_server
  # No sound output at all: a runtime folder of nobody's, no server named elsewhere, and an ALSA
  # that knows no device, as on a machine without a sound card.
  mkdir -p "$work/none" && chmod 700 "$work/none" && : >"$work/none/alsa.conf"
  XDG_RUNTIME_DIR="$work/none" PULSE_SERVER=/nonexistent ALSA_CONFIG_PATH="$work/none/alsa.conf" \
    run_checks silent "$browser"
  echo "figure: $browser: the browser test took $(( $(date +%s) - start )) s"
done
node "$here/browser.mjs" sizes - "$web_build" || failed+=("sizes")

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL: the browser test: ${failed[*]}"
  exit 1
fi
[ "$ran" -eq 0 ] && { echo "skip: no browser to run"; exit 77; }
echo "the browser test passed in ${browsers[*]}"
