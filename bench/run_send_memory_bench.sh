#!/bin/sh
# The whole merge send of a workbook, marks written back into it, two builds
# of the program side by side: the peak memory of the runner (Orvx4C /st,
# its own resident set as /usr/bin/time reports it) and the largest size of
# its send folder (sr_*.ovb mails, srdef.ovd, srdef.ovd.tmp, srmark_*.ovj
# journals). Each build gets its own installation made by its orvx-setup in
# a temporary folder, with a template over an .xlsx order list that mails
# every row and writes 済 into its sent column after the last mail; the
# mails go to an SMTP server on 127.0.0.1 that takes them and keeps only
# their number. Shapes (SHAPES, separated by spaces or commas):
#   10000x1 10000x3 10000x10 10000x100   10,000 orders, 1, 3, 10 and 100 to
#                                        each address
#   3000x3000                            3,000 orders to one address
#   60000x60000                          60,000 orders to one address
#   book50k                              the 50,000 orders of
#                                        bench_merge_build_book
# Each sample sends from a fresh unmarked book and an empty send folder;
# after it the server must have taken one mail per order and every row of
# the book (read back with openpyxl) must carry the mark, or the run stops.
# One warm-up round of each side, then the rounds alternated with the
# order flipped each round, the runner and the server pinned to the CPUs of
# ORVX_BENCH_CPUS (default 0,1). Prints per shape
#   send-SHAPE-peak ours ref ratio     ours=min..max ref=min..max   (MB)
#   send-SHAPE-folder ours ref ratio   ...                          (MB)
#   send-SHAPE ours ref ratio          ...                          (ms)
#   send-SHAPE-cpu ours ref ratio      ...                          (ms, user and system)
# with medians (ratio ours/ref: below 1 is smaller or faster). SKIP lists
# SHAPE:SIDE pairs not run (for example "3000x3000:ours" for a build that
# needs gigabytes there). Steps and options: bench/send_memory.py.
# Usage: bench/run_send_memory_bench.sh OURS_BUILD REF_BUILD [rounds, default 3]
set -eu
ours=$1
ref=$2
rounds=${3:-3}
here=$(dirname "$0")
skip=""
for s in ${SKIP:-}; do skip="$skip --skip $s"; done
# shellcheck disable=SC2086
exec /usr/bin/python3 "$here/send_memory.py" run "$ours" "$ref" --rounds "$rounds" \
  --shapes "${SHAPES:-10000x1 10000x3 10000x10 10000x100 3000x3000 60000x60000 book50k}" $skip
