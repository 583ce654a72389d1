# What every benchmark script shares; sourced after it has read its
# arguments into `work` (a folder, or empty for a temporary one).
#
#   bench_vuk                 VUK names the binary to measure; by default a
#                             Release build is made in build-bench
#   bench_timer               GNU time in `timer`, or the script stops
#   bench_work NAME FILES     the work folder (made under /tmp as
#                             vuk-NAME-bench.* when none was given); on exit
#                             FILES (patterns, relative to it) are removed,
#                             and the folder itself when it was made here
#   bench_timed "COMMAND"     runs a shell command line once in the work
#                             folder and prints its wall time in seconds, to
#                             the microsecond (GNU time gives hundredths, too
#                             coarse for runs of a tenth of a second), and
#                             its peak memory in KiB
#   bench_warm FILES          reads the files once, so that the next timed
#                             command finds them in memory: a machine may
#                             page out file cache that has not been used for
#                             a few seconds, and a command that had to read
#                             its input from the disk would measure the disk
#   median "LIST"             the median of a list of numbers
#   ratio A B                 A / B to two decimals (0 when B is 0): a
#                             command's time against cat's
#   bench_busy_start          starts two CPU-bound processes at normal
#                             priority, a machine busy with other work;
#                             they end with bench_busy_stop or on exit. It
#                             returns after a minute, once the machine's
#                             load average shows them, as it does on a
#                             machine that was busy before the command
#                             (vuk looks at the load when it starts)
#   bench_versus_one_thread LABEL "COMMAND" RUNS
#                             times the shell command line COMMAND through
#                             the script's own `measure` as it is and with
#                             VUK_THREADS=1 (one thread), RUNS times each in
#                             turns, the order alternating so that a drift
#                             of the load favours neither; prints both
#                             medians and their ratio (target <= 1.0)

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

bench_root=$(cd "$(dirname "$0")/.." && pwd)

bench_vuk() {
  if [ -z "${VUK:-}" ]; then
    cmake -S "$bench_root" -B "$bench_root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVUK_TESTS=OFF >/dev/null
    cmake --build "$bench_root/build-bench" -j2 --target vuk >/dev/null
    VUK="$bench_root/build-bench/vuk"
  fi
}

bench_timer() {
  timer=/usr/bin/time
  [ -x "$timer" ] || { echo "needs GNU time (apt-get install -y time)"; exit 1; }
}

bench_work() {
  bench_made_work=0
  if [ -z "$work" ]; then work=$(mktemp -d "/tmp/vuk-$1-bench.XXXXXX"); bench_made_work=1; fi
  mkdir -p "$work"
  bench_outputs=$2
  trap bench_cleanup EXIT INT TERM
}

bench_cleanup() {
  bench_busy_stop
  (cd "$work" && rm -rf $bench_outputs)
  [ $bench_made_work -eq 1 ] && rm -rf "$work"
  return 0
}

bench_timed() {
  bench_start=$(date +%s%N)
  "$timer" -f "%M" -o time.out sh -c "$1" >/dev/null
  bench_end=$(date +%s%N)
  awk -v ns=$((bench_end - bench_start)) -v peak="$(cat time.out)" 'BEGIN { printf "%.6f %s\n", ns / 1e9, peak }'
}

bench_warm() { cat "$@" > /dev/null; }

median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

bench_busy_pids=""
bench_busy_start() {
  for _ in 1 2; do
    sh -c 'while :; do :; done' &
    bench_busy_pids="$bench_busy_pids $!"
  done
  sleep 60
}
bench_busy_stop() {
  [ -n "$bench_busy_pids" ] && kill $bench_busy_pids 2>/dev/null
  bench_busy_pids=""
  return 0
}

bench_versus_one_thread() {
  bench_label=$1 bench_command=$2 bench_runs=$3
  bench_both="" bench_one=""
  bench_round=1
  while [ $bench_round -le "$bench_runs" ]; do
    if [ $((bench_round % 2)) -eq 1 ]; then
      set -- $(measure "$bench_command"); bench_both="$bench_both $1"
      set -- $(measure "VUK_THREADS=1 $bench_command"); bench_one="$bench_one $1"
    else
      set -- $(measure "VUK_THREADS=1 $bench_command"); bench_one="$bench_one $1"
      set -- $(measure "$bench_command"); bench_both="$bench_both $1"
    fi
    bench_round=$((bench_round + 1))
  done
  bench_bm=$(median "$bench_both"); bench_om=$(median "$bench_one")
  echo "$bench_label default seconds:$bench_both (median $bench_bm)"
  echo "$bench_label one thread seconds:$bench_one (median $bench_om)"
  awk -v b="$bench_bm" -v o="$bench_om" -v l="$bench_label" \
    'BEGIN { printf "Ratio %s default / one thread: %.2f (target <= 1.0)\n", l, (o > 0 ? b / o : 0) }'
}

# Writes the 32-bit number $3 little-endian at offset $2 of file $1.
put_u32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) \
    $(($3 >> 24 & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Builds big.img in the current folder: $1 maps, each the subfiles of a
# real fixture map with its own map number and a region part of $2 KiB of
# random bytes more, joined by vuk itself.
bench_map_corpus() {
  rm -rf parts
  mkdir parts
  "$VUK" -g -o parts "$bench_root/tests/data/map1252.img" >/dev/null
  # One region part for every map: the real RGN followed by random bytes.
  cat parts/43210001.RGN > parts/region.dat
  head -c $(($2 * 1024)) /dev/urandom >> parts/region.dat
  : > list.txt
  i=1
  while [ $i -le $1 ]; do
    n=$(printf '%08d' $i)
    cp parts/43210001.TRE "parts/$n.tre"
    put_u32 "parts/$n.tre" 116 $((50000000 + i))  # the map number at 0x74
    ln -s region.dat "parts/$n.rgn"
    ln -s 43210001.LBL "parts/$n.lbl"
    ln -s 43210001.NET "parts/$n.net"
    ln -s 43210001.NOD "parts/$n.nod"
    printf 'parts/%s.tre\nparts/%s.rgn\nparts/%s.lbl\nparts/%s.net\nparts/%s.nod\n' $n $n $n $n $n >> list.txt
    i=$((i + 1))
  done
  # The stand-alone parts join into one map each; -f gives them a family.
  "$VUK" -j -f 4321,1 -o big.img -@ list.txt >/dev/null
  rm -rf parts
}
