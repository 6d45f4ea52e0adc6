#!/usr/bin/env bash
# Installs the package into a clean minimal Debian root as a user would (apt-get takes the
# dependencies from Debian's archive), uses it from an empty folder, then removes and purges it
# and checks that nothing of it is left. Needs root (chroot) and network to Debian's archive.
# Usage: tests/install/debian_install.sh PACKAGE.deb
# The base root is made once by debootstrap and kept under ZV_ROOT_CACHE (default
# /var/cache/zelvorant-test/), keyed by suite and architecture; every run works on a copy.
set -euo pipefail
deb=$(realpath "$1")
suite=${ZV_DEBIAN_SUITE:-bookworm}
mirror=${ZV_DEBIAN_MIRROR:-http://deb.debian.org/debian}
arch=$(dpkg --print-architecture)
cache=${ZV_ROOT_CACHE:-/var/cache/zelvorant-test}
base="$cache/$suite-$arch"
start=$(date +%s)

[ "$(id -u)" -eq 0 ] || { echo "debian_install: needs root for debootstrap and chroot" >&2; exit 77; }
command -v debootstrap >/dev/null || { echo "debian_install: debootstrap is missing" >&2; exit 77; }

mkdir -p "$cache"
# Several checkouts may run this at once: one makes the base root, the others wait for it.
exec 9> "$cache/.lock"
flock 9
if [ ! -e "$base/.complete" ]; then
  echo "debian_install: making the $suite base root in $base (once)"
  rm -rf "$base" "$base.partial"
  debootstrap --variant=minbase "$suite" "$base.partial" "$mirror" > "$cache/debootstrap-$suite.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap-$suite.log"; exit 1; }
  echo "deb $mirror $suite main" > "$base.partial/etc/apt/sources.list"
  mv "$base.partial" "$base"
  touch "$base/.complete"
fi
flock -u 9

root=$(mktemp -d /var/tmp/zelvorant-root-XXXXXX)
lists=$(mktemp -d)
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$root" "$lists"
}
trap cleanup EXIT
cp -a "$base/." "$root/"
for m in proc sys dev dev/pts; do
  if ! mount --bind "/$m" "$root/$m"; then
    # A container without the right to mount cannot host the root: say so and skip.
    [ "$m" = proc ] && { echo "debian_install: cannot mount here; skipped" >&2; exit 77; }
    exit 1
  fi
  mounted+=("$root/$m")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games HOME=/root \
  DEBIAN_FRONTEND=noninteractive "$@"; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the root holds before the package: anything new after the purge is the package's leftover.
list_files() { (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp \
  -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./root \) -prune \
  -o -print | sort); }

in_root apt-get update -qq
# man-db for the page checks; it is part of every desktop system but not of a minimal root.
in_root apt-get install -y -qq --no-install-recommends man-db > "$lists/man-db.log" 2>&1 ||
  { cat "$lists/man-db.log"; exit 1; }
list_files > "$lists/before"
cp "$deb" "$root/tmp/"
echo "debian_install: apt-get install ./$(basename "$deb")"
in_root sh -c "cd /tmp && apt-get install -y -qq --no-install-recommends ./$(basename "$deb")" \
  > "$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; fail "apt-get install"; }
rm -f "$root/tmp/$(basename "$deb")"

# Everything from a fresh empty folder, as a user starts it.
in_root sh -c 'mkdir /tmp/empty && cd /tmp/empty && zelvorant --version' > "$root/tmp/version.txt" 2>&1 ||
  fail "zelvorant --version: $(cat "$root/tmp/version.txt")"
grep -q 'mvz/win v1.0 (alpha)' "$root/tmp/version.txt" || fail "the banner: $(cat "$root/tmp/version.txt")"
echo "debian_install: zelvorant --version: $(tr '\n' ' ' < "$root/tmp/version.txt")"

data=$(in_root dpkg -L zelvorant | grep '/zelvorant\.pak$' || true)
[ -n "$data" ] || fail "the package holds no zelvorant.pak"
in_root sh -c "cd /tmp/empty && zvpak verify $data" > "$root/tmp/verify.txt" 2>&1 ||
  fail "zvpak verify $data: $(cat "$root/tmp/verify.txt")"
