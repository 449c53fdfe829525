#!/bin/sh
# Placing 2,500, 5,000 and 10,000 waiting marks, two builds of the program
# side by side: each build's runner sends a list numbered by =ROW()-1 (no
# order number, 10 orders to each address) with the book held by an office
# lock from the first mail, so every mark waits in the journal; the list is
# edited and saved as an office program saves it, and the lock goes; then
# the run that places the marks (Orvx4C /st) is measured: its wall time,
# CPU time and the runner's peak memory (/usr/bin/time), from the same
# saved state every sample. EDIT picks the edit:
#   insert   an order inserted at the top, every row below renumbered
#   sort     the list sorted by name, then by item: all but two rows move
#            and is renumbered
#   both     each in turn (the default)
# After each sample the book must hold the edited list's orders, and a mail
# to an order it does not hold stops the run; the orders mailed again, the
# new order's mails (insert) and the rows left without the mark are
# printed. One warm-up round, then the rounds alternated with the order
# flipped each round, the runner and the SMTP server pinned to
# ORVX_BENCH_CPUS (default 0,1). Prints per size, after the insert
#   place-N ours ref ratio   ours=min..max ref=min..max   (ms; -cpu, -peak MB)
#   place-N-orders ours: again K of N, new M, unmarked U, exit E   ref: ...
# and after the sort the same lines named place-sort-N...; then per edit
# and size after the first
#   place-growth-N marks N/2500 time ours .. ref .. peak ours .. ref ..
#   place-sort-growth-N ...
# (time or memory that grows no faster than the marks stays at or below
# N/2500). SIZES picks the sizes (the first is the base), PER the orders to
# each address. Steps and options: bench/place_marks.py.
# Usage: bench/run_place_marks_bench.sh OURS_BUILD REF_BUILD [rounds, default 3]
set -eu
ours=$1
ref=$2
rounds=${3:-3}
here=$(dirname "$0")
exec /usr/bin/python3 "$here/place_marks.py" run "$ours" "$ref" --rounds "$rounds" \
  --sizes "${SIZES:-2500 5000 10000}" --per "${PER:-10}" --edit "${EDIT:-both}"
