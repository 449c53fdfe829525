#!/bin/sh
# Sorting MAILS generated order mails (default 100,000) with a 30-item format
# into a table, a CSV file and a workbook. Each sample is a fresh process of
# bench_sorting that generates the mails and runs one sorting command; the
# sorting command alone is timed (inside the process) and compared, through
# bench/alternate.py: one warm-up sample, then several (alternated with the
# reference build, when there is one), pinned to the same CPUs, medians with
# ranges. The output folder lies on the storage the line names (tmpfs:
# /dev/shm, disk: /var/tmp). With a reference build of the same benchmark
# (REF, e.g. one built from an earlier commit), both run the same work and
# each line compares them:
#
#   name ours ref ratio
#
#   sort-<kind>-<mails>-<storage>        mails per second by wall time
#   sort-<kind>-<mails>-<storage>-cpu    mails per second by CPU time
#   sort-<kind>-<mails>-<storage>-peak   highest resident MB while sorting
#
# with the ratio ours / ref (above 1: ours is faster; for peak, below 1 is
# smaller). Without REF the ref and ratio columns read "-".
#
#   bench/run_sorting_bench.sh [build folder] [mails] [REF bench_sorting]
# Environment: ORVX_BENCH_ROUNDS (default 5), ORVX_BENCH_CPUS (default
# "0,1"), ORVX_BENCH_STORAGE (default "tmpfs"; "tmpfs disk" for both).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
mails=${2:-100000}
ref=${3:-}
rounds=${ORVX_BENCH_ROUNDS:-5}
cpus=${ORVX_BENCH_CPUS:-0,1}
storages=${ORVX_BENCH_STORAGE:-tmpfs}
bench="$build/bench_sorting"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }

for storage in $storages; do
    case $storage in
        tmpfs) base=/dev/shm ;;
        disk) base=/var/tmp ;;
        *) echo "unknown storage $storage" >&2; exit 1 ;;
    esac
    for kind in Table Csv Workbook; do
        name="sort-$(echo "$kind" | tr 'A-Z' 'a-z')-$((mails / 1000))k-$storage"
        set -- --ours "TMPDIR=$base ORVX_BENCH_MAILS=$mails $bench one $kind"
        [ -z "$ref" ] || set -- "$@" --ref "TMPDIR=$base ORVX_BENCH_MAILS=$mails $ref one $kind"
        /usr/bin/python3 "$here/alternate.py" "$name" --cpus "$cpus" --rounds "$rounds" \
            --rate "$mails" --step 3 --step-only "$@"
    done
done
