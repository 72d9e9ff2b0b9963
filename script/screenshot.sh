#!/usr/bin/env bash
# Takes docs/screenshot.png: the reference page on a described laptop, in headless Chromium;
# and docs/window.png: the same page in the widget's window, on an Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default -j"$(nproc)" >/dev/null
(cd tests/browser && { test -d node_modules/playwright-core || npm ci --no-audit --no-fund; })
node tests/browser/screenshot.mjs docs/screenshot.png
exec python3 tests/window/window_test.py build/default/vardle-host widget docs/window.png
