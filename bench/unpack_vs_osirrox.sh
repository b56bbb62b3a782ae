#!/usr/bin/env bash
# Times torvane's CD image unpacker against osirrox on the same image.
#
# Builds a ~200 MB game tree (big and small files in nested folders below
# Data), makes an ISO 9660 + Joliet image of it with xorriso, then unpacks the
# image's Data folder twice, each into a fresh folder:
#   - `torvane x.iso` in a fresh user data folder (XDG_DATA_HOME), headless
#     (--screenshot, SDL_VIDEODRIVER=dummy), then once more: the second run
#     finds the unpacked files, so it is the program's start-up alone, and the
#     difference of the two runs is the time of the unpack;
#   - `osirrox -indev x.iso -extract /Data out`.
# Prints the times (seconds) and the ratio of torvane's unpack to osirrox, and
# checks that both trees are equal.
#
# Slow and disk-hungry (about 800 MB in a temporary folder), so scripts/test
# does not run it. Run it by hand:
#   bench/unpack_vs_osirrox.sh [size in MB, default 200] [raw]
# With "raw" the image is first turned into raw 2352-byte sectors (mode 1,
# "x.bin"), which torvane reads sector by sector; osirrox still reads the ISO.
# The Release binary build/release/torvane is built when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-200}
raw=${2:-}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF >/dev/null
cmake --build build/release --target torvane >/dev/null
torvane=$PWD/build/release/torvane

work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-bench-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The tree: three quarters in 4 MB files, the rest in 16 KB files spread over
# nested folders; plus what the start-up needs (spel.dat, two empty archives).
data=$work/tree/Data
mkdir -p "$data/MenuData"
echo "bench" >"$data/spel.dat"
printf '\0\0' >"$data/MenuData/MenuRcs.IND"
: >"$data/MenuData/MenuRcs.IMG"
printf '\0\0' >"$data/rcs.IND"
: >"$data/rcs.IMG"
big=$((size_mb * 3 / 4 / 4))
for ((i = 0; i < big; i++)); do
  head -c $((4 * 1024 * 1024)) /dev/urandom >"$data/Big File $i.dat"
done
small=$(((size_mb - big * 4) * 64))
for ((i = 0; i < small; i++)); do
  dir="$data/Stages/Stage$((i % 12))/Part$((i / 12 % 8))"
  mkdir -p "$dir"
  head -c 16384 /dev/urandom >"$dir/piece$i.bin"
done

xorriso -outdev "$work/x.iso" -rockridge off -joliet on -padding 0 -map "$work/tree" / -commit >/dev/null 2>&1
image=$work/x.iso
if [[ $raw == raw ]]; then
  python3 - "$work/x.iso" "$work/x.bin" <<'PY'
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
  image=$work/x.bin
fi
echo "image: $(du -m "$image" | cut -f1) MB, $(find "$data" -type f | wc -l) files"

now() { date +%s.%N; }
start_torvane() {
  (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    XDG_DATA_HOME="$work/run/xdg" HOME="$work/run/home" "$torvane" "$image" --screenshot "$work/shot.png")
}

mkdir -p "$work/run/home"
t0=$(now)
start_torvane
t1=$(now)
start_torvane
t2=$(now)
osirrox -indev "$work/x.iso" -extract /Data "$work/osirrox" >/dev/null 2>&1
t3=$(now)

chmod -R u+w "$work/osirrox"
if ! diff -r "$work/run/xdg/Kelvark/Torvane/disc" "$work/osirrox" >/dev/null; then
  echo "the two unpacked trees differ" >&2
  exit 1
fi
awk -v t0="$t0" -v t1="$t1" -v t2="$t2" -v t3="$t3" 'BEGIN {
  whole = t1 - t0; start = t2 - t1; unpack = whole - start; o = t3 - t2
  printf "torvane, whole first run: %.2f s\n", whole
  printf "torvane, start-up alone:  %.2f s\n", start
  printf "torvane, unpack:          %.2f s\n", unpack
  printf "osirrox -extract:         %.2f s\n", o
  printf "ratio torvane unpack / osirrox: %.2f\n", unpack / o
}'
