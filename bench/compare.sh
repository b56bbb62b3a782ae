#!/usr/bin/env bash
# Times torvane's decoders and readers side by side with the tools a user
# would compare them with, on the same inputs, and prints one line per codec:
# torvane's time, the tool's time and the ratio (torvane / tool; below 1 is
# faster). Both sides run single-threaded on one core (taskset), and each
# time is the best of several runs.
#
#   mpeg_video  ffmpeg-made MPEG-1 system streams: testsrc2 (20 s, 320x240
#            and 640x480), and pictures where most blocks carry many
#            coefficients: all intra at 768x576 and quantiser scale 2, 3, 4;
#            640x480 with B-pictures at 6, 7, 8 Mbit/s; 352x288 in groups of
#            100 at scale 1 (mandelbrot, life and cellauto sources); 800x600
#            with two B-pictures between references at 2, 4 and 8 Mbit/s
#            (life, mandelbrot, testsrc2 under noise). Decoded and converted
#            to RGBA by time_decode and by ffmpeg's decoder and scaler
#            (-threads 1), each side's CPU time (ffmpeg -benchmark,
#            time_decode's own), side by side in MPEG_RUNS (environment;
#            default 7) interleaved pairs: one line per stream with each
#            side's least time and the least and the median ratio
#   layer2   Layer II sound in system streams of 120 s (tones with noise) at
#            32, 44.1 and 48 kHz, mono, stereo, joint stereo and dual channel
#            (ffmpeg's mp2 encoder; libtwolame for joint and dual), decoded to
#            interleaved samples by time_decode, by ffmpeg's float decoder
#            (-c:a mp2float, to f32le) and by its fixed-point one (-c:a mp2,
#            to s16le), each side's CPU time, in L2_RUNS (environment; default
#            7) interleaved rounds: one line per stream with each side's least
#            time and the least and the median ratio against each decoder
#   cinepak  ffmpeg-made Cinepak AVIs (testsrc and mandelbrot, 320x240 and
#            640x480; and with skipped codebook entries and up to 6 strips,
#            -skip_empty_cb 1 -max_strips 6, at 480x272 and 640x480): the
#            whole film (time_decode) against ffmpeg's decoder (-threads 1,
#            -benchmark, -f null), and the frames of later passes over it
#            (bench_cinepak) against ffmpeg's decode calls in the passes of
#            -stream_loop after its first; CPU time, CINEPAK_RUNS
#            (environment; default 9) interleaved runs: one line per stream
#            with each side's least time and the least and the median ratio
#   glyphs   the printable ASCII and Latin-1 letters of the DejaVu faces
#            (Sans, Serif, Mono, their bold and slanted forms) at 9 and 13 px,
#            Sans also at 24 and 48, and of the Liberation Sans and Serif
#            faces (regular, bold, italic, bold italic; fonts-liberation) at
#            8, 9, 11, 13 and 16 px: the font reader's outline and our
#            rasteriser against FreeType's unhinted FT_Load_Glyph +
#            FT_Render_Glyph (both in bench_glyphs, CPU time); one line per
#            face and size with the least and the median ratio of the runs.
#            `time_decode glyphs FONT PX` times any other font by hand
#   unpack   a ~200 MB ISO 9660 + Joliet image made by xorriso (big and
#            small files in nested folders), also as raw 2352-byte sectors:
#            `torvane image --screenshot` in a fresh user data folder, less
#            the same start-up without the unpack, against
#            `osirrox -indev x.iso -extract /Data out`; the trees must agree
#
# Not run by scripts/test: slow (the Cinepak encoder takes minutes) and
# disk-hungry (about 1 GB). Run it by hand:
#   bench/compare.sh [codec...]          (default: every codec)
# Environment: CORE (the core to run on; default the last one), RUNS (best
# of; default 5), UNPACK_MB (image size; default 200). Inputs are made once
# and kept in build/bench-inputs.
set -euo pipefail
# Nothing started here (ffmpeg above all) reads a key typed meanwhile.
exec </dev/null
cd "$(dirname "$0")/.."
root=$PWD
core=${CORE:-$(($(nproc) - 1))}
runs=${RUNS:-5}
inputs=$root/build/bench-inputs
release=$root/build/release
mkdir -p "$inputs"

cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF -DTORVANE_BENCH=ON >/dev/null
cmake --build "$release" --target torvane bench_cinepak bench_glyphs time_decode >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-compare-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

on_core() { taskset -c "$core" "$@"; }
now() { date +%s.%N; }

# line <what> <torvane ms> <tool> <tool ms>
line() {
  awk -v what="$1" -v ours="$2" -v tool="$3" -v theirs="$4" 'BEGIN {
    printf "%-28s torvane %9.3f ms   %-8s %9.3f ms   ratio %5.2f\n", what, ours, tool, theirs, ours / theirs }'
}

# The best real time (ms) of each benchmark of a Google Benchmark program
# run `runs` times (so that the benchmarks of one run alternate with those
# of the next): lines "<name> <ms>".
best_benchmarks() {
  local i
  for ((i = 0; i < runs; i++)); do on_core "$@" --benchmark_format=csv 2>/dev/null; done | awk -F, '
    /^"BM_/ {
      name = $1; gsub(/"/, "", name)
      t = $3; if ($5 == "ns") t /= 1e6; else if ($5 == "us") t /= 1e3; else if ($5 == "s") t *= 1e3
      if (!(name in best) || t < best[name]) best[name] = t
    }
    END { for (n in best) print n, best[n] }'
}

# The smallest of the numbers on standard input.
least() { sort -g | head -n 1; }

