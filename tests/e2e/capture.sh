#!/usr/bin/env bash
# zvcapture end to end, its videos decoded back by ffmpeg. A test show from testshow (13 orders
# of 32 one-tick rows of 20 ms, order 5 row 10 held for 31 ticks at 32 BPM) captured losslessly
# at two frame rates: as many frames as the show lasts with its ending, chosen frames pixel for
# pixel the show's frame for the music position at their time (worked out here from the module's
# timing, away from row changes), the held row's frames one picture, the ending's frames the last
# picture, silence of exactly the video's length; the same bytes twice. Scaled captures' bars and
# picture; the default .mp4 as a player finds it; a 1920x1080 .mp4's frames, lengths and
# pictures against the lossless capture's; the show's own music against the module rendered
# the same way; refusals, failures and an interruption leave no file under OUTPUT's name.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
source "$(dirname "$0")/checks.bash"

for program in zvcapture testshow showframe moduleaudio; do
  [ -x "$build_dir/$program" ] || { echo "FAIL: $build_dir/$program has not been built"; exit 1; }
done
for tool in ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/bootstrap.sh)"; exit 1; }
done
capture="$build_dir/zvcapture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/show"
cd "$work/show" || exit 1
"$build_dir/testshow" . 13 32 1 --tempo 125 --hold 5:10 || { echo "FAIL: testshow"; exit 1; }

# The fixture's timing in samples at 44,100 Hz: a row is a tick of 2.5/125 s, the held row 31
# ticks of 2.5/32 s; the music reaches order 12, which ends the show, after all rows before it.
timing='
  function frame_start(n) { return int(n * 44100 / fps) }
  BEGIN {
    row = 882; held = 5 * 32 + 10; held_start = held * row; held_end = held_start + 31 * 110250 / 32
    end_at = held_end + (12 * 32 - held - 1) * row
    # The ending: 53 slow-down steps of 10 ms, then a one-second volume slide, in 50 ms waits.
    ending = 53 * 441 + 44100
  }
  # "order:row margin" at sample s, margin the samples to the nearest row change.
  function position(s,   r, start, stop) {
    if (s < held_start) { r = int(s / row); start = r * row; stop = start + row }
    else if (s < held_end) { r = held; start = held_start; stop = held_end }
    else { r = held + 1 + int((s - held_end) / row); start = held_end + (r - held - 1) * row; stop = start + row }
    margin = s - start < stop - s ? s - start : stop - s
    return int(r / 32) ":" r % 32
  }
  # The first frame at or past the end of the music, and the frames of the whole show.
  function show_frames(   n) {
    for (n = 0; frame_start(n) < end_at; n++) {}
    last_margin = frame_start(n) - end_at
    if (end_at - frame_start(n - 1) < last_margin) last_margin = end_at - frame_start(n - 1)
    ending_from = n
    for (total = n; frame_start(total) < frame_start(n) + ending; total++) {}
    return total
  }'

frame_size=$((640 * 480 * 3))

# The decoded frames' checksums, one line each, in order.
frame_sums() {
  ffmpeg -y -v error -i "$1" -map 0:v -fps_mode passthrough -pix_fmt rgb24 -f framemd5 - | grep -v '^#' |
    awk -F', *' '{ print $NF }'
}

