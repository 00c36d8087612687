#!/usr/bin/env bash
# Collects every user text of the app, its screens and the CLI into the English .ts file:
# new texts arrive untranslated, texts no longer used are dropped, and the English
# already written is kept. Run it after changing texts, then translate what is new.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate6 || echo /usr/lib/qt6/bin/lupdate)
"$lupdate" -locations relative -no-ui-lines -no-obsolete -source-language zh_CN -target-language en \
  -extensions cpp,h,qml app cli -ts app/translations/korvanta_en.ts
