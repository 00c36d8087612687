#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds, and runs Korvanta.
# Until the window exists this runs the command-line tool on the bundled sample
# subscription; arguments, when given, go to korvanta-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target korvanta-cli -j"$(nproc)" >/dev/null
cli=build/default/cli/korvanta-cli
if [ $# -gt 0 ]; then
  exec "$cli" "$@"
fi
"$cli" regions cli/samples/subscription.txt
