#!/usr/bin/env bash
# zvcapture's speed, memory and file size on the whole real show, beside the ffmpeg command line
# encoding the same frames and samples from raw input, run after run so that both see the same
# load (the machine's cores are shared). At 640x480: the default .mp4 (x264 veryfast CRF 18,
# 4:2:0 BT.709, AAC 192k) and --lossless .mkv (lossless RGB x264 ultrafast, FLAC) with the same
# settings. At 1920x1080 and 3840x2160: the .mp4, the command line scaling the show's frames
# into the picture's place (1440x1080 or 2880x2160, area-averaged) and padding them with black
# bars; both leave the rest of x264's settings to the preset. Then zvcapture --lossless at
# 1920x1080 alone. Prints each run's wall and CPU seconds, frames/s, times real time, peak
# resident memory and file size, each pair's ratios, and the load average.
# Needs about 8 GB of scratch space for the raw frames and the videos (TMPDIR).
# Usage: bash bench/capture_speed.sh BUILD_DIR [RUNS] [SIZE...]
#   SIZE: 640x480, 1920x1080 or 3840x2160; all three when none is named.
set -uo pipefail
build_dir=$(cd "${1:?usage: capture_speed.sh BUILD_DIR [RUNS] [SIZE...]}" && pwd)
runs=${2:-2}
shift $(($# < 2 ? $# : 2))
sizes=("${@:-640x480 1920x1080 3840x2160}")
read -ra sizes <<<"${sizes[*]}"
capture="$build_dir/zvcapture"
[ -x "$capture" ] && [ -f "$build_dir/zelvorant.pak" ] || { echo "build zvcapture and the show first"; exit 1; }
for size in "${sizes[@]}"; do
  case $size in 640x480 | 1920x1080 | 3840x2160) ;; *) echo "no such size here: $size"; exit 1 ;; esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed command: "wall cpu peak_kb" into $work/time.
timed() { /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" </dev/null >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }; }
report() { # label frames file
  read -r wall user system peak <"$work/time"
  local bytes
  bytes=$(stat -c %s "$3")
  awk -v l="$1" -v f="$2" -v w="$wall" -v c="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" -v m="$peak" -v b="$bytes" \
    'BEGIN { printf "%-34s %6.1f s wall %6.1f s CPU %5.0f frames/s %5.2f x real time %4.0f MB peak %7.1f MB file\n", l, w, c, f / w, f / 60 / w, m / 1024, b / 1e6 }'
  echo "$wall $bytes" >"$work/last"
}
compare() { # ours theirs: the ratios of the last two reports
  awk -v a="$1" -v b="$2" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN { split(a, x, " "); split(b, y, " ")
    printf "%-34s %.2f time, %.2f file (load average %s)\n", "zvcapture / ffmpeg", x[1] / y[1], x[2] / y[2], load }'
}

echo "== the frames and samples, raw, for the command line"
(cd "$build_dir" && "$capture" --lossless "$work/reference.mkv") 2>/dev/null || exit 1
ffmpeg -v error -i "$work/reference.mkv" -map 0:v -f rawvideo -pix_fmt bgr0 "$work/frames.raw"
ffmpeg -v error -i "$work/reference.mkv" -map 0:a -f f32le "$work/sound.raw"
rm "$work/reference.mkv"
frames=$(($(stat -c %s "$work/frames.raw") / (640 * 480 * 4)))
echo "$frames frames, $(awk -v f="$frames" 'BEGIN { printf "%.1f", f / 60 }') s of show"
raw_input=(-f rawvideo -pix_fmt bgr0 -s 640x480 -r 60 -i "$work/frames.raw" -f f32le -ar 44100 -ac 2 -i "$work/sound.raw")
yuv=out_color_matrix=bt709:out_range=tv
mp4_settings=(-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:a aac -b:a 192k -aac_coder fast)
mkv_settings=(-c:v libx264rgb -preset ultrafast -qp 0 -c:a flac -sample_fmt s16)

# size | ours (zvcapture's arguments) | the command line's arguments after the raw input
pairs() {
  for size in "${sizes[@]}"; do
    case $size in
    640x480)
      echo "$size|ours.mp4|-vf scale=$yuv ${mp4_settings[*]} cli.mp4"
      echo "$size|--lossless ours.mkv|${mkv_settings[*]} cli.mkv" ;;
    *)
      local width=${size%x*} height=${size#*x}
      # The picture's place: the show's 4:3 at the full height, centred.
      local place=$((height * 4 / 3))
      echo "$size|--size $size ours.mp4|-vf scale=$place:$height:flags=area:$yuv,format=yuv420p,pad=$width:$height:$(((width - place) / 2)):0 ${mp4_settings[*]} cli.mp4" ;;
    esac
  done
}

for ((run = 1; run <= runs; run++)); do
  echo "== run $run of $runs"
  while IFS='|' read -r size our_args their_args; do
    read -ra ours <<<"$our_args"
    read -ra theirs <<<"$their_args"
    kind=${ours[-1]#ours}
    [ "${ours[0]}" = --lossless ] && kind="--lossless $kind"
    (cd "$build_dir" && timed "$capture" "${ours[@]/#ours/$work/ours}") || exit 1
    report "zvcapture $kind $size" "$frames" "$work/${ours[-1]}"
    own=$(cat "$work/last")
    (cd "$work" && timed ffmpeg -y -v error "${raw_input[@]}" "${theirs[@]}" -fflags +bitexact) || exit 1
    report "ffmpeg from raw, $kind $size" "$frames" "$work/${theirs[-1]}"
    compare "$own" "$(cat "$work/last")"
    rm -f "$work"/ours.* "$work"/cli.*
  done < <(pairs)
done

if [[ " ${sizes[*]} " = *" 1920x1080 "* ]]; then
  echo "== 1920x1080 lossless, zvcapture alone"
  (cd "$build_dir" && timed "$capture" --lossless --size 1920x1080 "$work/ours.mkv") || exit 1
  report "zvcapture --lossless 1920x1080" "$frames" "$work/ours.mkv"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
