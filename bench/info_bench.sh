#!/bin/sh
# Information benchmark: builds a container of many small maps (the subfiles
# of a test fixture saved as stand-alone files under thousands of names, then
# joined), and compares the wall time of `vuk -i` on it with `cat` of the
# same file, and reports the peak memory of `vuk -i`.
#
#   bench/info_bench.sh [--maps N] [--runs N] [WORKDIR]
#
# Default: 4000 maps of 5 subfiles (20000 directory entries, about 50 MB);
# --maps takes up to 10000. Each timing covers 10 runs in a row; the median
# of --runs timings is taken.
# VUK names the binary to measure; by default a Release build is made in
# build-bench. VUK_BEFORE may name a second binary (an earlier build, say),
# timed in the same rounds, so that both face the same load on the machine.
# Needs GNU coreutils (split, stat), od and awk besides. Target: time ratio
# at most 3.
set -eu

. "$(dirname "$0")/common.sh"
root=$bench_root
maps=4000
runs=7
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --maps) maps=$2; shift ;;
    --runs) runs=$2; shift ;;
    *) work=$1 ;;
  esac
  shift
done
[ "$maps" -ge 1 ] && [ "$maps" -le 10000 ] || { echo "--maps takes 1 to 10000"; exit 1; }

bench_vuk
bench_timer

bench_work info "maps big.img time.out list.txt"

cd "$work"
echo "Building the input in $work ..."
fixture="$root/tests/data/map1252.img"

# Unsigned little-endian number of $2 bytes at offset $1 of the fixture.
number() {
  od -An -tu1 -j "$1" -N "$2" "$fixture" |
    awk '{ for (i = NF; i >= 1; --i) v = v * 256 + $i } END { print v + 0 }'
}

# The fixture's map subfiles, each a contiguous run of blocks, as stand-alone
# files named after their type.
rm -rf maps
mkdir maps
block=$((512 << $(number 98 1)))
first=$(($(number 64 1) * 512))
types=""
entry=$((first + 512))
while [ "$(number "$entry" 1)" = 1 ]; do
  type=$(dd if="$fixture" bs=1 skip=$((entry + 9)) count=3 status=none)
  size=$(number $((entry + 12)) 4)
  start=$(number $((entry + 32)) 2)
  dd if="$fixture" of="maps/proto.$type" bs="$block" skip="$start" count=$(((size + block - 1) / block)) status=none
  head -c "$size" "maps/proto.$type" > "maps/one.$type" && mv "maps/one.$type" "maps/proto.$type"
  types="$types $type"
  entry=$((entry + 512))
done

# Every map under its own eight-digit name, 10000000 on: the copies of each
# prototype laid end to end and cut apart again by split, which names the
# pieces (one process per step; starting a process per file takes minutes).
for type in $types; do
  size=$(stat -c %s "maps/proto.$type")
  cp "maps/proto.$type" maps/all
  copies=1
  while [ $copies -lt "$maps" ]; do
    cat maps/all maps/all > maps/two && mv maps/two maps/all
    copies=$((copies * 2))
  done
  head -c $((maps * size)) maps/all > maps/some
  (cd maps && split -b "$size" -d -a 4 --additional-suffix=".$type" some 1000)
  rm maps/all maps/some
done
awk -v n="$maps" -v types="$types" 'BEGIN {
  split(types, t, " ")
  for (i = 0; i < n; ++i) for (k = 1; k in t; ++k) printf "maps/%d.%s\n", 10000000 + i, t[k]
}' > list.txt
# The copies all carry the fixture's map number: the join warns and goes on.
"$VUK" -j -o big.img -@ list.txt >/dev/null 2>&1 || true
[ -s big.img ] || { echo "making the container failed"; exit 1; }
rm -rf maps list.txt
echo "Input: $maps maps, $(stat -c %s big.img) bytes"

# Seconds and peak memory (KiB) of $loops runs of a command in a row: one
# run of either is too short for the timer's hundredths of a second.
loops=10
measure() {
  bench_timed "k=0; while [ \$k -lt $loops ]; do $1; k=\$((k + 1)); done"
}

# Warm the page cache so that both sides read from memory.
cat big.img > /dev/null
info_times=""
cat_times=""
before_times=""
peak=0
before_peak=0
r=1
while [ $r -le "$runs" ]; do
  set -- $(measure "cat big.img > /dev/null")
  cat_times="$cat_times $1"
  set -- $(measure "'$VUK' -i big.img > /dev/null")
  info_times="$info_times $1"
  [ "$2" -gt "$peak" ] && peak=$2
  if [ -n "${VUK_BEFORE:-}" ]; then
    set -- $(measure "'$VUK_BEFORE' -i big.img > /dev/null")
    before_times="$before_times $1"
    [ "$2" -gt "$before_peak" ] && before_peak=$2
  fi
  r=$((r + 1))
done
"$VUK" -i big.img | grep -q "^ 10000001 MPC" || { echo "vuk -i did not list the maps"; exit 1; }

im=$(median "$info_times")
cm=$(median "$cat_times")
echo "cat     seconds for $loops runs:$cat_times (median $cm)"
echo "vuk -i  seconds for $loops runs:$info_times (median $im)"
awk -v i="$im" -v c="$cm" -v p="$peak" 'BEGIN {
  if (c > 0) printf "Ratio vuk -i / cat: %.2f (target <= 3)\n", i / c
  else printf "Ratio vuk -i / cat: cat took less than the timer resolution\n"
  printf "Peak memory of vuk -i: %.1f MiB\n", p / 1024
}'
if [ -n "${VUK_BEFORE:-}" ]; then
  bm=$(median "$before_times")
  echo "before  seconds for $loops runs:$before_times (median $bm)"
  awk -v b="$bm" -v c="$cm" -v p="$before_peak" 'BEGIN {
    if (c > 0) printf "Ratio before / cat: %.2f\n", b / c
    printf "Peak memory before: %.1f MiB\n", p / 1024
  }'
fi
