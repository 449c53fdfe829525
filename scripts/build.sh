#!/usr/bin/env bash
# Configures and builds Orvelle4 into ./build (or the folder given).
#   scripts/build.sh [folder] [--sanitize]
# --sanitize builds under AddressSanitizer and UndefinedBehaviorSanitizer
# (with clang when it is installed, so the fuzz targets are libFuzzer
# fuzzers; the benchmarks are left out).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${2:-}" = "--sanitize" ]; then
  options+=(-DORVX_SANITIZE=ON -DORVX_BUILD_BENCH=OFF)
  if command -v clang++ >/dev/null; then export CC=clang CXX=clang++; fi
fi
cmake -S "$here" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
