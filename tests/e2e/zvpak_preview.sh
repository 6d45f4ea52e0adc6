#!/usr/bin/env bash
# zvpak preview end to end: a PCX and a JPEG written as TGA byte for byte, the loose file before
# the archive member, and pictures that cannot be found or decoded with their messages and exit
# codes. Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
zvpak="$(cd "$1" && pwd)/zvpak"
source_dir=$(cd "$2" && pwd)
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A 128-byte PCX header at origin 0, 0; $1 is xmax and ymax as four printf escapes.
pcx_header() {
  printf '\x0a\x05\x01\x08\0\0\0\0'"$1"
  head -c 116 /dev/zero
}

# 3 x 2: top row red, green, blue; bottom row three greys that differ. 255 needs a run of one.
mkdir art
{ pcx_header '\x02\x00\x01\x00'
  printf '\xc1\xff\x00\x00''\x00\xc1\xff\x00''\x00\x00\xc1\xff' # red, green, blue planes
  printf '\x10\x40\x70''\x20\x50\x80''\x30\x60\x90'; } > art/pic.pcx
# The TGA: 18-byte header, then the bottom row first, each pixel blue, green, red.
printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x03\0\x02\0\x18\0' > expected.tga
printf '\x30\x20\x10\x60\x50\x40\x90\x80\x70' >> expected.tga
printf '\x00\x00\xff\x00\xff\x00\xff\x00\x00' >> expected.tga

cp art/pic.pcx pic.pcx
expect_code 0 "preview a loose PCX" "$zvpak" preview pic.pcx out.tga
cmp -s out.tga expected.tga || fail "the loose PCX's TGA differs: $(od -An -tx1 out.tga | tr -d '\n')"
grep -q 'pic.pcx: 3 x 2' out.txt || fail "the size is reported"
grep -q 'the show needs 640 x 480' out.txt || fail "a picture the show would refuse is noted"

# The member of the archive, when there is no loose file of that name; letter case aside.
expect_code 0 "create" "$zvpak" create show.pak art/pic.pcx
rm pic.pcx
expect_code 0 "preview an archive member" "$zvpak" preview --archive show.pak PIC.PCX member.tga
cmp -s member.tga expected.tga || fail "the member's TGA differs"
# A loose file wins over the member: here a 1 x 1 picture.
{ pcx_header '\x00\x00\x00\x00'; printf '\x01\x02\x03'; } > PIC.PCX
expect_code 0 "loose file first" "$zvpak" preview --archive show.pak PIC.PCX loose.tga
[ "$(stat -c %s loose.tga)" -eq 21 ] || fail "the loose 1 x 1 picture was not the one taken"

# A JPEG of flat colour 40, 40, 40 (8 x 8, stored as RGB at quality 100).
cp "$source_dir/fuzz/corpus/jpeg/rgb_8x8.jpg" flat.jpg
expect_code 0 "preview a JPEG" "$zvpak" preview flat.jpg flat.tga
{ printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x18\0'; head -c 192 /dev/zero | tr '\0' '\50'; } > flat_expected.tga
cmp -s flat.tga flat_expected.tga || fail "the JPEG's TGA differs"

# What cannot be previewed.
head -c 40 /dev/zero > short.pcx
expect_code 1 "a PCX shorter than its header" "$zvpak" preview short.pcx bad.tga
grep -q 'cannot decode picture \[short.pcx\]: the file is shorter than the 128-byte PCX header' err.txt ||
  fail "short PCX message: $(cat err.txt)"
[ ! -e bad.tga ] || fail "no TGA for a picture that cannot be decoded"
: > empty.jpg
expect_code 1 "an empty JPEG" "$zvpak" preview empty.jpg bad.tga
grep -q 'Empty input file' err.txt || fail "the library's message is shown"
grep -q 'cannot decode picture \[empty.jpg\]' err.txt || fail "empty JPEG message: $(cat err.txt)"
expect_code 1 "a name found nowhere" "$zvpak" preview --archive show.pak nope.pcx bad.tga
grep -q 'file not found \[nope.pcx\]' err.txt || fail "missing picture message: $(cat err.txt)"
expect_code 1 "a TGA that cannot be written" "$zvpak" preview art/pic.pcx no/such/dir/out.tga
grep -q 'cannot write \[no/such/dir/out.tga\]' err.txt || fail "unwritable output message"
expect_code 2 "no output name" "$zvpak" preview art/pic.pcx
expect_code 2 "an unknown option" "$zvpak" preview --fast art/pic.pcx out.tga
expect_code 2 "--archive without its value" "$zvpak" preview art/pic.pcx out.tga --archive

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "zvpak preview: all checks passed"
