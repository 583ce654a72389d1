#!/bin/sh
# Join benchmark: builds a large input set by joining random data files and
# the test fixtures into containers, then joins those containers again and
# compares the join's wall time with `cat` of the same inputs into one file,
# and reports the join's peak memory. A third timed run joins the same
# inputs cut into parts of a third of their size (-p), against the same cat.
#
#   bench/join_bench.sh [--big] [--busy] [--runs N] [WORKDIR]
#
# Default set: 3 containers of 6 x 32 MiB data files plus fixtures (about
# 580 MiB joined). --big: 5 containers of 18 x 64 MiB (about 5.8 GB joined,
# more than 4 GB), one run. Needs about 3x the joined size free on WORKDIR's
# file system. VUK names the binary to measure; by default a Release build is
# made in build-bench. Targets: time ratio at most 1.25, peak memory under
# 64 MiB.
#
# --busy: two CPU-bound processes run beside every join, and the join is
# timed against the same join on one thread (VUK_THREADS=1), the two in
# turns. Target: the ratio of the medians at most 1.0.
set -eu

. "$(dirname "$0")/common.sh"
root=$bench_root
big=0
busy=0
runs=5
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

if [ $big -eq 1 ]; then parts=5; blobs=18; blob_mb=64; else parts=3; blobs=6; blob_mb=32; fi

bench_vuk
bench_timer

bench_work join "blob*.dat p*b*.dat part*.img joined.img cat.img copy.img cut*.img time.out map1252.img map1252b.img mapdem.img mapbigdem.img fixstyle.typ"

cd "$work"
echo "Building the input set in $work ..."
head -c $((blob_mb * 1048576)) /dev/urandom > blob.dat
data="$root/tests/data"
cp "$data/map1252.img" "$data/map1252b.img" "$data/mapdem.img" "$data/mapbigdem.img" "$data/fixstyle.typ" .
# Containers of the data files (and, in the first, the maps). An output
# holds one subfile per name, so every container names its data files
# apart: p2b03.dat is the third data file of the second container.
p=1
inputs=""
while [ $p -le $parts ]; do
  names=""
  i=1
  while [ $i -le $blobs ]; do
    n=$(printf 'p%db%02d.dat' $p $i)
    [ -e "$n" ] || ln -s blob.dat "$n"
    names="$names $n"
    i=$((i + 1))
  done
  extra=""
  [ $p -eq 1 ] && extra="map1252.img map1252b.img mapdem.img mapbigdem.img fixstyle.typ"
  "$VUK" -j -a -o part$p.img $names $extra >/dev/null
  inputs="$inputs part$p.img"
  p=$((p + 1))
done
rm -f blob.dat p*b*.dat
total=$(cat $inputs | wc -c)
echo "Inputs: $parts containers, $total bytes in all"
# Parts of a third of the joined size, in MiB (at least 8).
part_mib=$(( total / 3 / 1048576 + 1 ))
[ $part_mib -lt 8 ] && part_mib=8

# Seconds and peak memory (KiB) of one run, after the previous output has
# gone and the disk has settled.
measure() {
  rm -f joined.img cat.img copy.img cut*.img
  sync
  bench_timed "$1"
}

if [ $busy -eq 1 ]; then
  bench_busy_start
  echo "Busy: two CPU-bound processes beside every join"
  bench_versus_one_thread join "'$VUK' -j -o joined.img $inputs" $runs
  bench_busy_stop
  exit 0
fi

join_times=""
cat_times=""
copy_times=""
part_times=""
peak=0
part_peak=0
r=1
while [ $r -le $runs ]; do
  set -- $(measure "cat $inputs > cat.img")
  cat_times="$cat_times $1"
  # A copy that moves every byte through a buffer, as the join must to sum them.
  set -- $(measure "for f in $inputs; do dd if=\$f bs=1M status=none; done > copy.img")
  copy_times="$copy_times $1"
  set -- $(measure "'$VUK' -j -o joined.img $inputs")
  join_times="$join_times $1"
  [ "$2" -gt "$peak" ] && peak=$2
  [ -s joined.img ] || { echo "join failed"; exit 1; }
  joined=$(stat -c %s joined.img)
  set -- $(measure "'$VUK' -j -p $part_mib -o cut.img $inputs")
  part_times="$part_times $1"
  [ "$2" -gt "$part_peak" ] && part_peak=$2
  [ -s cut_2.img ] || { echo "join in parts failed"; exit 1; }
  part_files=$(ls cut*.img | wc -l)
  r=$((r + 1))
done
rm -f joined.img cat.img copy.img cut*.img

jm=$(median "$join_times")
pm=$(median "$part_times")
cm=$(median "$cat_times")
dm=$(median "$copy_times")
echo "Joined file: $joined bytes"
echo "cat  seconds:$cat_times (median $cm)"
echo "copy seconds:$copy_times (median $dm)"
echo "join seconds:$join_times (median $jm)"
echo "-p $part_mib seconds:$part_times (median $pm), $part_files parts"
awk -v j="$jm" -v c="$cm" -v d="$dm" -v p="$peak" -v q="$pm" -v qp="$part_peak" 'BEGIN {
  ratio = c > 0 ? j / c : 0
  printf "Ratio join / cat: %.2f (target <= 1.25)\n", ratio
  printf "Ratio join / buffered copy: %.2f\n", (d > 0 ? j / d : 0)
  printf "Peak memory of the join: %.1f MiB (target < 64)\n", p / 1024
  printf "Ratio join in parts / cat: %.2f (target <= 1.25)\n", (c > 0 ? q / c : 0)
  printf "Peak memory of the join in parts: %.1f MiB (target < 64)\n", qp / 1024
}'
