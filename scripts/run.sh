#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds, and runs Korvanta.
# Until the window exists this runs the command-line tool: with arguments they go to
# korvanta-cli (e.g. `login demo`, `nodes`, `connect`); without, it shows the nodes of the
# bundled sample subscription by region. Where no real operator is configured, the bundled
# dev operator server runs on 127.0.0.1:8080 for as long as the command runs, serving the
# sample subscription to the demo account.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target korvanta-cli korvanta-operator -j"$(nproc)" >/dev/null
cli=build/default/cli/korvanta-cli
if [ $# -eq 0 ]; then
  exec "$cli" regions cli/samples/subscription.txt
fi

operator_pid=
if [ -z "${KORVANTA_API_BASE_URL:-}" ] && ! grep -q 'KORVANTA_API_BASE_URL:STRING=.' build/default/CMakeCache.txt; then
  mkdir -p build/dev-operator
  build/default/tools/korvanta-operator --port 8080 --data build/dev-operator/state.json \
    --nodes cli/samples/subscription.txt >build/dev-operator/log.txt 2>&1 &
  operator_pid=$!
  trap '[ -n "$operator_pid" ] && kill "$operator_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q 'demo account' build/dev-operator/log.txt 2>/dev/null && break
    kill -0 "$operator_pid" 2>/dev/null || { cat build/dev-operator/log.txt >&2; exit 1; }
    sleep 0.1
  done
  sed -n 2p build/dev-operator/log.txt >&2  # the demo account and its password
fi
"$cli" "$@"
