#!/bin/sh
# Measures our mail-body decoders against nkf on the same bytes in one run
# and prints one line per kind of text:
#
#   name ours ref ratio
#
# ours and ref in MB/s (ref: nkf told the same input code, or detecting as
# ours does), ratio = ours / ref (above 1: ours is faster). nkf is needed
# for this comparison only; it is not a dependency of the program.
#
#   bench/run_jcode_bench.sh [build folder]
# Run from anywhere (as root, or with sudo available to install nkf).
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
if ! command -v nkf >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get install -y nkf || { $SUDO apt-get update && $SUDO apt-get install -y nkf; }
fi
if [ ! -x "$build/bench_jcode_decode" ]; then
    cmake -S "$here/.." -B "$build" -G Ninja >/dev/null
    cmake --build "$build" -j4 --target bench_jcode_decode
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench_jcode_decode" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rates[b["run_name"].split("/")[0]] = b["bytes_per_second"] / 1e6
for name, kind in (("decode-iso2022jp", "Iso2022jp"), ("decode-shiftjis", "ShiftJis"),
                   ("detect-and-decode", "Detect_And_Decode")):
    ours, ref = rates.get("BM_Ours_" + kind), rates.get("BM_Nkf_" + kind)
    if ours and ref:
        print("%s %.1f %.1f %.2f" % (name, ours, ref, ours / ref))
PY
