#!/bin/sh
# Overview benchmark: a container of 10,000 small maps (TRE subfiles on a
# grid, written by overview_tiles.py) packaged with -S, which compiles the
# overview map of all 10,000 tiles into mapset.img. Reports the wall time and
# peak memory of the whole -S run and the time between the last write of
# mapset.mp and of mapset.img: the compile of the overview map and its
# writing (file times, so to the clock tick of the file system). Targets:
# the overview in well under a second, peak memory under 64 MiB.
#
#   bench/overview_bench.sh [--tiles N] [WORKDIR]
#
# Needs python3. VUK names the binary to measure; by default a Release build
# is made in build-bench.
set -eu

. "$(dirname "$0")/common.sh"
tiles=10000
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tiles) tiles=$2; shift ;;
    *) work=$1 ;;
  esac
  shift
done

bench_vuk
bench_timer
bench_work overview "tiles.img out"
cd "$work"
python3 "$bench_root/bench/overview_tiles.py" "$tiles" tiles.img
rm -rf out
mkdir out
bench_warm tiles.img
set -- $(bench_timed "\"$VUK\" -S -f 4321 -m Bench -o out tiles.img >/dev/null")
echo "-S of $tiles tiles: $1 s, peak memory $2 KiB"
set -- $(stat -c %.9Y out/mapset.mp out/mapset.img)
awk -v mp="$1" -v img="$2" -v n="$tiles" -v size="$(stat -c %s out/mapset.img)" \
  'BEGIN { printf "overview of %d tiles: %.3f s after the source text, %d bytes\n", n, img - mp, size }'
