#!/usr/bin/env bash
# Times torvane's decoders against the reference tools on the same inputs and
# prints one line per codec: both times, and torvane's time divided by the
# tool's.
#
#   bench/compare.sh [codec ...]      (default: every codec in the list below)
#
# Each side runs single-threaded on one core (taskset -c $CORE, default the
# last core). A time is the user + system CPU time of the decoding alone, as
# each side reports it (ffmpeg -benchmark; time_decode's second number), so
# that start-up is left out (ffmpeg's is about 0.3 s); the best of $RUNS runs
# (default 5) counts. The inputs are made with the tools in a temporary
# folder. torvane's side is bench/time_decode, built in Release in
# build/release. Not run by scripts/test.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
CORE=${CORE:-$(($(nproc) - 1))}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_BENCH=ON >/dev/null
cmake --build build/release --target time_decode >/dev/null
time_decode=$PWD/build/release/bench/time_decode
work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# best_time command...: the smallest of $RUNS times the command reports.
best_time() {
  local best="" t i
  for ((i = 0; i < RUNS; i++)); do
    t=$(taskset -c "$CORE" "$@" 2>&1 | awk '
      /^bench: utime=/ { sub("utime=", "", $2); sub("stime=", "", $3); print $2 + $3 }
      /^[0-9]+ [0-9.]+$/ { print $2 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}

# line name torvane-command... -- tool-name tool-command...
line() {
  local name=$1 ours theirs tool
  shift
  local -a mine=()
  while [[ $1 != -- ]]; do
    mine+=("$1")
    shift
  done
  tool=$2
  shift 2
  ours=$(best_time "${mine[@]}")
  theirs=$(best_time "$@")
  awk -v n="$name" -v o="$ours" -v t="$theirs" -v tool="$tool" \
    'BEGIN { printf "%-24s torvane %7.3f s   %-8s %7.3f s   ratio %.2f\n", n, o, tool, t, o / t }'
}

ffmpeg_make() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# MPEG-1 video, decoded and converted to RGBA, against ffmpeg's decoder and
# scaler writing RGBA.
mpeg_video() {
  local size rate
  for size in 320x240:1200k 640x480:4000k; do  # the film's size and bit rate
    rate=${size#*:}
    size=${size%:*}
    ffmpeg_make -f lavfi -i "testsrc2=size=$size:rate=25:duration=20" -c:v mpeg1video -bf 2 -b:v "$rate" \
      -f mpeg "$work/video-$size.mpg"
    line "mpeg1 video $size" "$time_decode" mpeg-video "$work/video-$size.mpg" -- ffmpeg \
      ffmpeg -nostdin -benchmark -threads 1 -filter_threads 1 -i "$work/video-$size.mpg" -map 0:v -f rawvideo -pix_fmt rgba \
      -y /dev/null
  done
}

# MPEG-1 Layer II sound in a system stream, against ffmpeg's fixed-point
# decoder (mp2).
layer2() {
  local spec name channels kbps
  for spec in stereo:2:192 mono:1:96; do
    IFS=: read -r name channels kbps <<<"$spec"
    ffmpeg_make -f lavfi -i "aevalsrc=0.3*sin(440*2*PI*t)+0.2*(random(0)-0.5)|0.2*sin(660*2*PI*t)+0.1*(random(1)-0.5):s=44100:d=120" \
      -ac "$channels" -c:a mp2 -b:a "${kbps}k" -f mpeg "$work/sound-$name.mpg"
    line "layer II 44.1k $name" "$time_decode" mpeg-audio "$work/sound-$name.mpg" -- ffmpeg \
      ffmpeg -nostdin -benchmark -threads 1 -c:a mp2 -i "$work/sound-$name.mpg" -map 0:a -f s16le -y /dev/null
  done
}

# The codecs, one per line.
codecs=(
  mpeg_video
  layer2
)
for codec in "${@:-${codecs[@]}}"; do
  "$codec"
done
