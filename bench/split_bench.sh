#!/bin/sh
# Split benchmark: builds one large container of many maps, then splits it
# with -s (one image per map), -S (the same for MapSource, with the product
# files) and -G (one family file) and compares each command's wall time with
# `cat` of the same bytes into one file, and reports each command's peak
# memory.
#
#   bench/split_bench.sh [--big] [--busy] [--runs N] [WORKDIR]
#
# Default set: 300 maps of about 1 MiB each (about 300 MiB). --big: 600 maps
# of about 8 MiB (about 4.7 GiB, more than 4 GB), one run. The maps are the
# subfiles of a real fixture map, each with its own map number and a large
# region part, joined by vuk itself. Needs about 3x the container size free
# on WORKDIR's file system. VUK names the binary to measure; by default a
# Release build is made in build-bench. Targets: time ratio at most 1.25
# (-S: 1.35), peak memory under 64 MiB.
#
# --busy: two CPU-bound processes run beside every command, and each
# command is timed against the same command on one thread (VUK_THREADS=1),
# the two in turns. Target: the ratio of the medians at most 1.0.
set -eu

. "$(dirname "$0")/common.sh"
root=$bench_root
big=0
busy=0
runs=7
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --big) big=1; runs=1 ;;
    --busy) busy=1 ;;
    --runs) runs=$2; shift ;;
    *) work=$1 ;;
  esac
  shift
done

if [ $big -eq 1 ]; then maps=600; region_kb=8192; else maps=300; region_kb=1024; fi

bench_vuk
bench_timer

bench_work split "parts out big.img cat.img time.out list.txt"

cd "$work"
echo "Building the input set in $work ..."
rm -rf out
mkdir out
bench_map_corpus $maps $region_kb
total=$(stat -c %s big.img)
echo "Input: $maps maps, $total bytes"

# Seconds and peak memory (KiB) of one run, after the previous output has
# gone and the disk has settled, with the input in memory. No pause before
# it: a virtual machine may hand freed memory back to its host after a
# moment, and a command that has to take it back would measure the host.
measure() {
  rm -rf out cat.img
  mkdir out
  sync
  bench_warm big.img
  bench_timed "$1"
}

if [ $busy -eq 1 ]; then
  bench_busy_start
  echo "Busy: two CPU-bound processes beside every command"
  bench_versus_one_thread -s "'$VUK' -s -o out big.img" $runs
  bench_versus_one_thread -S "'$VUK' -S -f 4321 -m Bench -o out big.img" $runs
  bench_versus_one_thread -G "'$VUK' -G -o out big.img" $runs
  bench_busy_stop
  exit 0
fi

cat_times=""
copy_times=""
s_times=""
m_times=""
g_times=""
s_ratios=""
m_ratios=""
g_ratios=""
s_peak=0
m_peak=0
g_peak=0
r=1
while [ $r -le $runs ]; do
  set -- $(measure "cat big.img > cat.img")
  cat_times="$cat_times $1"
  c=$1
  set -- $(measure "'$VUK' -s -o out big.img")
  s_times="$s_times $1"
  s_ratios="$s_ratios $(ratio "$1" "$c")"
  [ "$2" -gt "$s_peak" ] && s_peak=$2
  # An image per map and the MPS as a data file.
  [ "$(ls out | wc -l)" -eq $((maps + 1)) ] || { echo "-s wrote $(ls out | wc -l) files, not $((maps + 1))"; exit 1; }
  set -- $(measure "'$VUK' -S -f 4321 -m Bench -o out big.img")
  m_times="$m_times $1"
  m_ratios="$m_ratios $(ratio "$1" "$c")"
  [ "$2" -gt "$m_peak" ] && m_peak=$2
  # An image per map and the product files (.mp, the overview .img, .tdb, .mdx and two batches).
  [ "$(ls out | wc -l)" -eq $((maps + 6)) ] || { echo "-S wrote $(ls out | wc -l) files, not $((maps + 6))"; exit 1; }
  [ -s out/mapset.tdb ] || { echo "-S wrote no product file"; exit 1; }
  set -- $(measure "'$VUK' -G -o out big.img")
  g_times="$g_times $1"
  g_ratios="$g_ratios $(ratio "$1" "$c")"
  [ "$2" -gt "$g_peak" ] && g_peak=$2
  [ -s out/FAM_4321.img ] || { echo "-G failed"; exit 1; }
  # A copy that moves every byte through a buffer, as the split must to sum them.
  set -- $(measure "dd if=big.img bs=1M status=none > cat.img")
  copy_times="$copy_times $1"
  r=$((r + 1))
done
rm -rf out cat.img

fastest() { printf '%s\n' $1 | sort -n | head -1; }
cm=$(median "$cat_times"); cf=$(fastest "$cat_times")
dm=$(median "$copy_times"); df=$(fastest "$copy_times")
sm=$(median "$s_times"); sf=$(fastest "$s_times")
mm=$(median "$m_times"); mf=$(fastest "$m_times")
gm=$(median "$g_times"); gf=$(fastest "$g_times")
echo "cat  seconds:$cat_times (median $cm, fastest $cf)"
echo "copy seconds:$copy_times (median $dm, fastest $df)"
echo "-s   seconds:$s_times (median $sm, fastest $sf)"
echo "-S   seconds:$m_times (median $mm, fastest $mf)"
echo "-G   seconds:$g_times (median $gm, fastest $gf)"
echo "-s / cat of the same round:$s_ratios"
echo "-S / cat of the same round:$m_ratios"
echo "-G / cat of the same round:$g_ratios"
# On a shared machine the fastest runs show the cost of the work itself;
# the ratio within each round compares runs that met the same load.
sr=$(median "$s_ratios")
mr=$(median "$m_ratios")
gr=$(median "$g_ratios")
awk -v cm="$cm" -v cf="$cf" -v dm="$dm" -v sm="$sm" -v sf="$sf" -v mm="$mm" -v mf="$mf" -v gm="$gm" -v gf="$gf" \
    -v sp="$s_peak" -v mp="$m_peak" -v gp="$g_peak" -v sr="$sr" -v mr="$mr" -v gr="$gr" 'BEGIN {
  printf "Ratio -s / cat: %.2f fastest, %.2f median, %.2f median within rounds (target <= 1.25)\n", sf / cf, sm / cm, sr
  printf "Ratio -S / cat: %.2f fastest, %.2f median, %.2f median within rounds (target <= 1.35)\n", mf / cf, mm / cm, mr
  printf "Ratio -G / cat: %.2f fastest, %.2f median, %.2f median within rounds (target <= 1.25)\n", gf / cf, gm / cm, gr
  printf "Ratio to the buffered copy (medians): -s %.2f, -S %.2f, -G %.2f\n", sm / dm, mm / dm, gm / dm
  printf "Peak memory of -s: %.1f MiB, of -S: %.1f MiB, of -G: %.1f MiB (target < 64)\n", sp / 1024, mp / 1024, gp / 1024
}'
