#!/bin/sh
# Runs the workbook benchmark and openpyxl doing the same work (50,000 rows by
# 20 columns written to an .xlsx file and read back) in one run, and prints
# rows per second for both and how many times faster our layer is.
# Usage: bench/run_workbook_bench.sh [build folder, default build]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench="$build/bench_workbook_rw"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
peer=$(/usr/bin/python3 "$here/openpyxl_rw.py")

/usr/bin/python3 - "$json" "$peer" <<'PY'
import json, sys
rows = 50000
ours = {b["name"].split("/")[0]: b["real_time"] / 1000.0 for b in json.load(open(sys.argv[1]))["benchmarks"]}
peer = dict((k, float(v)) for k, v in (line.split() for line in sys.argv[2].splitlines()))
peer["both"] = peer["write"] + peer["read"]
print("%-16s %14s %14s %8s" % ("step", "orvx rows/s", "openpyxl rows/s", "ratio"))
for label, key, pkey in (("write", "BM_WorkbookWrite", "write"), ("read", "BM_WorkbookRead", "read"),
                         ("write + read", "BM_WorkbookWriteThenRead", "both")):
    a, b = rows / ours[key], rows / peer[pkey]
    print("%-16s %14.0f %14.0f %7.1fx" % (label, a, b, a / b))
PY
