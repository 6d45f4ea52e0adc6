#!/usr/bin/env bash
# The content generator end to end: run again, it writes the same bytes as the build did (the
# module, the title JPEG and the text pictures: the quick ones) and calls none of the C library's
# transcendental functions; the archive tool verifies the built archive and lists the eleven
# files; and the generator refuses a folder it cannot write.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
content="$build_dir/content"
zvpak="$build_dir/zvpak"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -x "$content" ] || { echo "FAIL: $content has not been built"; exit 1; }
[ -f "$build_dir/zelvorant.pak" ] || { echo "FAIL: the build made no zelvorant.pak"; exit 1; }

quick=(mooi.xm tit.jpg trevosk.pcx greets.pcx)
"$content" "$work" "${quick[@]}" >"$work/out.txt" 2>&1 || fail "the generator failed: $(cat "$work/out.txt")"
for name in "${quick[@]}"; do
  cmp -s "$work/$name" "$build_dir/data/$name" || fail "$name differs from the build's"
done
[ "$failures" -eq 0 ] && echo "ok: the generator repeats its bytes"

# Repeating its bytes here says nothing of another machine: the C library's transcendental
# functions differ in their last bit between processors and libraries, so the generator calls
# none of them (its own portable ones stand in).
from_libm=$(readelf --dyn-syms -W "$content" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' |
  grep -xE '(sin|cos|tan|sincos|exp|exp2|exp10|expm1|log|log2|log10|log1p|pow|atan|atan2|asin|acos|sinh|cosh|tanh|cbrt|hypot)[fl]?' |
  tr '\n' ' ')
[ -z "$from_libm" ] || fail "the generator calls the C library's $from_libm"

if [ -x "$zvpak" ]; then
  "$zvpak" verify "$build_dir/zelvorant.pak" >"$work/verify.txt" 2>&1 || fail "zvpak verify: $(cat "$work/verify.txt")"
  grep -q 'all 11 members unpack' "$work/verify.txt" || fail "verify: $(tail -n 1 "$work/verify.txt")"
  "$zvpak" list "$build_dir/zelvorant.pak" >"$work/list.txt" 2>&1
  for name in mooi.xm komns.pcx zoja.pcx legnu.pcx handen.pcx klaar.pcx tit.jpg nuvoel.pcx \
      trevosk.pcx shots.pcx greets.pcx; do
    grep -q "^$name " "$work/list.txt" || fail "the archive lists no $name"
  done
  [ "$failures" -eq 0 ] && echo "ok: the archive verifies and holds the eleven files"
fi

"$content" "$work/no/such/folder" mooi.xm >"$work/out.txt" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "an unwritable folder: exit $code, expected 1"
grep -q "cannot write" "$work/out.txt" || fail "an unwritable folder: no message ($(cat "$work/out.txt"))"
"$content" >"$work/out.txt" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "no arguments: exit $code, expected 2"

[ "$failures" -eq 0 ] || exit 1
echo "ok: the generator's refusals"
