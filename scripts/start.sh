#!/usr/bin/env bash
# Installs what is missing, builds, sets up a default database when there is
# none yet, and starts the client.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
if [ -x "$here/build/orvx-setup" ]; then
  "$here/build/orvx-setup"
fi
exec "$here/build/Orvx40" "$@"
