#!/bin/sh
# Merge-sending benchmarks.
# - The build of 10,000 prepared mails from a CSV source (bench_merge_build,
#   in-process repetitions) against the goal of 5,000 mails per second.
# - Sending 1,000 prepared mails: our SMTP session against a minimal client
#   speaking the same dialogue (RSET, MAIL, RCPT, DATA per mail) over the same
#   mail files, both as whole processes through bench/alternate.py (pinned to
#   the same CPUs, one warm-up round, alternated rounds, medians with ranges,
#   CPU beside wall) to an SMTP sink that runs as its own process on the same
#   CPUs and accepts everything, so the figures compare the clients' costs.
# - Sending the same 1,000 mails with the sent mark of every mail, from a
#   workbook source (ours: each mark made durable in the marks journal before
#   the next mail) against a table source (ref: each mark committed to the
#   database), the table's marks emptied before every sample.
# Prints lines "name ours ref ratio":
#   build-mails-s     mails per second, ref = the goal, ratio ours/goal
#                     (1 or more meets it), with the range of the repetitions
#   send-1000[-cpu]   ms for the 1,000 mails, ratio ours/minimal (below 1:
#                     ours is faster)
#   send-1000-marks[-cpu]  ms for the 1,000 marked mails, ratio workbook/table
#                     (below 1: a workbook mark costs less than a table mark)
# Usage: bench/run_sending_bench.sh [build folder, default build] [rounds, default 5]
# Environment: ORVX_BENCH_CPUS (default "0,1").
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rounds=${2:-5}
cpus=${ORVX_BENCH_CPUS:-0,1}
for b in bench_merge_build bench_smtp_send; do
  [ -x "$build/$b" ] || { echo "no $build/$b: build the project first" >&2; exit 1; }
done

work=$(mktemp -d)
sink=""
trap '[ -z "$sink" ] || kill "$sink" 2>/dev/null; rm -rf "$work"' EXIT
export ORVX_HOME="$work" XDG_CONFIG_HOME="$work"

taskset -c "$cpus" "$build/bench_smtp_send" sink "$work/port" &
sink=$!
i=0
while [ ! -s "$work/port" ] && [ "$i" -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
port=$(cat "$work/port")
"$build/bench_smtp_send" build "$work" "$port"

"$build/bench_merge_build" --benchmark_repetitions="$rounds" --benchmark_format=json \
  >"$work/build.json"
/usr/bin/python3 - "$work/build.json" <<'PY'
import json, statistics, sys
rates = [b["items_per_second"] for b in json.load(open(sys.argv[1]))["benchmarks"]
         if b["name"].startswith("BM_MergeBuild") and b.get("run_type") == "iteration"]
m = statistics.median(rates)
print("build-mails-s %.1f %.1f %.2f   ours=%.1f..%.1f" % (m, 5000, m / 5000, min(rates), max(rates)))
PY
/usr/bin/python3 "$here/alternate.py" send-1000 --cpus "$cpus" --rounds "$rounds" \
  --ours "$build/bench_smtp_send session $work" \
  --ref "$build/bench_smtp_send minimal $work $port"
"$build/bench_smtp_send" marked "$work"
/usr/bin/python3 "$here/alternate.py" send-1000-marks --cpus "$cpus" --rounds "$rounds" \
  --prepare "$build/bench_smtp_send unmark $work" \
  --ours "$build/bench_smtp_send marked-session $work sheet" \
  --ref "$build/bench_smtp_send marked-session $work table"
