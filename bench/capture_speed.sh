#!/usr/bin/env bash
# zvcapture's speed and memory on the whole real show, beside the ffmpeg command line encoding
# the same frames and samples from raw input with the same encoder settings, run after run so
# that both see the same load (the machine's cores are shared). For the default .mp4 (x264
# veryfast CRF 18, 4:2:0 BT.709, AAC 192k) and --lossless .mkv (lossless RGB x264 ultrafast,
# FLAC) at 640x480 and 60 frames/s, then zvcapture alone at 1920x1080. Prints each run's wall
# and CPU seconds, frames/s, times real time and peak resident memory, and each pair's ratio.
# Needs about 7 GB of scratch space for the raw frames (TMPDIR).
# Usage: bash bench/capture_speed.sh BUILD_DIR [RUNS]
set -uo pipefail
build_dir=$(cd "${1:?usage: capture_speed.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-2}
capture="$build_dir/zvcapture"
[ -x "$capture" ] && [ -f "$build_dir/zelvorant.pak" ] || { echo "build zvcapture and the show first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed command: "wall cpu peak_kb" into $work/time.
timed() { /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }; }
report() { # label frames
  read -r wall user system peak <"$work/time"
  awk -v l="$1" -v f="$2" -v w="$wall" -v c="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" -v m="$peak" \
    'BEGIN { printf "%-34s %6.1f s wall %6.1f s CPU %5.0f frames/s %5.2f x real time %4.0f MB peak\n", l, w, c, f / w, f / 60 / w, m / 1024 }'
  echo "$wall" >"$work/last"
}

echo "== the frames and samples, raw, for the command line"
(cd "$build_dir" && "$capture" --lossless "$work/reference.mkv") 2>/dev/null || exit 1
ffmpeg -v error -i "$work/reference.mkv" -map 0:v -f rawvideo -pix_fmt bgr0 "$work/frames.raw"
ffmpeg -v error -i "$work/reference.mkv" -map 0:a -f f32le "$work/sound.raw"
frames=$(($(stat -c %s "$work/frames.raw") / (640 * 480 * 4)))
echo "$frames frames, $(awk -v f="$frames" 'BEGIN { printf "%.1f", f / 60 }') s of show"
raw_input=(-f rawvideo -pix_fmt bgr0 -s 640x480 -r 60 -i "$work/frames.raw" -f f32le -ar 44100 -ac 2 -i "$work/sound.raw")
mp4_settings=(-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p
  -vf scale=out_color_matrix=bt709:out_range=tv -colorspace bt709 -color_primaries bt709 -color_trc bt709
  -c:a aac -b:a 192k -aac_coder fast)
mkv_settings=(-c:v libx264rgb -preset ultrafast -qp 0 -c:a flac -sample_fmt s16)

for ((run = 1; run <= runs; run++)); do
  echo "== run $run of $runs"
  for kind in mp4 mkv; do
    if [ $kind = mp4 ]; then ours=("$work/ours.mp4"); settings=("${mp4_settings[@]}"); else ours=(--lossless "$work/ours.mkv"); settings=("${mkv_settings[@]}"); fi
    (cd "$build_dir" && timed "$capture" "${ours[@]}")
    report "zvcapture .$kind" "$frames"
    own=$(cat "$work/last")
    timed ffmpeg -y -v error "${raw_input[@]}" "${settings[@]}" -fflags +bitexact "$work/cli.$kind"
    report "ffmpeg from raw, .$kind" "$frames"
    awk -v a="$own" -v b="$(cat "$work/last")" 'BEGIN { printf "%-34s %.2f\n", "zvcapture / ffmpeg, time", a / b }'
  done
done

echo "== 1920x1080"
(cd "$build_dir" && timed "$capture" --size 1920x1080 "$work/ours.mp4")
report "zvcapture .mp4 1920x1080" "$frames"
(cd "$build_dir" && timed "$capture" --lossless --size 1920x1080 "$work/ours.mkv")
report "zvcapture --lossless 1920x1080" "$frames"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
