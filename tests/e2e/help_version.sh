#!/usr/bin/env bash
# The show's --help and --version: answered without starting the show (no window, no log, exit
# 0); only those exact words do it, every other word still reaches the show. A show that starts
# is recognised by its own fatal message about the broken archive in its folder.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
show="$(cd "$1" && pwd)/zelvorant"
source_dir=$(cd "$2" && pwd)
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
printf 'not an archive' > zelvorant.pak

run() { timeout 10 "$show" "$@"; }

for args in "--help" "log --help" "windowed --help --version" "--help log windowed"; do
  # shellcheck disable=SC2086
  expect_code 0 "zelvorant $args" run $args
  [ -s err.txt ] && fail "zelvorant $args writes to stderr: $(cat err.txt)"
  grep -q '^Usage: zelvorant' out.txt || fail "zelvorant $args prints no usage"
  for word in windowed log Esc F1 F2 F8 ZV_DISPLAY_DEPTH ZV_FULLSCREEN_MODES SDL_RENDER_VSYNC ZV_FRAME_RATE; do
    grep -qw -- "$word" out.txt || fail "the usage does not name $word"
  done
  [ -e log.txt ] && fail "zelvorant $args wrote log.txt: the show started"
done

for args in "--version" "log --version" "--version --help"; do
  # shellcheck disable=SC2086
  expect_code 0 "zelvorant $args" run $args
  [ "$(head -n 1 out.txt)" = "mvz/win v1.0 (alpha)" ] || fail "zelvorant $args: first line $(head -n 1 out.txt)"
  version=$(sed -n 's/^project(zelvorant VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
  [ "$(sed -n 2p out.txt)" = "zelvorant $version" ] || fail "zelvorant $args: second line $(sed -n 2p out.txt)"
  grep -q "^Copyright (c) 2026 the zelvorant developers. Free software under the MIT licence.$" out.txt ||
    fail "zelvorant $args does not name the licence: $(sed -n 3p out.txt)"
  [ "$(wc -l < out.txt)" -eq 3 ] || fail "zelvorant $args prints more than the banner, version and licence"
  [ -e log.txt ] && fail "zelvorant $args wrote log.txt: the show started"
done

# Not exactly --help or --version: the words go to the show, which starts and finds the archive broken.
for args in "--HELP" "--helpme" "-help" "help" "--version=1" "x--help" "--Version log"; do
  # shellcheck disable=SC2086
  expect_code 1 "zelvorant $args" run $args
  grep -q 'error: zelvorant.pak is not a valid PAK file' err.txt || fail "zelvorant $args did not start the show: $(cat out.txt err.txt)"
done
# "log" keeps working beside an unknown word.
[ -e log.txt ] && grep -q 'mvz/win v1.0 (alpha)' log.txt || fail "zelvorant --Version log wrote no log"

[ "$failures" -eq 0 ] && echo "ok: --help and --version"
[ "$failures" -eq 0 ]
