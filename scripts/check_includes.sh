#!/usr/bin/env bash
# Fails when a folder includes one it must not, printing each offending line. Layers of the
# app point one way (base < sources < state; base < vpn; services above both; composition
# above all but the screens; features on top); the host core includes neither Qt nor the
# app; only the composition root reaches into the host from the app.
#   scripts/check_includes.sh            from anywhere in the checkout
set -uo pipefail
cd "$(dirname "$0")/.."

qt='#include <Q'
app_above_base='#include "app/(sources|vpn|state|services|ui|composition|features)/'
host='#include "runner/'

# folders ; forbidden include (extended regular expression) ; why
rules=(
  "channel;$qt;the channel is plain C++"
  "channel;#include \"(app|runner)/;the channel depends on nothing of the program"
  "runner/vpn runner/net runner/platform runner/recovery runner/helper;$qt;the host core is plain C++"
  "runner/vpn runner/net runner/platform runner/recovery runner/helper;#include \"(app|runner/shell)/;the host core does not know the app or the window"
  "app/base;$qt;the app's base is plain C++"
  "app/base;$app_above_base;the base is the bottom layer"
  "app/sources;#include \"app/(vpn|state|services|ui|composition|features)/;sources sit right above the base"
  "app/vpn;#include \"app/(sources|state|services|ui|composition|features)/;the VPN layer sits right above the base"
  "app/state;#include \"app/(vpn|services|ui|composition|features)/;state holders sit above sources only"
  "app/services;#include \"app/(ui|composition|features)/;services sit below composition"
  "app/ui;#include \"app/(sources|vpn|state|services|composition|features)/;theme and router stand alone"
  "app/composition;#include \"app/features/;composition sits below the screens"
  "app/base app/sources app/vpn app/state app/services app/ui app/features;$host;only the composition root reaches into the host"
  "app/composition cli;#include \"runner/shell/;the window shell is not a library"
  "cli;#include \"app/(features|ui)/;the command-line tool has no screens"
)

status=0
for rule in "${rules[@]}"; do
  IFS=';' read -r folders pattern why <<<"$rule"
  for folder in $folders; do
    [ -d "$folder" ] || continue
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*$pattern" "$folder")
    [ $? -le 1 ] || { echo "check_includes: bad rule for $folder: $pattern"; exit 2; }
    if [ -n "$hits" ]; then
      echo "== $folder: $why"
      echo "$hits"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "includes: every folder keeps to its layer"
exit $status
