#!/usr/bin/env bash
# The computed show data is the same bytes on every machine: the SHA-256 of the built archive
# and of each file the generator wrote must be the ones kept in tests/content/digests.sha256.
# Any processor, compiler or C library that computes other bytes fails here, naming the files.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
kept="$source_dir/tests/content/digests.sha256"

[ -f "$kept" ] || { echo "FAIL: $kept is missing"; exit 1; }
[ -f "$build_dir/zelvorant.pak" ] || { echo "FAIL: the build made no zelvorant.pak"; exit 1; }

# Each line of the kept list: digest, two spaces, the file's path in the build folder.
differing=()
missing=()
while read -r digest path; do
  [ -n "$digest" ] || continue
  if [ ! -f "$build_dir/$path" ]; then
    missing+=("$path")
  elif [ "$(sha256sum <"$build_dir/$path" | cut -d' ' -f1)" != "$digest" ]; then
    differing+=("$path")
  fi
done <"$kept"
count=$(grep -c . "$kept")

if [ ${#missing[@]} -gt 0 ]; then
  echo "FAIL: the build lacks ${missing[*]}"
fi
if [ ${#differing[@]} -gt 0 ]; then
  members=()
  for path in "${differing[@]}"; do [ "$path" = zelvorant.pak ] || members+=("${path#data/}"); done
  if [ ${#members[@]} -gt 0 ]; then
    echo "FAIL: this machine computes other bytes for ${members[*]} than the kept digests say"
  elif [ ${#missing[@]} -eq 0 ]; then
    echo "FAIL: every member is as kept, but zelvorant.pak is packed into other bytes"
  else
    echo "FAIL: zelvorant.pak differs from the kept digest"
  fi
  echo "  (built in $build_dir; when a change to the generator is meant to change them, renew the list:"
  echo "  cd $build_dir && sha256sum zelvorant.pak data/* >$kept)"
fi
[ ${#missing[@]} -eq 0 ] && [ ${#differing[@]} -eq 0 ] || exit 1
echo "ok: zelvorant.pak and its $((count - 1)) members are the kept bytes"
