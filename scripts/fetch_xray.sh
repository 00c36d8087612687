#!/usr/bin/env bash
# Puts the Xray core (xray, geoip.dat, geosite.dat) into the folder the host looks in.
#
#   scripts/fetch_xray.sh [DEST] [VERSION]
#
# DEST defaults to build/default/bin; VERSION (a release tag such as v26.x.y) to the
# latest release. The archive is
# checked against its published SHA2-256 digest before anything is unpacked; set
# XRAY_SHA256 to the digest you expect to also pin it independently of the download site.
set -euo pipefail

dest=${1:-build/default/bin}
version=${2:-latest}

case "$(uname -m)" in
  x86_64) asset=Xray-linux-64.zip ;;
  aarch64) asset=Xray-linux-arm64-v8a.zip ;;
  *) echo "fetch_xray: no Xray release for $(uname -m)" >&2; exit 1 ;;
esac
if [ "$version" = latest ]; then
  base="https://github.com/XTLS/Xray-core/releases/latest/download"
else
  base="https://github.com/XTLS/Xray-core/releases/download/${version}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
curl -fsSL --proto '=https' -o "$work/$asset" "$base/$asset"
curl -fsSL --proto '=https' -o "$work/$asset.dgst" "$base/$asset.dgst"

published=$(sed -n 's/^SHA2-256= *\([0-9a-f]\{64\}\)$/\1/p' "$work/$asset.dgst" | head -n1)
actual=$(sha256sum "$work/$asset" | cut -d' ' -f1)
if [ -z "$published" ] || [ "$published" != "$actual" ]; then
  echo "fetch_xray: $asset does not match its published digest; nothing installed" >&2
  exit 1
fi
if [ -n "${XRAY_SHA256:-}" ] && [ "$XRAY_SHA256" != "$actual" ]; then
  echo "fetch_xray: $asset does not match XRAY_SHA256; nothing installed" >&2
  exit 1
fi

mkdir -p "$work/unpacked" "$dest"
python3 - "$work/$asset" "$work/unpacked" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for name in ("xray", "geoip.dat", "geosite.dat"):
        archive.extract(name, sys.argv[2])
PY
install -m 0755 "$work/unpacked/xray" "$dest/xray"
install -m 0644 "$work/unpacked/geoip.dat" "$work/unpacked/geosite.dat" "$dest/"
echo "fetch_xray: Xray ${version} installed in ${dest}"
