#!/bin/sh
# Our workbook layer against openpyxl on the same work: a book of ROWS rows by
# 20 columns (half text, half numbers) written at the same deflate level, and
# every cell of that book read back. Every sample is one fresh process on
# each side, ours and openpyxl alternating; each figure is the median of the
# samples. Prints one line per figure:
#
#   name ours ref ratio
#
# where the ratio is ref / ours (above 1: ours is faster or smaller). `s` is
# the seconds of the step, `cpu_s` the processor seconds of the whole process
# (a fairer figure on a busy machine), `peak_MB` its maximum resident memory.
#
#   bench/run_workbook_bench.sh [build folder] [samples, default 5] [rows ...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
samples=${2:-5}
shift $(( $# < 2 ? $# : 2 ))
sizes=${*:-50000 200000}
bench="$build/bench_workbook_rw"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
peer="/usr/bin/python3 $here/openpyxl_rw.py"
level=$("$bench" level)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for rows in $sizes; do
    : >"$work/results"
    i=0
    while [ "$i" -lt "$samples" ]; do
        # Alternate which side goes first.
        if [ $((i % 2)) -eq 0 ]; then order="ours ref"; else order="ref ours"; fi
        for side in $order; do
            if [ "$side" = ours ]; then
                echo "write ours $("$bench" write "$work/ours.xlsx" "$rows")" >>"$work/results"
            else
                echo "write ref $($peer write "$work/ref.xlsx" "$rows" "$level")" >>"$work/results"
            fi
        done
        # Both read the same book (ours, written as Excel writes: shared strings).
        for side in $order; do
            if [ "$side" = ours ]; then
                echo "read ours $("$bench" read "$work/ours.xlsx")" >>"$work/results"
            else
                echo "read ref $($peer read "$work/ours.xlsx")" >>"$work/results"
            fi
        done
        i=$((i + 1))
    done
    /usr/bin/python3 - "$work/results" "$rows" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    step, side, seconds, cpu, peak = line.split()
    values.setdefault((step, side), []).append((float(seconds), float(cpu), int(peak) / 1024.0))
label = "%dk" % (int(sys.argv[2]) // 1000)
for step in ("write", "read"):
    ours, ref = values[(step, "ours")], values[(step, "ref")]
    for what, index in (("s", 0), ("cpu_s", 1), ("peak_MB", 2)):
        a = statistics.median(v[index] for v in ours)
        b = statistics.median(v[index] for v in ref)
        print("%s_%s_%s %.3f %.3f %.2f" % (step, label, what, a, b, b / a))
PY
done
