#!/usr/bin/env bash
# `cmake --install` into a scratch folder: every file where a desktop system looks for it, the
# icons of their sizes, the menu entry valid and pointing at the installed show, the manual pages
# compressed and rendering without a warning. And the built show, with no archive in its folder
# and none installed, names both places before its fatal message.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
datadir=$(sed -n 's/^ZV_INSTALL_GAMEDATADIR:STRING=//p' "$build_dir/CMakeCache.txt")
[[ "$datadir" = /* ]] || datadir="$prefix/$datadir"
expect_code 0 "cmake --install" env DESTDIR="$work/root" cmake --install "$build_dir"
root="$work/root$prefix"

check_file() { # path-under-prefix mode
  [ -f "$root/$1" ] || { fail "$1 is not installed"; return; }
  [ "$(stat -c %a "$root/$1")" = "$2" ] || fail "$1 has mode $(stat -c %a "$root/$1"), expected $2"
}
check_file games/zelvorant 755
check_file bin/zvpak 755
if [ -x "$build_dir/zvcapture" ]; then
  check_file bin/zvcapture 755
  check_file share/man/man1/zvcapture.1.gz 644
fi
check_file "${datadir#"$prefix"/}/zelvorant.pak" 644
cmp -s "$build_dir/zelvorant.pak" "$work/root$datadir/zelvorant.pak" || fail "the installed archive is not the build's"
check_file share/applications/zelvorant.desktop 644
check_file share/doc/zelvorant/copyright 644
check_file share/doc/zelvorant/changelog.gz 644
for page in man6/zelvorant.6 man1/zvpak.1; do check_file "share/man/$page.gz" 644; done

# PNG: signature, then IHDR's width and height (big-endian) at bytes 16 and 20.
for size in 256 64 48; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/zelvorant.png"
  [ -f "$icon" ] || { fail "no ${size}x${size} icon"; continue; }
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "${size}x${size} icon is no PNG"
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done

desktop="$root/share/applications/zelvorant.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" > validate.txt 2>&1 || fail "desktop-file-validate: $(cat validate.txt)"
  [ -s validate.txt ] && fail "desktop-file-validate says: $(cat validate.txt)"
fi
grep -qx "Exec=sh -c \"cd && exec $prefix/games/zelvorant\"" "$desktop" || fail "the menu entry does not start $prefix/games/zelvorant in the home folder: $(grep Exec "$desktop")"
grep -qx 'Icon=zelvorant' "$desktop" || fail "the menu entry names no icon"

for page in "$root"/share/man/man*/*.gz; do
  gzip -t "$page" || fail "$page is not gzip"
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $(basename "$page") warns: $warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'SYNOPSIS' || fail "$(basename "$page") has no synopsis"
  fi
done
grep -q "$datadir/zelvorant.pak" <(MANWIDTH=200 man -l "$root/share/man/man6/zelvorant.6.gz" 2>/dev/null) ||
  fail "zelvorant(6) does not name the installed archive $datadir/zelvorant.pak"

# The built show in a folder without an archive, when the install folder has none either.
if [ -e "$datadir/zelvorant.pak" ]; then
  echo "note: $datadir/zelvorant.pak is installed on this machine; the not-found case is left out"
else
  mkdir empty && cd empty
  expect_code 1 "the show without an archive" env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 10 "$build_dir/zelvorant" windowed
  expected="zelvorant.pak is neither in the working directory ($work/empty) nor in $datadir"
  [ "$(head -n 1 err.txt)" = "$expected" ] || fail "first line on stderr: $(head -n 1 err.txt)"
  grep -qx 'error: file not found \[zelvorant.pak\]' err.txt || fail "the fatal message: $(cat err.txt)"
  cd ..
fi

[ "$failures" -eq 0 ] && echo "ok: the install tree"
[ "$failures" -eq 0 ]
