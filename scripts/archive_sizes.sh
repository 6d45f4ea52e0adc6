#!/usr/bin/env bash
# Compares a zvpak archive of some files with gzip -9 and xz -9 of the same files, each file
# compressed on its own as the archive packs each member on its own.
# Usage: scripts/archive_sizes.sh ZVPAK FILE...
set -euo pipefail
zvpak=$1; shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s%N)
"$zvpak" create "$work/sizes.pak" "$@" >/dev/null
seconds=$(awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN { print ns / 1e9 }')
raw=0; gz=0; xzs=0
for f in "$@"; do
  raw=$((raw + $(stat -c %s "$f")))
  gz=$((gz + $(gzip -9c "$f" | wc -c)))
  xzs=$((xzs + $(xz -9c "$f" | wc -c)))
done
pak=$(stat -c %s "$work/sizes.pak")
printf 'files %d, %d bytes\n' "$#" "$raw"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
printf 'zvpak archive %10d  (%.3f x gzip -9, %.3f x xz -9), made in %.1f s\n' "$pak" \
  "$(ratio "$pak" "$gz")" "$(ratio "$pak" "$xzs")" "$seconds"
printf 'gzip -9       %10d\n' "$gz"
printf 'xz -9         %10d  (%.3f x gzip -9)\n' "$xzs" "$(ratio "$xzs" "$gz")"
