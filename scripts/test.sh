#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then does
# the same in a second build folder under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), where undefined behaviour, memory
# errors and leaks fail the test that caused them. Both runs include the fuzz
# targets over their seeds and the inputs in tests/data/crashes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure -j "$(nproc)")
"$here/scripts/build.sh" "$here/build-asan" --sanitize
(cd "$here/build-asan" && ctest --output-on-failure -j "$(nproc)")