grep -q 'all 11 members unpack' "$root/tmp/verify.txt" || fail "zvpak verify: $(cat "$root/tmp/verify.txt")"
echo "debian_install: zvpak verify $data: $(tail -n 1 "$root/tmp/verify.txt")"

# Headless (SDL's dummy video with its software renderer: a minimal root has no OpenGL; no
# sound card): the show must get past start-up on its own data.
code=0
in_root sh -c 'cd /tmp/empty && SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy timeout -k 3 -s INT 5 zelvorant windowed' \
  > "$root/tmp/show.out" 2> "$root/tmp/show.err" || code=$?
if grep -q 'file not found' "$root/tmp/show.err"; then fail "the show did not find its data: $(cat "$root/tmp/show.err")"; fi
if grep -q 'error:' "$root/tmp/show.err"; then fail "the show stopped with an error: $(cat "$root/tmp/show.err")"; fi
# 124: still playing when the time was up, which is what a healthy start gives.
[ "$code" -eq 124 ] || fail "the headless show ended with $code before its time: $(cat "$root/tmp/show.err")"
echo "debian_install: headless show: exit $code after 5 s, stderr: $(tr '\n' ' ' < "$root/tmp/show.err")"
[ -z "$(ls -A "$root/tmp/empty")" ] || fail "the show left files in its folder: $(ls -A "$root/tmp/empty")"

# The menu entry starts the installed show, and its icon is in the theme's sizes.
entry="$root/usr/share/applications/zelvorant.desktop"
shown=$(sed -n 's/^Exec=sh -c "cd && exec \([^ "]*\).*/\1/p' "$entry" 2>/dev/null | head -n 1)
[ -n "$shown" ] && [ -x "$root$shown" ] || fail "the menu entry does not start an installed program: $(grep Exec "$entry")"
for size in 256 64; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/zelvorant.png" ] || fail "no ${size}x${size} icon"
done

# A loose zelvorant.pak in the working directory wins over the installed one: here a broken one.
in_root sh -c 'mkdir /tmp/loose && cd /tmp/loose && echo broken > zelvorant.pak &&
  SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy timeout -k 3 5 zelvorant windowed' > "$root/tmp/loose.err" 2>&1 || true
grep -qx 'error: zelvorant.pak is not a valid PAK file' "$root/tmp/loose.err" ||
  fail "the loose zelvorant.pak was not the one read: $(cat "$root/tmp/loose.err")"

pages=0
for page in $(in_root dpkg -L zelvorant | grep '/man/man./.*\.gz$'); do
  warnings=$(in_root sh -c "LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l $page 2>&1 >/dev/null" || true)
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  in_root sh -c "MANWIDTH=80 man -l $page" 2>/dev/null | grep -q . || fail "man -l $page renders nothing"
  pages=$((pages + 1))
done
echo "debian_install: $pages manual pages render without warnings"
[ "$pages" -ge 2 ] || fail "only $pages manual pages installed"
for name in zelvorant zvpak zvcapture; do
  if in_root sh -c "command -v $name" >/dev/null; then
    in_root sh -c "man -w $name" >/dev/null 2>&1 || fail "man $name finds no page"
  fi
done

in_root apt-get remove -y -qq zelvorant > "$lists/remove.log" 2>&1 || fail "apt-get remove: $(cat "$lists/remove.log")"
# With no configuration files the removal already forgets the package; purge what is left.
if in_root dpkg-query -W zelvorant > /dev/null 2>&1; then
  in_root apt-get purge -y -qq zelvorant > "$lists/purge.log" 2>&1 || fail "apt-get purge: $(cat "$lists/purge.log")"
fi
in_root apt-get autoremove -y -qq --purge > "$lists/autoremove.log" 2>&1 || fail "apt-get autoremove: $(cat "$lists/autoremove.log")"
in_root dpkg-query -W zelvorant > /dev/null 2>&1 && fail "dpkg still knows zelvorant after the purge"
list_files > "$lists/after"
left=$(comm -13 "$lists/before" "$lists/after" | grep -v '^\./tmp' || true)
[ -z "$left" ] || fail "left behind after purge: $left"
echo "debian_install: removed and purged; $(wc -l < "$lists/after") paths in the root, as before the install"

echo "debian_install: $((failures)) failures, $(( $(date +%s) - start )) s"
[ "$failures" -eq 0 ]
