#!/bin/sh
# In-place modification benchmark: builds one large container by joining
# random data files and the test maps, then times header and TRE edits of
# -w on it. The edits touch only the bytes they change, so they take
# milliseconds whatever the size of the file.
#
#   bench/modify_bench.sh [--runs N] [--mb SIZE] [WORKDIR]
#
# Default: 8 data files of 64 MiB (about 512 MiB joined), 5 runs of each
# edit. Needs about twice the joined size free on WORKDIR's file system.
# VUK names the binary to measure; by default a Release build is made in
# build-bench. Target: every edit well under 100 ms (the time to read the
# file once is printed beside it).
set -eu

. "$(dirname "$0")/common.sh"
root=$bench_root
runs=5
blob_mb=64
blobs=8
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --mb) blob_mb=$2; shift ;;
    *) work=$1 ;;
  esac
  shift
done

bench_vuk

bench_work modify "blob*.dat big.img map1252.img map1252b.img mapdem.img gmapsupp2.img fixstyle.typ"

cd "$work"
echo "Building the container in $work ..."
head -c $((blob_mb * 1048576)) /dev/urandom > blob.dat
i=1
names=""
while [ $i -le $blobs ]; do
  n=$(printf 'blob%02d.dat' $i)
  [ -e "$n" ] || ln -s blob.dat "$n"
  names="$names $n"
  i=$((i + 1))
done
data="$root/tests/data"
cp "$data/map1252.img" "$data/map1252b.img" "$data/mapdem.img" "$data/fixstyle.typ" .
# The maps come last, behind the data, so their TRE headers lie deep in the file.
"$VUK" -j -a -o big.img $names fixstyle.typ map1252.img map1252b.img mapdem.img >/dev/null
rm -f blob*.dat
size=$(stat -c %s big.img)
echo "Container: $size bytes"

# Milliseconds of one run of the command (its output must not fail).
ms() {
  start=$(date +%s%N)
  sh -c "$1" >/dev/null || { echo "failed: $1"; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
sum() { od -An -v -tu1 "$1" | awk '{ for (i = 1; i <= NF; i++) s += $i } END { print s % 256 }'; }

before=$(sum big.img)
sync
read_ms=$(ms "cat big.img > /dev/null")
report() {
  label=$1
  shift
  times=""
  r=1
  while [ $r -le $runs ]; do
    times="$times $(ms "'$VUK' -w $* big.img")"
    r=$((r + 1))
  done
  printf '%-36s %s ms (runs:%s)\n' "$label" "$(median "$times")" "$times"
}
echo "Reading the whole file once (cat, cached): $read_ms ms"
report "load only, no edit (-f 9999 -h)" -f 9999 -h
report "header date and version (-h -c)" -h -c 2.10
report "TRE priority and parameters (-p -q)" -p 20 -q 1,2,3
report "TRE transparency (-t, -n)" -t
report "map IDs (-e +1)" -e +1
report "label case (-l)" -l
after=$(sum big.img)
echo "Byte sum modulo 256 before $before, after $after"
[ "$before" = "$after" ] || { echo "the byte sum changed"; exit 1; }
