#!/bin/sh
# A send to one address that holds many rows of the list, several builds of
# the program side by side (the first is "ours", each other named by its
# folder): each build's runner (Orvx4C /st) sends a list numbered by
# =ROW()-1 whose rows are all one customer's, her earlier orders on top
# marked 済, her new orders below, and the runner's wall time, processor
# time (user and system) and peak memory (/usr/bin/time) are measured.
# SHAPES picks the shapes (separated by spaces; "all", the default, runs
# each in turn):
#   closed   N earlier orders and N new ones, sent with the book closed
#            (the marks written at the end); sizes N = 1000 2000 5000 10000
#   deleted  the same list sent with the book held by an office lock from
#            the first mail, so every mark waits; 90% of her earlier orders
#            deleted and the lock gone; the run that places the marks is
#            measured; sizes N = 1000 2000 5000 10000
#   edited   her rows: 200 earlier orders and the rest new, sent held as
#            above; 100 of her earlier orders edited (50 from 発送済 to
#            完了, 50 given a memo) and the lock gone; the placing run is
#            measured; sizes (her rows) 5000 10000 20000
# After each sample the mails and the book are checked: each new order
# mailed once and marked in the closed send, nothing mailed by a
# placement, no earlier order mailed and none losing its mark; what came
# out is printed (a mail to an order not in the list stops the run). One
# warm-up round, then the rounds go through the builds with their order
# flipped each round, the runner and the SMTP server pinned to
# ORVX_BENCH_CPUS (default 0,1). Prints per shape and size
#   SHAPE-N OURS REF... ours/REF R...   NAME=min..max ...  (ms; -cpu ms, -peak MB)
#   SHAPE-N-orders ours: right K of R, new once .., again .., ...   REF: ...
# and per size after the first (B)
#   SHAPE-growth-N rows N/B cpu ours .. REF .. wall .. peak ..
# (time that grows no faster than her rows stays at or below N/B).
# SIZES overrides the sizes of every shape run (the first is the base),
# ROUNDS the rounds (default 3), WARMUP the warm-up rounds (default 1).
# Steps and options: bench/one_address.py.
# Usage: bench/run_one_address_bench.sh OURS_BUILD [REF_BUILD ...]
set -eu
here=$(dirname "$0")
shapes=${SHAPES:-all}
[ "$shapes" = all ] && shapes="closed deleted edited"
for shape in $shapes; do
  /usr/bin/python3 "$here/one_address.py" run "$@" --shape "$shape" \
    --rounds "${ROUNDS:-3}" --warmup "${WARMUP:-1}" ${SIZES:+--sizes "$SIZES"}
done