check_lossless_capture() { # fps
  local fps=$1 video="cap$1.mkv"
  echo "== --lossless at $fps frames/s"
  expect_code 0 "a lossless capture at $fps frames/s" "$capture" --lossless --fps "$fps" "$video"
  [ -f "$video" ] && [ ! -e "$video.part" ] || { fail "no $video, or its .part left"; return; }
  grep -q "wrote $video" err.txt || fail "no closing report on the error stream: $(cat err.txt)"
  grep -q "frames/s" err.txt || fail "no progress on the error stream"
  read -r total ending_from margin < <(awk -v fps="$fps" "$timing"'
    BEGIN { t = show_frames(); print t, ending_from, int(last_margin) }')
  [ "$margin" -ge 150 ] || { fail "the fixture's end lies within $margin samples of a frame at $fps frames/s"; return; }
  local streams
  streams=$(ffprobe -v error -show_entries stream=codec_name,pix_fmt,width,height,sample_rate,channels,r_frame_rate -of csv=p=0 "$video")
  [ "$streams" = "$(printf 'h264,640,480,gbrp,%s/1\nflac,44100,2,0/0' "$fps")" ] ||
    fail "streams: $streams"
  frame_sums "$video" >sums.txt
  local frames
  frames=$(wc -l <sums.txt)
  [ "$frames" -eq "$total" ] || fail "$frames frames at $fps frames/s, the show lasts $total"
  echo "ok: $frames frames: the music reaches the end at frame $ending_from, the ending adds $((total - ending_from))"

  # The sound: exactly as long as the frames, silent as the fixture's module is.
  ffmpeg -y -v error -i "$video" -map 0:a -f s16le -c:a pcm_s16le sound.raw
  local samples=$((total * 44100 / fps))
  [ "$(stat -c %s sound.raw)" -eq $((samples * 4)) ] ||
    fail "$(($(stat -c %s sound.raw) / 4)) samples of sound, the frames take $samples"
  cmp -s sound.raw <(head -c $((samples * 4)) /dev/zero) || fail "the silent module's sound is not silence"

  # Chosen frames, every seventh away from row changes, against the show's frame for their time.
  awk -v fps="$fps" -v until="$ending_from" "$timing"'
    BEGIN { for (n = 0; n < until; n += 7) { p = position(frame_start(n)); if (margin >= 150) print n, p } }' >chosen.txt
  local select
  select=$(awk '{ printf "%seq(n\\,%d)", (NR > 1 ? "+" : ""), $1 }' chosen.txt)
  ffmpeg -y -v error -i "$video" -map 0:v -vf "select=$select" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 chosen.rgb
  [ "$(stat -c %s chosen.rgb)" -eq $(($(wc -l <chosen.txt) * frame_size)) ] || { fail "chosen frames missing"; return; }
  local index=0 checked=0 frame position
  while read -r frame position; do
    tail -c +$((index * frame_size + 1)) chosen.rgb | head -c $frame_size >frame.rgb
    "$build_dir/showframe" zelvorant.pak rgb frame.rgb "$position" >check.txt 2>&1 ||
      fail "frame $frame is not the show's frame for $position: $(cat check.txt)"
    index=$((index + 1))
  done <chosen.txt
  echo "ok: $index chosen frames are pixel for pixel the show's frames at their music position"

  # The held row: one picture for all its frames; the ending: the last picture on and on.
  awk -v fps="$fps" "$timing"'
    BEGIN { for (n = 0; frame_start(n) < held_end; n++) if (frame_start(n) >= held_start + 150 && frame_start(n) < held_end - 150) print n + 1 }' >held.txt
  [ "$(sed -n "$(paste -sd, held.txt | sed 's/,/p;/g')p" sums.txt | sort -u | wc -l)" -eq 1 ] ||
    fail "the held row's frames $(head -n 1 held.txt)..$(tail -n 1 held.txt) differ"
  echo "ok: the held row's $(wc -l <held.txt) frames are one picture"
  [ "$(sed -n "${ending_from},${total}p" sums.txt | sort -u | wc -l)" -eq 1 ] ||
    fail "the ending's frames are not all the last picture"
  echo "ok: the ending's $((total - ending_from)) frames hold the last picture"
}

check_lossless_capture 30
check_lossless_capture 40
mv cap30.mkv first.mkv
expect_code 0 "the same capture again" "$capture" --lossless --fps 30 cap30.mkv
cmp -s first.mkv cap30.mkv || fail "two lossless captures of the same show differ"
echo "ok: two captures are the same file, byte for byte"

echo "== scaled"
# 7 frames a second: frame 3 lies in order 0, frame 37 in the held title.
for size in 1600x960 1920x1080 1920x1440 640x600; do
  before=$failures
  expect_code 0 "a capture at $size" "$capture" --lossless --fps 7 --size "$size" "scaled.mkv"
  for frame in 3 37; do
    position=$(awk -v fps=7 -v n=$frame "$timing"'BEGIN { p = position(frame_start(n)); print (margin >= 150 ? p : "near") }')
    ffmpeg -y -v error -i scaled.mkv -map 0:v -vf "select=eq(n\,$frame)" -frames:v 1 -f rawvideo -pix_fmt rgb24 frame.rgb
    "$build_dir/showframe" zelvorant.pak "rgb:$size" frame.rgb "$position" >check.txt 2>&1 ||
      fail "$size frame $frame is not the show's frame for $position in its place: $(cat check.txt)"
  done
  [ "$failures" -eq "$before" ] && echo "ok: at $size the picture sits between black bars as it should"
done

echo "== the default .mp4"
expect_code 0 "a default capture" "$capture" show.mp4
streams=$(ffprobe -v error -show_entries stream=codec_name,pix_fmt,width,height,sample_rate,channels,r_frame_rate -of csv=p=0 show.mp4)
[ "$streams" = "$(printf 'h264,640,480,yuv420p,60/1\naac,44100,2,0/0')" ] || fail "show.mp4's streams: $streams"
read -r total < <(awk -v fps=60 "$timing"'BEGIN { print show_frames() }')
frames=$(frame_sums show.mp4 | wc -l)
# At 60 frames/s the end falls near a frame: one either way is the module's tick rounding.
[ $((frames - total)) -ge -1 ] && [ $((frames - total)) -le 1 ] || fail "show.mp4 has $frames frames, the show lasts $total"
ffmpeg -y -v error -i show.mp4 -f null - 2>decode.txt && [ ! -s decode.txt ] || fail "show.mp4 does not decode cleanly: $(cat decode.txt)"
echo "ok: show.mp4 holds H.264 4:2:0 and AAC, $frames frames, and decodes cleanly"

echo "== 1920x1080 .mp4"
# Encoded with B-frames and lookahead: every frame must still come out once, in its place and
# order, and the file last as long as its frames.
expect_code 0 "a 1920x1080 capture" "$capture" --fps 30 --size 1920x1080 large.mp4
streams=$(ffprobe -v error -show_entries stream=codec_name,pix_fmt,width,height,sample_rate,channels,r_frame_rate -of csv=p=0 large.mp4)
[ "$streams" = "$(printf 'h264,1920,1080,yuv420p,30/1\naac,44100,2,0/0')" ] || fail "large.mp4's streams: $streams"
read -r total < <(awk -v fps=30 "$timing"'BEGIN { print show_frames() }')
frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 large.mp4)
[ "$frames" = "$total" ] || fail "large.mp4 has $frames frames, the show lasts $total"
# Lengths in milliseconds: the video's, the file's, and the sound's (within one AAC frame).
read -r video_length file_length sound_length < <(
  ffprobe -v error -show_entries stream=duration:format=duration -of default=nw=1:nk=1 large.mp4 |
    awk '{ l[NR] = int($1 * 1000 + 0.5) } END { print l[1], l[3], l[2] }')
