#!/usr/bin/env bash
# The archive tool end to end: create, list, extract and verify, and its refusals with their
# messages and exit codes. Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
zvpak="$(cd "$1" && pwd)/zvpak"
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'abc' > abc.txt
head -c 70000 /dev/urandom > noise.bin
for i in $(seq 1 400); do echo "row $((i % 64)) of order $((i % 12))"; done > rows.txt
mkdir sub && printf 'deep' > sub/thirteen.char

expect_code 0 "create" "$zvpak" create show.pak abc.txt noise.bin rows.txt sub/thirteen.char
expect_code 0 "list" "$zvpak" list show.pak
grep -q '^abc.txt ' out.txt || fail "list shows abc.txt"
grep -q '^thirteen.char ' out.txt || fail "list shows the 13-character name"
grep -q '^4 members' out.txt || fail "list counts 4 members"
expect_code 0 "verify" "$zvpak" verify show.pak
grep -q 'all 4 members unpack' out.txt || fail "verify sums up"

mkdir out
expect_code 0 "extract all" "$zvpak" extract show.pak -C out
for f in abc.txt noise.bin rows.txt; do cmp -s "$f" "out/$f" || fail "extracted $f differs"; done
cmp -s sub/thirteen.char out/thirteen.char || fail "extracted thirteen.char differs"
mkdir one
expect_code 0 "extract by name, letter case aside" "$zvpak" extract show.pak -C one ROWS.TXT
[ -f one/rows.txt ] && [ ! -f one/abc.txt ] || fail "only the named member is extracted"
expect_code 1 "extract a missing name" "$zvpak" extract show.pak -C one nope.pcx
grep -q 'file not found \[nope.pcx\]' err.txt || fail "missing member named"

# The smallest archive is byte for byte the format's own example.
expect_code 0 "create abc" "$zvpak" create abc.pak abc.txt
printf '\x18abc\x00abc.txt\0\0\0\0\0\0\x05\0\0\0\x05\0\0\0\x03\0\0\0\x01\0kvxarc' > expected.pak
cmp -s abc.pak expected.pak || fail "abc.pak is not the 38-byte archive"

# Refusals.
printf 'x' > fourteen.chars
expect_code 1 "name longer than 13" "$zvpak" create bad.pak fourteen.chars
grep -q 'member name must have 1 to 13 characters \[fourteen.chars\]' err.txt || fail "long name message"
[ ! -e bad.pak ] || fail "no archive after a refusal"
expect_code 1 "missing input" "$zvpak" create bad.pak nothere.txt
grep -q 'file not found \[nothere.txt\]' err.txt || fail "missing input message"
expect_code 1 "same name twice" "$zvpak" create bad.pak abc.txt sub/../ABC.TXT
expect_code 1 "not an archive" "$zvpak" list rows.txt
grep -q 'rows.txt is not a valid PAK file' err.txt || fail "not valid message"
expect_code 1 "missing archive" "$zvpak" verify nothere.pak
expect_code 2 "no command" "$zvpak"
expect_code 2 "unknown command" "$zvpak" frobnicate
expect_code 2 "list without archive" "$zvpak" list

# Damage the structure of a member: verify names it and fails; extract refuses it.
cp show.pak damaged.pak
printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of=damaged.pak bs=1 seek=3 conv=notrunc 2>/dev/null
expect_code 1 "verify damaged" "$zvpak" verify damaged.pak
grep -q 'corrupt archive member \[abc.txt\]' err.txt || fail "verify names the damaged member"
expect_code 1 "extract damaged" "$zvpak" extract damaged.pak -C out abc.txt
grep -q 'corrupt archive member \[abc.txt\]' err.txt || fail "extract names the damaged member"

[ "$failures" -eq 0 ] && echo "zvpak: all checks passed"
exit $(( failures > 0 ))
