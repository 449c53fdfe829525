#!/bin/sh
# Our mail-body decoders against nkf, and against glibc iconv as the ceiling,
# each side a whole process decoding the same file (about 100 MB, in tmpfs) to
# /dev/null, through bench/alternate.py (pinned to the same CPUs, one warm-up
# round, alternated rounds, medians with ranges, CPU beside wall). Prints
#
#   name ours ref ratio
#
# with ours and ref in MB/s and ratio ours / ref (above 1: ours is faster):
#   decode-shiftjis          nkf -Sw (told the code, as our converter is)
#   decode-iso2022jp         nkf -Jw, over text with ① and ㈱ as shops write
#   detect-and-decode        nkf -w, detecting the Shift-JIS text as ours does
#   iconv-shiftjis           glibc iconv -f CP932 (the ceiling)
#   iconv-iso2022jp          glibc iconv -f ISO-2022-JP, over the same text
#                            without the NEC extension characters glibc refuses
# nkf is needed for this comparison only; it is not a dependency of the
# program.
#
#   bench/run_jcode_bench.sh [build folder] [MB, default 100] [rounds, default 5]
# Environment: ORVX_BENCH_CPUS (default "0,1").
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
mb=${2:-100}
rounds=${3:-5}
cpus=${ORVX_BENCH_CPUS:-0,1}
if ! command -v nkf >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get install -y -qq nkf >/dev/null || { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq nkf >/dev/null; }
fi
[ -x "$build/bench_jcode_decode" ] || { echo "no $build/bench_jcode_decode: build the project first" >&2; exit 1; }
work=$(mktemp -d /dev/shm/orvx-jcode-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench_jcode_decode" make "$work" "$mb"

ours="$build/bench_jcode_decode decode"
compare() {  # name file ours-kind reference-command
    bytes=$(stat -c %s "$work/$2")
    /usr/bin/python3 "$here/alternate.py" "$1" --cpus "$cpus" --rounds "$rounds" \
        --rate "$(awk -v b="$bytes" 'BEGIN {print b / 1e6}')" \
        --ours "$ours $3 $work/$2 >/dev/null" --ref "$4 <$work/$2 >/dev/null"
}
compare decode-shiftjis sjis.txt sjis "nkf -Sw"
compare decode-iso2022jp jis.txt jis "nkf -Jw"
compare detect-and-decode sjis.txt auto "nkf -w"
compare iconv-shiftjis sjis.txt sjis "iconv -f CP932 -t UTF-8"
compare iconv-iso2022jp jis-plain.txt jis "iconv -f ISO-2022-JP -t UTF-8"
