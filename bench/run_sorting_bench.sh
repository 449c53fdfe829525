#!/bin/sh
# Sorting MAILS generated order mails (default 100,000) into a table, a CSV
# file and a workbook, each kind in a fresh process of bench_sorting (three
# sorting commands per process). With a reference build of the same
# benchmark (REF, e.g. one built from an earlier commit), both run the same
# work, alternating which goes first, and each line compares them:
#
#   name ours ref ratio
#
# `mails_s` is mails per second by wall time, `cpu_mails_s` by the process's
# CPU time (fairer on a busy machine), both with ratio ours / ref; `peak_MB`
# is the highest resident memory while sorting, with ratio ref / ours (above
# 1: ours is smaller). Without REF the ref and ratio columns read "-".
#
#   bench/run_sorting_bench.sh [build folder] [mails] [REF bench_sorting]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
mails=${2:-100000}
ref=${3:-}
bench="$build/bench_sorting"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # side binary kind
    ORVX_BENCH_MAILS=$mails "$2" --benchmark_filter="BM_SortInto$3/" \
        --benchmark_format=json >"$work/$1-$3.json" 2>/dev/null
}

for kind in Table Csv Workbook; do
    if [ -n "$ref" ]; then
        run ours "$bench" "$kind"
        run ref "$ref" "$kind"
    else
        run ours "$bench" "$kind"
    fi
done
# The order of the sides alternates with a second pass when there is a REF.
if [ -n "$ref" ]; then
    for kind in Table Csv Workbook; do
        run ref2 "$ref" "$kind"
        run ours2 "$bench" "$kind"
    done
fi

/usr/bin/python3 - "$work" "$mails" "$ref" <<'PY'
import json, os, sys
work, mails, ref = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def figures(side, kind):
    out = []
    for s in ([side, side + "2"] if ref else [side]):
        path = os.path.join(work, "%s-%s.json" % (s, kind))
        b = json.load(open(path))["benchmarks"][0]
        if b.get("error_occurred"):
            sys.exit("%s %s: %s" % (s, kind, b.get("error_message")))
        scale = {"ms": 1e3, "us": 1e6, "ns": 1e9, "s": 1.0}[b["time_unit"]]
        out.append((mails * scale / b["real_time"], mails * scale / b["cpu_time"], b["peak_MB"]))
    # The mean over the passes.
    return [sum(v[i] for v in out) / len(out) for i in range(3)]
label = "%dk" % (mails // 1000)
for kind in ("Table", "Csv", "Workbook"):
    ours = figures("ours", kind)
    theirs = figures("ref", kind) if ref else None
    for what, i, higher_better in (("mails_s", 0, True), ("cpu_mails_s", 1, True), ("peak_MB", 2, False)):
        name = "sort_%s_%s_%s" % (kind.lower(), label, what)
        if theirs is None:
            print("%s %.1f - -" % (name, ours[i]))
        else:
            ratio = ours[i] / theirs[i] if higher_better else theirs[i] / ours[i]
            print("%s %.1f %.1f %.2f" % (name, ours[i], theirs[i], ratio))
PY
