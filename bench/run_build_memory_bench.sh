#!/bin/sh
# Peak memory of the merge build of a workbook that takes a sent mark,
# two builds of the program side by side: ours and a reference build (for
# example a worktree of an earlier commit built with this benchmark copied
# in). One book of ROWS orders is written once; then each round runs the
# build of both programs over it as whole processes under /usr/bin/time -v,
# the order flipped each round, and takes the maximum resident set size.
# Prints each round's figures, then one line
#   build-book-peak ours ref ratio   ours=min..max ref=min..max
# with medians in MB (ratio ours/ref: below 1.5 keeps within 1.5 times).
# Usage: bench/run_build_memory_bench.sh OURS_BUILD REF_BUILD [rows, default 50000] [rounds, default 5]
set -eu
ours=$1
ref=$2
rows=${3:-50000}
rounds=${4:-5}
for b in "$ours" "$ref"; do
  [ -x "$b/bench_merge_build_book" ] || { echo "no $b/bench_merge_build_book" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVX_HOME="$work" XDG_CONFIG_HOME="$work"
"$ours/bench_merge_build_book" make "$work/orders.xlsx" "$rows"

peak() {  # peak KB of one build by the program in build folder $1
  rm -rf "$work/box"
  /usr/bin/time -v "$1/bench_merge_build_book" build "$work/orders.xlsx" "$work/box" \
    >/dev/null 2>"$work/time.txt"
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

: >"$work/ours.txt"
: >"$work/ref.txt"
peak "$ours" >/dev/null  # one warm-up round each
peak "$ref" >/dev/null
i=0
while [ "$i" -lt "$rounds" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    o=$(peak "$ours"); r=$(peak "$ref")
  else
    r=$(peak "$ref"); o=$(peak "$ours")
  fi
  echo "$o" >>"$work/ours.txt"
  echo "$r" >>"$work/ref.txt"
  echo "round $((i + 1)): ours ${o} KB, ref ${r} KB"
  i=$((i + 1))
done
/usr/bin/python3 - "$work/ours.txt" "$work/ref.txt" <<'PY'
import statistics, sys
ours = [int(x) / 1024 for x in open(sys.argv[1]).read().split()]
ref = [int(x) / 1024 for x in open(sys.argv[2]).read().split()]
o, r = statistics.median(ours), statistics.median(ref)
print("build-book-peak %.1f %.1f %.2f   ours=%.1f..%.1f ref=%.1f..%.1f"
      % (o, r, o / r, min(ours), max(ours), min(ref), max(ref)))
PY
