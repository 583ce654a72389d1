#!/bin/sh
# Bundle benchmark: builds one container of 240 maps of about 1 MiB each,
# then writes it as a BaseCamp bundle (-B) and compares the wall time with
# `cat` of the same bytes into one file, and reports the peak memory.
#
#   bench/bundle_bench.sh [--runs N] [WORKDIR]
#
# VUK names the binary to measure; by default a Release build is made in
# build-bench. Targets: time ratio at most 1.25, peak memory under 64 MiB.
set -eu

. "$(dirname "$0")/common.sh"
root=$bench_root
runs=5
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    *) work=$1 ;;
  esac
  shift
done
maps=240

bench_vuk
bench_timer

bench_work bundle "parts out big.img cat.img time.out list.txt"

cd "$work"
echo "Building the input set in $work ..."
rm -rf out
mkdir out
bench_map_corpus $maps 1024
echo "Input: $maps maps, $(stat -c %s big.img) bytes"

measure() {
  rm -rf out cat.img
  mkdir out
  sync
  bench_warm big.img
  bench_timed "$1"
}

cat_times=""
b_times=""
ratios=""
peak=0
r=1
while [ $r -le $runs ]; do
  set -- $(measure "cat big.img > cat.img")
  cat_times="$cat_times $1"
  c=$1
  set -- $(measure "'$VUK' -B -f 4321 -m Bench -o out big.img")
  b_times="$b_times $1"
  ratios="$ratios $(ratio "$1" "$c")"
  [ "$2" -gt "$peak" ] && peak=$2
  # A folder per map and the overview's beside the product file.
  [ "$(ls out/Bench.gmap/Product1 | wc -l)" -eq $((maps + 2)) ] || { echo "-B wrote $(ls out/Bench.gmap/Product1 | wc -l) entries"; exit 1; }
  r=$((r + 1))
done
rm -rf out cat.img

cm=$(median "$cat_times")
bm=$(median "$b_times")
echo "cat seconds:$cat_times (median $cm)"
echo "-B  seconds:$b_times (median $bm)"
echo "-B / cat of the same round:$ratios"
awk -v cm="$cm" -v bm="$bm" -v r="$(median "$ratios")" -v p="$peak" 'BEGIN {
  printf "Ratio -B / cat: %.2f median, %.2f median within rounds (target <= 1.25)\n", bm / cm, r
  printf "Peak memory of -B: %.1f MiB (target < 64)\n", p / 1024
}'
