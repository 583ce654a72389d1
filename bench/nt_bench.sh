#!/bin/sh
# NT conversion benchmark: joins many routable maps with `vuk -j` and with
# `vuk -j -z` side by side and reports the time ratio and the peak memory of
# the conversion. The map is compiled once by mkgmap from synthetic OSM data
# written by tools/genosm.py; its copies get distinct subfile names, so every
# copy is written.
#
#   bench/nt_bench.sh [--maps N] [--grid G] [--runs R] [WORKDIR]
#
# Defaults: 240 copies of a map of a 120 x 120 street grid (about 0.5 MiB
# each), 5 runs. VUK names the binary to measure; by default a Release build
# is made in build-bench. Targets: -j -z at most 1.2 times -j; peak memory
# under 64 MiB. Needs mkgmap, python3 and GNU time.
set -eu

. "$(dirname "$0")/common.sh"
root=$bench_root
maps=240
grid=120
runs=5
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --maps) maps=$2; shift ;;
    --grid) grid=$2; shift ;;
    --runs) runs=$2; shift ;;
    *) work=$1 ;;
  esac
  shift
done

genosm=$root/tools/genosm.py
for tool in mkgmap python3; do
  command -v $tool >/dev/null 2>&1 || { echo "needs $tool"; exit 1; }
done
bench_timer

bench_vuk

bench_work nt "src m*.img joined.img nt.img time.out list.txt"

cd "$work"
echo "Building $maps routable maps in $work ..."
mkdir -p src
python3 "$genosm" src/map.osm 50.0 8.0 "$grid" 7 --pois $((grid * 16)) >/dev/null
(cd src && mkgmap --route --latin1 --mapname=50000001 --output-dir=. map.osm >mkgmap.log 2>&1) ||
  { cat src/mkgmap.log; exit 1; }
# Copies whose subfiles are named 5nnnnnnn, so no two share a name.
python3 - "$maps" src/50000001.img <<'EOF'
import sys
count, source = int(sys.argv[1]), sys.argv[2]
data = bytearray(open(source, "rb").read())
start = data[0x40] * 512
length = int.from_bytes(data[start + 12:start + 16], "little")
for i in range(count):
    name = ("5%07d" % (i + 1)).encode()
    copy = bytearray(data)
    for at in range(start + 512, length, 512):
        if copy[at] == 1 and copy[at + 1:at + 9] != b" " * 8:
            copy[at + 1:at + 9] = name
    open("m%04d.img" % (i + 1), "wb").write(copy)
EOF
ls m*.img > list.txt
total=$(cat m*.img | wc -c)
echo "Inputs: $maps maps, $total bytes in all"

# Seconds and peak memory (KiB) of one run.
measure() {
  rm -f joined.img nt.img
  sync
  bench_timed "$1"
}

plain_times=""
nt_times=""
peak=0
r=1
while [ $r -le $runs ]; do
  set -- $(measure "'$VUK' -j -o joined.img -@ list.txt")
  plain_times="$plain_times $1"
  set -- $(measure "'$VUK' -j -z -o nt.img -@ list.txt")
  nt_times="$nt_times $1"
  [ "$2" -gt "$peak" ] && peak=$2
  [ -s nt.img ] || { echo "join -z failed"; exit 1; }
  r=$((r + 1))
done

pm=$(median "$plain_times")
nm=$(median "$nt_times")
echo "-j    seconds:$plain_times (median $pm)"
echo "-j -z seconds:$nt_times (median $nm)"
awk -v j="$pm" -v z="$nm" -v p="$peak" 'BEGIN {
  printf "Ratio -j -z / -j: %.2f (target <= 1.2)\n", (j > 0 ? z / j : 0)
  printf "Peak memory of -j -z: %.1f MiB (target < 64)\n", p / 1024
}'
