#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds, and starts Korvanta.
# Without arguments this opens the window (on a virtual Xvfb display when there is no
# display to show it on); with arguments they go to the command-line tool korvanta-cli
# (e.g. `login demo`, `nodes`, `connect`). Where no real operator is configured, the
# bundled dev operator server runs on 127.0.0.1:8080 for as long as the program runs,
# serving the sample subscription to the demo account (demo / korvanta-demo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/ccache_env.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Korvanta korvanta-cli korvanta-operator korvanta-helper \
  -j"$(nproc)" >/dev/null

operator_pid=
if [ -z "${KORVANTA_API_BASE_URL:-}" ] && ! grep -q 'KORVANTA_API_BASE_URL:STRING=.' build/default/CMakeCache.txt; then
  mkdir -p build/dev-operator
  # The sample is a subscription body (Base64); the operator serves plain links.
  base64 -d cli/samples/subscription.txt >build/dev-operator/nodes.txt
  build/default/tools/korvanta-operator --port 8080 --data build/dev-operator/state.json \
    --nodes build/dev-operator/nodes.txt >build/dev-operator/log.txt 2>&1 &
  operator_pid=$!
  trap '[ -n "$operator_pid" ] && kill "$operator_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q 'demo account' build/dev-operator/log.txt 2>/dev/null && break
    kill -0 "$operator_pid" 2>/dev/null || { cat build/dev-operator/log.txt >&2; exit 1; }
    sleep 0.1
  done
  sed -n 2p build/dev-operator/log.txt >&2  # the demo account and its password
fi

if [ $# -gt 0 ]; then
  build/default/cli/korvanta-cli "$@"
  exit
fi

window=(build/default/runner/shell/Korvanta)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: the window runs on a virtual Xvfb display (Ctrl-C ends it)" >&2
  window=(xvfb-run -a -s "-screen 0 1280x800x24" "${window[@]}")
fi

# Through sudo: the VPN service runs as root in the helper, for as long as the window
# runs, and the window runs as the user who called sudo, with that user's display,
# session bus and desktop settings. As plain root, both run in one process.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  helper_dir=$PWD/build/dev-helper
  mkdir -p "$helper_dir" && chmod 0755 "$helper_dir"
  socket=$helper_dir/run/helper.sock
  user_id=$(id -u "$SUDO_USER")
  build/default/runner/korvanta-helper --socket "$socket" --group "$(id -g "$SUDO_USER")" \
    --core-dir "${KORVANTA_CORE_DIR:-$PWD/build/default/runner/shell}" \
    --state-dir "$helper_dir/state" >"$helper_dir/log.txt" 2>&1 &
  helper_pid=$!
  trap 'kill "$helper_pid" 2>/dev/null || true; [ -n "$operator_pid" ] && kill "$operator_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    [ -S "$socket" ] && break
    kill -0 "$helper_pid" 2>/dev/null || { cat "$helper_dir/log.txt" >&2; exit 1; }
    sleep 0.1
  done
  runuser -u "$SUDO_USER" -- env KORVANTA_HELPER_SOCKET="$socket" \
    XDG_RUNTIME_DIR="/run/user/$user_id" DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$user_id/bus" \
    ${KORVANTA_API_BASE_URL:+KORVANTA_API_BASE_URL="$KORVANTA_API_BASE_URL"} \
    "${window[@]}"
else
  "${window[@]}"
fi
