#!/usr/bin/env bash
# Runs the fuzz targets for longer than the test command does (which runs
# each once over its seeds and the crash inputs).
#
#   fuzz/run.sh [seconds-per-target] [target...]     (default 60 s, every target)
#
# The targets come from the sanitizer build (build-asan, clang with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), built here when needed.
# Each starts from its seeds (fuzz/corpus/<name> and the folders listed in
# fuzz/targets.txt; the mail target also from the deeply nested mails that
# fuzz/deep_nesting_seeds.py writes into build-asan/fuzz-seeds/mail); inputs that find new paths go to
# build-asan/fuzz-corpus/<name>, and an input that breaks a target is written
# to build-asan/fuzz-findings/ (add it to tests/data/crashes with a line in
# the README there once it is mended). Exits non-zero when a target broke.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
build="$here/build-asan"

command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang is missing (scripts/install-deps.sh)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVX_SANITIZE=ON -DORVX_BUILD_BENCH=OFF >/dev/null
grep -q "^ORVX_HAVE_LIBFUZZER:INTERNAL=1" "$build/CMakeCache.txt" ||
  { echo "fuzz/run.sh: clang has no libFuzzer here (libclang-rt-dev)" >&2; exit 1; }

declare -A extra=()
names=()
while read -r name folders; do
  [[ "$name" =~ ^[a-z] ]] || continue
  names+=("$name")
  extra[$name]="$folders"
done <"$here/fuzz/targets.txt"
[ $# -gt 0 ] && names=("$@")

# The longest input each target is given (libFuzzer's -max_len): the mail
# target takes mails of a few megabytes, as deeply nested hostile mails are.
declare -A maxlen=([mail]=4194304)

cmake --build "$build" --target $(printf 'fuzz_%s ' "${names[@]}")
mkdir -p "$build/fuzz-findings"
# Seeds too large to keep in the repository are made here.
/usr/bin/python3 "$here/fuzz/deep_nesting_seeds.py" "$build/fuzz-seeds/mail"
extra[mail]="${extra[mail]:-} build-asan/fuzz-seeds/mail"
broken=()
for name in "${names[@]}"; do
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  seeds=("$here/fuzz/corpus/$name")
  for f in ${extra[$name]:-}; do seeds+=("$here/$f"); done
  echo "== fuzz_$name for ${seconds}s"
  if ! (cd "$build/fuzz-findings" && "$build/fuzz_$name" -max_total_time="$seconds" \
        -max_len="${maxlen[$name]:-65536}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-findings/${name}-" "$work" "${seeds[@]}"); then
    broken+=("$name")
  fi
done
if [ ${#broken[@]} -gt 0 ]; then
  echo "fuzz/run.sh: broken: ${broken[*]} (inputs in $build/fuzz-findings)" >&2
  exit 1
fi
echo "fuzz/run.sh: no target broke"
