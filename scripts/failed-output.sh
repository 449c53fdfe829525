#!/usr/bin/env bash
# Prints, after a test run that failed, the whole output of each test that
# failed, from CTest's log of that run in the build folder given. It comes
# last, so that a log cut to its end still says why.
set -euo pipefail
log="${1:?build folder}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
echo "======== The output of each test that failed ========"
awk '
    /^[0-9]+\/[0-9]+ Testing: / { block = ""; inBlock = 1 }
    inBlock { block = block $0 "\n" }
    inBlock && /" time elapsed: / {
        if (block ~ /\nTest Failed/) printf "%s\n", block
        inBlock = 0
    }
' "$log"
