#!/usr/bin/env bash
# Takes docs/screenshot.png: the reference page on a described laptop, in headless Chromium;
# and docs/window.png: the same page in the widget's window, on an Xvfb display.
# The browser tests' copy in the build folder holds their modules; the source tree gets none.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null
(cd build/default/browser && { test -d node_modules/playwright-core || npm ci --no-audit --no-fund; })
VARDLE_SOURCE_DIR="$PWD" node build/default/browser/screenshot.mjs "$PWD/docs/screenshot.png"
exec python3 tests/window/window_test.py build/default/vardle-host widget docs/window.png
