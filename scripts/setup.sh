#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Korvanta needs.
# Idempotent: prints nothing when everything is already present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  nlohmann-json3-dev libcli11-dev
  # Qt and the app module's libraries
  qt6-base-dev qt6-declarative-dev qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtcharts qt6-charts-dev qt6-svg-dev
  qt6-httpserver-dev qcoro-qt6-dev qtkeychain-qt6-dev qt6-declarative-dev-tools
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel libzxing-dev
  qt6-l10n-tools qt6-tools-dev
  # the window: fonts (Latin, Chinese, icons) and an X server with Mesa where no display is
  fonts-inter fonts-noto-cjk fonts-material-design-icons-iconfont xvfb xauth libgl1-mesa-dri
  # the host's Linux layer: netlink, DNS queries, systemd-resolved over D-Bus, GSettings
  libnl-route-3-dev libc-ares-dev libsystemd-dev libglib2.0-dev
  # the dev operator server: password hashing and tokens
  libssl-dev
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the Debian package: cpack's dependency scan, and its check
  dpkg-dev fakeroot lintian
  # the Windows cross build of the host and helper, and Wine to run its tests
  g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64
  # test peers and tools used by the integration tests
  v2ray openvpn openssl curl iproute2 gsettings-desktop-schemas
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "setup: missing packages (${missing[*]}) and not root; run as root" >&2; exit 1
  fi
else
  SUDO=
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "setup: apt-get failed; its last lines:" >&2
  tail -n 25 "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
# v2ray's package enables a system service; the tests start their own instances.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet v2ray 2>/dev/null; then
  $SUDO systemctl disable --now v2ray >/dev/null 2>&1 || true
fi
echo "setup: done"
