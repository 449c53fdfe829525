#!/bin/sh
# Measures our mail-body decoders against nkf on the same data in one run.
# nkf is needed for this comparison only; it is not a dependency of the
# program. Run from the repository root (as root, or with sudo available).
set -e
cd "$(dirname "$0")/.."
if ! command -v nkf >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get install -y nkf || { $SUDO apt-get update && $SUDO apt-get install -y nkf; }
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j4 --target bench_jcode_decode
exec ./build/bench_jcode_decode "$@"
