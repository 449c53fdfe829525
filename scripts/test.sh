#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then does
# the same in a second build folder under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), where undefined behaviour, memory
# errors and leaks fail the test that caused them. Both runs include the fuzz
# targets over their seeds and the inputs in tests/data/crashes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
# Runs every test of a build folder; where some fail, their whole output is
# printed again at the end, and the run stops with CTest's status.
run_tests() {
    local status=0
    (cd "$1" && ctest --output-on-failure -j "$(nproc)") || status=$?
    if [ "$status" -ne 0 ]; then
        "$here/scripts/failed-output.sh" "$1"
        exit "$status"
    fi
}
"$here/scripts/build.sh" "$here/build"
run_tests "$here/build"
"$here/scripts/build.sh" "$here/build-asan" --sanitize
run_tests "$here/build-asan"
