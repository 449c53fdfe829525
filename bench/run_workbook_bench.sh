#!/bin/sh
# Our workbook layer against openpyxl (in its fastest modes) on the same work:
# a book of ROWS rows by 20 columns (half text, half numbers) written at the
# same deflate level, and every cell of that book read back. Each side is a
# whole process timed through bench/alternate.py (pinned to the same CPUs,
# one warm-up round, alternated rounds with the order flipped each round,
# medians with ranges). Prints, per size and step,
#
#   name ours ref ratio
#
# with the ratio ref / ours (above 1: ours is faster or smaller):
#   write-50k, read-50k        ms of the whole process (the headline)
#   write-50k-cpu, ...         processor ms of the whole process
#   write-50k-peak, ...        peak resident memory in MB
#   write-50k-step, ...        ms of the step alone, as each side times it
#                              inside its process (start-up left out)
#
#   bench/run_workbook_bench.sh [build folder] [rounds, default 5] [rows ...]
# Environment: ORVX_BENCH_CPUS (default "0,1").
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rounds=${2:-5}
shift $(( $# < 2 ? $# : 2 ))
sizes=${*:-50000 200000}
cpus=${ORVX_BENCH_CPUS:-0,1}
bench="$build/bench_workbook_rw"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
peer="/usr/bin/python3 $here/openpyxl_rw.py"
level=$("$bench" level)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for rows in $sizes; do
    label="$((rows / 1000))k"
    /usr/bin/python3 "$here/alternate.py" "write-$label" --cpus "$cpus" --rounds "$rounds" \
        --peak --step 1 --invert \
        --ours "$bench write $work/ours.xlsx $rows" --ref "$peer write $work/ref.xlsx $rows $level"
    # Both read the same book (ours, written as Excel writes: shared strings).
    /usr/bin/python3 "$here/alternate.py" "read-$label" --cpus "$cpus" --rounds "$rounds" \
        --peak --step 1 --invert \
        --ours "$bench read $work/ours.xlsx" --ref "$peer read $work/ours.xlsx"
done