want=$((total * 1000 / 30))
for check in "video $video_length" "file $file_length"; do
  read -r what length <<<"$check"
  [ $((length - want)) -ge -1 ] && [ $((length - want)) -le 1 ] ||
    fail "large.mp4's $what lasts $length ms, its $total frames $want ms"
done
[ $((sound_length - want)) -ge -24 ] && [ $((sound_length - want)) -le 24 ] ||
  fail "large.mp4's sound lasts $sound_length ms, its frames $want ms"
# Frame by frame against the lossless capture at 30 frames/s, scaled into its place by ffmpeg
# (paired by their numbers: Matroska keeps whole milliseconds): a frame out of order or a
# picture out of place would be far off.
ffmpeg -v error -i large.mp4 -i first.mkv -lavfi \
  "[1:v]setpts=N/30/TB,scale=1440:1080:flags=area,pad=1920:1080:240:0,format=rgb24[ref];[0:v]setpts=N/30/TB,format=rgb24[big];[big][ref]psnr=stats_file=psnr.txt" \
  -f null - 2>decode.txt || fail "comparing large.mp4: $(cat decode.txt)"
least=$(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { split($i, p, ":"); v = p[2] == "inf" ? 99 : p[2]; if (n++ == 0 || v < m) m = v } }
  END { print n + 0, m + 0 }' psnr.txt)
read -r compared worst <<<"$least"
[ "$compared" -eq "$total" ] || fail "compared $compared of large.mp4's frames with the lossless capture's $total"
awk -v w="$worst" 'BEGIN { exit !(w >= 35) }' || fail "a frame of large.mp4 has a PSNR of only $worst dB against the lossless capture's"
echo "ok: large.mp4 holds $frames frames in $video_length ms, each the lossless frame in its place (PSNR $worst dB at worst)"

echo "== the show's music"
# The real show's module at 5 frames a second: its sound up to the ending equals the module as
# rendered by the same renderer in the same slices of 8820 samples.
[ -f "$build_dir/data/mooi.xm" ] || fail "$build_dir/data/mooi.xm has not been built"
(cd "$build_dir" && "$capture" --lossless --fps 5 "$work/show/music.mkv") >out.txt 2>err.txt ||
  fail "capturing the show: $(cat err.txt)"