# best_time command...: the smallest of runs times the command reports.
best_time() {
  local best="" t i
  for ((i = 0; i < runs; i++)); do
    t=$(on_core "$@" 2>&1 | awk '
      /^bench: utime=/ { sub("utime=", "", $2); sub("stime=", "", $3); print $2 + $3 }
      /^[0-9]+ [0-9.]+$/ { print $2 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}

# timed_line name torvane-command... -- tool-name tool-command...: both
# commands' best CPU times, as a line.
timed_line() {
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
  line "$name" "$(awk -v s="$ours" 'BEGIN { print s * 1000 }')" "$tool" "$(awk -v s="$theirs" 'BEGIN { print s * 1000 }')"
}

ffmpeg_make() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# MPEG-1 video, decoded and converted to RGBA, against ffmpeg's decoder and
# scaler writing RGBA: each stream made once into build/bench-inputs
# (name|lavfi source|frames|encoder options), then timed in pairs.
mpeg_video() {
  local life='life=rate=25:mold=10:ratio=0.3:seed=7:life_color=#00ff00:death_color=#c83232'
  local cells='cellauto=rate=25:rule=110:seed=7:scroll=1'
  local streams=(
    "testsrc2 320x240|testsrc2=size=320x240:rate=25|500|-bf 2 -b:v 1200k"
    "testsrc2 640x480|testsrc2=size=640x480:rate=25|500|-bf 2 -b:v 4000k"
    "intra 768x576 q2 mandelbrot|mandelbrot=size=768x576:rate=25|180|-g 1 -q:v 2"
    "intra 768x576 q3 life|$life:size=768x576|180|-g 1 -q:v 3"
    "intra 768x576 q4 cellauto|$cells:size=768x576|180|-g 1 -q:v 4"
    "B 640x480 6M mandelbrot|mandelbrot=size=640x480:rate=25|250|-bf 3 -b:v 6M"
    "B 640x480 7M cellauto|$cells:size=640x480|250|-bf 2 -b:v 7M"
    "B 640x480 8M life|$life:size=640x480|250|-bf 3 -b:v 8M"
    "gop100 352x288 q1 mandelbrot|mandelbrot=size=352x288:rate=25|500|-g 100 -q:v 1"
    "B 800x600 2M life|$life:size=800x600|250|-bf 2 -b:v 2M"
    "B 800x600 4M mandelbrot|mandelbrot=size=800x600:rate=25|250|-bf 2 -b:v 4M"
    "B 800x600 8M noise|testsrc2=size=800x600:rate=25,noise=alls=20:allf=t+u:all_seed=7|250|-bf 2 -b:v 8M -maxrate 8M -bufsize 4M"
  )
  local n=${MPEG_RUNS:-7} spec name source frames options file i
  local -a encoder
  for spec in "${streams[@]}"; do
    IFS='|' read -r name source frames options <<<"$spec"
    read -ra encoder <<<"$options"
    file=$inputs/mpeg-${name// /-}.mpg
    if [[ ! -s $file ]]; then
      ffmpeg -hide_banner -loglevel fatal -y -f lavfi -i "$source" -frames:v "$frames" -c:v mpeg1video "${encoder[@]}" \
        -f mpeg "$file.tmp.mpg"
      mv "$file.tmp.mpg" "$file"
    fi
    for ((i = 0; i < n; i++)); do
      on_core "$release/bench/time_decode" mpeg-video "$file" | awk '{ print "ours", $2 }'
      on_core ffmpeg -nostdin -benchmark -threads 1 -filter_threads 1 -i "$file" -map 0:v -f rawvideo -pix_fmt rgba \
        -y /dev/null 2>&1 | awk '/^bench: utime=/ { sub("utime=", "", $2); sub("stime=", "", $3); print "ffmpeg", $2 + $3 }'
    done | awk -v what="mpeg1 $name" '
      $1 == "ours" { ours = $2 * 1000; next }
      {
        theirs = $2 * 1000; r[++m] = ours / theirs
        if (m == 1 || ours < best_ours) best_ours = ours
        if (m == 1 || theirs < best_theirs) best_theirs = theirs
      }
      END {
        for (i = 2; i <= m; i++) for (j = i; j > 1 && r[j - 1] > r[j]; j--) { x = r[j]; r[j] = r[j - 1]; r[j - 1] = x }
        median = (m % 2) ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2
        printf "%-40s torvane %9.3f ms   ffmpeg %9.3f ms   ratio min %5.2f median %5.2f\n", what, best_ours, best_theirs,
          r[1], median
      }'
  done
}

# MPEG-1 Layer II sound in system streams, against ffmpeg's float (mp2float)
# and fixed-point (mp2) decoders: each stream made once into
# build/bench-inputs (name|rate|channels|kbit/s|encoder), then timed in
# rounds of the three.
layer2() {
  local streams=(
    "stereo 44.1k 192|44100|2|192|mp2"
    "mono 44.1k 96|44100|1|96|mp2"
    "stereo 48k 256|48000|2|256|mp2"
    "stereo 48k 64|48000|2|64|mp2"
    "mono 48k 160|48000|1|160|mp2"
    "stereo 32k 128|32000|2|128|mp2"
    "mono 32k 48|32000|1|48|mp2"
    "joint 44.1k 128|44100|2|128|libtwolame -mode joint_stereo"
    "joint 48k 192|48000|2|192|libtwolame -mode joint_stereo"
    "dual 32k 192|32000|2|192|libtwolame -mode dual_channel"
  )
  local sound="aevalsrc=0.3*sin(440*2*PI*t)+0.2*(random(0)-0.5)|0.2*sin(660*2*PI*t)+0.1*(random(1)-0.5)"
  local n=${L2_RUNS:-7} spec name rate channels kbps codec file i
  local -a encoder
  for spec in "${streams[@]}"; do
    IFS='|' read -r name rate channels kbps codec <<<"$spec"
    read -ra encoder <<<"$codec"
    file=$inputs/layer2-${name// /-}.mpg
    if [[ ! -s $file ]]; then
      ffmpeg_make -f lavfi -i "$sound:s=$rate:d=120" -ac "$channels" -c:a "${encoder[@]}" -b:a "${kbps}k" \
        -f mpeg "$file.tmp.mpg"
      mv "$file.tmp.mpg" "$file"
    fi
    for ((i = 0; i < n; i++)); do
      on_core "$release/bench/time_decode" mpeg-audio "$file" | awk '{ print "ours", $2 }'
      on_core ffmpeg -nostdin -benchmark -threads 1 -c:a mp2float -i "$file" -map 0:a -f f32le -y /dev/null 2>&1 |
        awk '/^bench: utime=/ { sub("utime=", "", $2); sub("stime=", "", $3); print "float", $2 + $3 }'
      on_core ffmpeg -nostdin -benchmark -threads 1 -c:a mp2 -i "$file" -map 0:a -f s16le -y /dev/null 2>&1 |
        awk '/^bench: utime=/ { sub("utime=", "", $2); sub("stime=", "", $3); print "fixed", $2 + $3 }'
    done | awk -v what="layer II $name" '
      function least_median(r, m, i, j, x) {
        for (i = 2; i <= m; i++) for (j = i; j > 1 && r[j - 1] > r[j]; j--) { x = r[j]; r[j] = r[j - 1]; r[j - 1] = x }
        return sprintf("ratio min %5.2f median %5.2f", r[1], (m % 2) ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2)
      }
      $1 == "ours" { ours = $2 * 1000; if (!m || ours < best_ours) best_ours = ours; next }
      $1 == "float" { t = $2 * 1000; rf[++m] = ours / t; if (m == 1 || t < best_float) best_float = t; next }
      $1 == "fixed" { t = $2 * 1000; rx[++k] = ours / t; if (k == 1 || t < best_fixed) best_fixed = t }
      END {
        printf "%-24s torvane %7.1f ms   mp2float %7.1f ms %s   mp2 %7.1f ms %s\n", what, best_ours, best_float,
          least_median(rf, m), best_fixed, least_median(rx, k)
      }'
  done
}

# Cinepak AVIs made by ffmpeg's encoder, each once into build/bench-inputs
# (name|lavfi source|frames|encoder options), then timed in CINEPAK_RUNS
# interleaved runs, each side's CPU time. The film: time_decode (opening the
# file, then every frame through the film player, one call a frame) against
# ffmpeg -benchmark reading and decoding every frame into its decoder's own
# RGB24 pictures (-f null: neither side converts or writes its pictures).
# Per frame: passes over the opened film (bench_cinepak) against ffmpeg's
# decode calls in the passes after its first (-stream_loop, -benchmark_all),
# so that what the first pass pays once on either side (fresh memory for the
# file and the pictures) is left out.
cinepak() {
  local skip='-skip_empty_cb 1 -max_strips 6'
  local streams=(
    "testsrc 320x240|testsrc=size=320x240:rate=25|50|"
    "mandelbrot 320x240|mandelbrot=size=320x240:rate=25|50|"
    "testsrc 640x480|testsrc=size=640x480:rate=25|25|"
    "mandelbrot 640x480|mandelbrot=size=640x480:rate=25|25|"
    "testsrc 480x272 skip 6 strips|testsrc=size=480x272:rate=25|60|$skip"
    "mandelbrot 480x272 skip 6 strips|mandelbrot=size=480x272:rate=25|60|$skip"
    "testsrc 640x480 skip 6 strips|testsrc=size=640x480:rate=25|40|$skip"
    "mandelbrot 640x480 skip 6 strips|mandelbrot=size=640x480:rate=25|40|$skip"
  )
  local n=${CINEPAK_RUNS:-9} loops=9 spec name source frames options file i
  local -a encoder
  for spec in "${streams[@]}"; do
    IFS='|' read -r name source frames options <<<"$spec"
    read -ra encoder <<<"$options"
    file=$inputs/cinepak-${name// /-}.avi
    if [[ ! -s $file ]]; then
      ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$source" -frames:v "$frames" -c:v cinepak "${encoder[@]}" \
        "$file.tmp.avi"
      mv "$file.tmp.avi" "$file"
    fi
    for ((i = 0; i < n; i++)); do
      on_core "$release/bench/time_decode" cinepak "$file" | awk '{ print "film", $2 * 1000 }'
      on_core ffmpeg -nostdin -benchmark -threads 1 -i "$file" -map 0:v -f null - 2>&1 | tr '\r' '\n' |
        awk '/^bench: utime=/ { sub("utime=", "", $2); sub("stime=", "", $3); print "ffmpeg-film", ($2 + $3) * 1000 }'
      TORVANE_BENCH_AVI=$file on_core "$release/bench/bench_cinepak" --benchmark_filter=BM_DecodeFilmFile \
        --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null | awk -F, -v frames="$frames" '
          /^"BM_/ { t = $4; if ($5 == "ns") t /= 1e3; else if ($5 == "ms") t *= 1e3; else if ($5 == "s") t *= 1e6
                    print "frame", t / frames }'
      on_core ffmpeg -nostdin -benchmark_all -threads 1 -stream_loop "$loops" -i "$file" -map 0:v -f null - 2>&1 |
        tr '\r' '\n' | awk -v loops="$loops" -v frames="$frames" '
          /decode_video/ { c++; t[c] = 0; for (i = 2; i <= NF; i++) if ($i == "user" || $i == "sys") t[c] += $(i - 1) }
          END { for (i = int(c / (loops + 1)) + 1; i <= c; i++) later += t[i]; print "ffmpeg-frame", later / loops / frames }'
    done | awk -v what="cinepak $name" '
      function sort(a, m,   i, j, x) { for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { x = a[j]; a[j] = a[j - 1]; a[j - 1] = x } }
      function median(a, m) { return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
      function least(v, best) { return best == "" || v < best ? v : best }
      $1 == "film" { film = $2; best_film = least(film, best_film); next }
      $1 == "ffmpeg-film" { rf[++m] = film / $2; best_ffilm = least($2, best_ffilm); next }
      $1 == "frame" { frame = $2; best_frame = least(frame, best_frame); next }
      $1 == "ffmpeg-frame" { rp[++k] = frame / $2; best_fframe = least($2, best_fframe) }
      END {
        sort(rf, m); sort(rp, k)
        printf "%-40s film: torvane %7.2f ms ffmpeg %7.2f ms ratio min %5.2f median %5.2f | per frame: torvane %6.1f us ffmpeg %6.1f us ratio min %5.2f median %5.2f\n",
          what, best_film, best_ffilm, rf[1], median(rf, m), best_frame, best_fframe, rp[1], median(rp, k)
      }'
  done
}

# Each face and size of bench_glyphs, ours and FreeType's side by side in
# every run; GLYPH_RUNS runs (environment; default 7), so that a busy
# moment hits both sides alike.
# Per case: the least CPU time of each side, and the least and the median
# of the runs' ratios.
glyphs() {
  local n=${GLYPH_RUNS:-7} i
  for ((i = 0; i < n; i++)); do
    on_core "$release/bench/bench_glyphs" --benchmark_filter='BM_Glyphs/' --benchmark_min_time=0.2 \
      --benchmark_format=csv 2>/dev/null
  done | awk -F, '
    /^"BM_Glyphs\// {
      name = $1; gsub(/"/, "", name)
      t = $4; if ($5 == "ns") t /= 1e6; else if ($5 == "us") t /= 1e3; else if ($5 == "s") t *= 1e3
      split(name, part, "/")  # BM_Glyphs, face, px, side
      key = part[2] " " part[3] " px"
      if (part[4] == "ours") { ours = t; next }
      if (!(key in seen)) { seen[key] = 1; order[++cases] = key }
      runs[key]++
      ratio[key, runs[key]] = ours / t
      if (!(key in best_ours) || ours < best_ours[key]) best_ours[key] = ours
      if (!(key in best_ft) || t < best_ft[key]) best_ft[key] = t
    }
    END {
      for (c = 1; c <= cases; c++) {
        key = order[c]; m = runs[key]
        for (i = 1; i <= m; i++) r[i] = ratio[key, i]
        for (i = 2; i <= m; i++) for (j = i; j > 1 && r[j - 1] > r[j]; j--) { x = r[j]; r[j] = r[j - 1]; r[j - 1] = x }
        median = (m % 2) ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2
        printf "glyphs %-34s torvane %7.3f ms   FreeType %7.3f ms   ratio min %5.2f median %5.2f\n",
          key, best_ours[key], best_ft[key], r[1], median
      }
    }'
}

# The game tree of the unpack image: three quarters in 4 MB files, the rest
# in 16 KB files in nested folders, and what the start-up needs (spel.dat,
# two empty archives); as an ISO made by xorriso and as raw sectors.
make_unpack_images() {
  local size_mb=${UNPACK_MB:-200}
  local iso=$inputs/unpack-$size_mb.iso
  if [[ ! -s $iso ]]; then
    local tree=$work/tree data=$work/tree/Data i
    mkdir -p "$data/MenuData"
    echo "bench" >"$data/spel.dat"
    printf '\0\0' >"$data/MenuData/MenuRcs.IND"
    : >"$data/MenuData/MenuRcs.IMG"
    printf '\0\0' >"$data/rcs.IND"
    : >"$data/rcs.IMG"
    local big=$((size_mb * 3 / 4 / 4))
    for ((i = 0; i < big; i++)); do head -c $((4 * 1024 * 1024)) /dev/urandom >"$data/Big File $i.dat"; done
    local small=$(((size_mb - big * 4) * 64))
    for ((i = 0; i < small; i++)); do
      local dir="$data/Stages/Stage$((i % 12))/Part$((i / 12 % 8))"
      mkdir -p "$dir"
      head -c 16384 /dev/urandom >"$dir/piece$i.bin"
    done
    xorriso -outdev "$iso.tmp" -rockridge off -joliet on -padding 0 -map "$tree" / -commit >/dev/null 2>&1
    mv "$iso.tmp" "$iso"
    rm -rf "$tree"
  fi
  if [[ ! -s ${iso%.iso}.bin ]]; then
    python3 - "$iso" "${iso%.iso}.bin.tmp" <<'PY'
import sys
src, dst = sys.argv[1], sys.argv[2]
sync = b"\x00" + b"\xff" * 10 + b"\x00"
bcd = lambda v: bytes([(v // 10) << 4 | v % 10])
with open(src, "rb") as i, open(dst, "wb") as o:
    n = 0
    while True:
        block = i.read(2048)
        if not block:
            break
        a = n + 150
        o.write(sync + bcd(a // 4500) + bcd(a // 75 % 60) + bcd(a % 75) + b"\x01"
                + block.ljust(2048, b"\0") + b"\0" * 288)
        n += 1
PY
    mv "${iso%.iso}.bin.tmp" "${iso%.iso}.bin"
  fi
  echo "$iso"
}

# Seconds of one headless start of torvane on an image in the user data
# folder `$1` (unpacking it when the folder has no disc yet).
start_torvane() {
  local s e
  s=$(now)
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    XDG_DATA_HOME="$1" HOME="$work/home" taskset -c "$core" "$release/torvane" "$2" --screenshot "$work/shot.png" 2>/dev/null)
  e=$(now)
  awk -v s="$s" -v e="$e" 'BEGIN { print e - s }'
}

unpack() {
  local iso
  iso=$(make_unpack_images)
  mkdir -p "$work/home"
  # osirrox, best of the runs.
  local theirs i s e
  theirs=$(for ((i = 0; i < runs; i++)); do
    rm -rf "$work/osirrox"
    s=$(now)
    on_core osirrox -indev "$iso" -extract /Data "$work/osirrox" >/dev/null 2>&1
    e=$(now)
    awk -v s="$s" -v e="$e" 'BEGIN { print (e - s) * 1000 }'
  done | least)
  chmod -R u+w "$work/osirrox"
  local image
  for image in "$iso" "${iso%.iso}.bin"; do
    local whole start
    whole=$(for ((i = 0; i < runs; i++)); do
      rm -rf "$work/xdg"
      start_torvane "$work/xdg" "$image"
    done | least)
    start=$(for ((i = 0; i < runs; i++)); do start_torvane "$work/xdg" "$image"; done | least)
    if ! diff -r "$work/xdg/Kelvark/Torvane/disc" "$work/osirrox" >/dev/null; then
      echo "unpack: the trees of torvane and osirrox differ" >&2
      return 1
    fi
    local what="unpack $(du -m "$image" | cut -f1) MB .${image##*.}"
    line "$what" "$(awk -v w="$whole" -v s="$start" 'BEGIN { print (w - s) * 1000 }')" osirrox "$theirs"
  done
  rm -rf "$work/xdg" "$work/osirrox"
}

codecs=(mpeg_video layer2 cinepak glyphs unpack)
for codec in "${@:-${codecs[@]}}"; do
  "$codec"
done
