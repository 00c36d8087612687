#!/usr/bin/env bash
# Makes OpenVPN available to the host. On Linux the host uses the system's OpenVPN
# (/usr/sbin/openvpn, Debian's "openvpn" package) whenever none lies next to the
# executable, so installing the package is all it takes.
#
#   scripts/fetch_openvpn.sh            install Debian's openvpn (needs root)
#   scripts/fetch_openvpn.sh --check    only say whether it is there
set -euo pipefail

system_openvpn=/usr/sbin/openvpn

if [ -x "$system_openvpn" ]; then
  echo "fetch_openvpn: $("$system_openvpn" --version 2>/dev/null | head -n1 || echo "$system_openvpn") is installed"
  exit 0
fi
if [ "${1:-}" = --check ]; then
  echo "fetch_openvpn: $system_openvpn is missing" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "fetch_openvpn: no apt-get here; install your distribution's OpenVPN 2.6 package so" >&2
  echo "that $system_openvpn exists, or put an 'openvpn' executable next to Korvanta" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "fetch_openvpn: run as root (sudo $0), or: sudo apt-get install openvpn" >&2
  exit 1
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends openvpn
# The package enables no connection by itself; the host starts OpenVPN on demand.
"$system_openvpn" --version | head -n1
