#!/bin/sh
# Merge-sending benchmarks. The build of 10,000 prepared mails from a CSV
# source is compared with the goal of 5,000 mails per second; sending 1,000
# prepared mails with our SMTP session is compared with a minimal client
# pushing the same mails to the same local server, the two alternated over
# several runs (median). Prints lines "name ours ref ratio" (ratio: ours/ref
# of the time per mail, so below 1 is faster; for the build: ref/ours of the
# rate, the goal being 1 or more).
# Usage: bench/run_sending_bench.sh [build folder, default build] [runs, default 5]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
for b in bench_merge_build bench_smtp_send; do
  [ -x "$build/$b" ] || { echo "no $build/$b: build the project first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench_merge_build" --benchmark_repetitions="$runs" --benchmark_format=json \
  >"$work/build.json"
i=0
while [ "$i" -lt "$runs" ]; do
  "$build/bench_smtp_send" --benchmark_filter=BM_Session --benchmark_min_time=1 \
    --benchmark_format=json >"$work/session$i.json"
  "$build/bench_smtp_send" --benchmark_filter=BM_MinimalClient --benchmark_min_time=1 \
    --benchmark_format=json >"$work/minimal$i.json"
  i=$((i + 1))
done

/usr/bin/python3 - "$work" "$runs" <<'PY'
import json, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def rates(path, name):
    return [b["items_per_second"] for b in json.load(open(path))["benchmarks"]
            if b["name"].startswith(name) and b.get("run_type") == "iteration"]
build = statistics.median(rates(work + "/build.json", "BM_MergeBuild"))
session = statistics.median(r for i in range(runs) for r in rates("%s/session%d.json" % (work, i), "BM_Session"))
minimal = statistics.median(r for i in range(runs) for r in rates("%s/minimal%d.json" % (work, i), "BM_MinimalClient"))
print("%-28s %12s %12s %7s" % ("name", "ours", "ref", "ratio"))
print("%-28s %12.0f %12.0f %7.2f" % ("build mails/s (goal)", build, 5000, build / 5000))
print("%-28s %12.1f %12.1f %7.2f" % ("send us/mail (minimal)", 1e6 / session, 1e6 / minimal, minimal / session))
PY