ffmpeg -y -v error -i music.mkv -map 0:a -f s16le -c:a pcm_s16le music.raw
samples=$(($(stat -c %s music.raw) / 4))
frames=$(frame_sums music.mkv | wc -l)
[ "$samples" -eq $((frames * 8820)) ] || fail "$samples samples under $frames frames"
"$build_dir/moduleaudio" "$build_dir/data/mooi.xm" rendered.raw "$samples" 8820 || fail "moduleaudio"
# The ending takes 1.53 s and the frame under way; before it the sound is the module's.
before=$(((samples - 44100 * 153 / 100 - 2 * 8820) * 4))
cmp -s -n "$before" music.raw rendered.raw || fail "the show's sound differs from the module's: $(cmp -n "$before" music.raw rendered.raw)"
cmp -s music.raw rendered.raw && fail "the ending's slow-down and fade changed nothing"
cmp -s <(tail -c 8000 music.raw) <(head -c 8000 /dev/zero) || fail "the sound does not fade to silence at the end"
echo "ok: $((before / 4)) samples are the module's own, then the slow-down fades to silence"

echo "== refusals"
rm -f ./*.mp4 ./*.mkv ./*.part
while IFS='|' read -r code words args; do
  read -ra argv <<<"$args"
  expect_code "$code" "zvcapture $args" "$capture" "${argv[@]}"
  grep -qF -- "$words" err.txt || fail "zvcapture $args: no '$words' in: $(cat err.txt)"
done <<'CASES'
2|must end in .mp4 or .mkv|show.avi
2|must end in .mp4 or .mkv|show
2|--lossless needs an OUTPUT ending in .mkv|--lossless show.mp4
2|--fps needs a whole number from 1 to 240|--fps 0 show.mp4
2|--fps needs a whole number from 1 to 240|--fps 241 show.mp4
2|--fps needs a whole number from 1 to 240|--fps 29.97 show.mp4
2|--size needs WIDTHxHEIGHT|--size 640 show.mp4
2|--size needs even sides|--size 641x480 show.mp4
2|--quality needs a whole number from 0 to 51|--quality 52 show.mp4
2|--quality has no meaning with --lossless|--quality 10 --lossless show.mkv
2|unknown option '--speed'|--speed 2 show.mp4
2|no OUTPUT named|--fps 30
2|one OUTPUT only|a.mp4 b.mp4
1|cannot write|/nonexistent-folder/show.mp4
1|cannot write|zelvorant.pak/show.mp4
CASES
[ -z "$(ls ./*.mp4 ./*.mkv ./*.part /nonexistent-folder 2>/dev/null)" ] || fail "a refusal left a file: $(ls)"
echo "ok: bad options, endings and folders are refused"

mkdir empty && (cd empty && expect_code 1 "no archive" "$capture" show.mp4 &&
  grep -qF "error: file not found [zelvorant.pak]" err.txt && [ -z "$(ls | grep -v -e out.txt -e err.txt)" ]) ||
  fail "a missing archive: $(cat empty/err.txt)"
echo "ok: a missing archive ends it with the show's message and no file"
mkdir damaged && cp zelvorant.pak damaged/ && head -c 300 /dev/urandom >damaged/zoja.pcx
(cd damaged && expect_code 1 "a damaged picture" "$capture" show.mp4 &&
  grep -qF "error: cannot decode picture [zoja.pcx]" err.txt && [ ! -e show.mp4 ] && [ ! -e show.mp4.part ]) ||
  fail "a damaged picture: $(cat damaged/err.txt)"
echo "ok: a damaged picture ends it with the show's message and no file"

# Interrupted while it works: the show quits its own way, nothing is left under either name.
(cd "$build_dir" && exec "$capture" --fps 240 "$work/show/stopped.mp4") 2>stopped.txt &
pid=$!
# Once frames are being written: more than the container's header in the file.
for ((i = 0; i < 300; i++)); do
  [ "$(stat -c %s stopped.mp4.part 2>/dev/null || echo 0)" -gt 200000 ] && break
  sleep 0.1
done
kill -INT $pid
wait $pid
code=$?
[ "$code" -eq 1 ] || fail "an interrupted capture ended with exit code $code: $(cat stopped.txt)"
[ ! -e stopped.mp4 ] && [ ! -e stopped.mp4.part ] || fail "an interrupted capture left a file"
echo "ok: an interrupted capture ends with exit code 1 and leaves no file"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all capture checks passed"
