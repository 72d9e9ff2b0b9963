#!/usr/bin/env bash
# Takes docs/screenshot.png and docs/screenshot-light.png: the reference page on a described
# laptop, dark and light, in headless Chromium; and docs/window.png and docs/window-light.png:
# the same page in the widget's window, on an Xvfb display, under a dark and a light GTK theme.
# The browser tests' copy in the build folder holds their modules; the source tree gets none.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null
(cd build/default/browser && { test -d node_modules/axe-core || npm ci --no-audit --no-fund; })
export VARDLE_WIDGET_MODULES="$PWD/build/default/widget-modules"
script/install_widget.sh --libraries
VARDLE_SOURCE_DIR="$PWD" node build/default/browser/screenshot.mjs "$PWD/docs/screenshot.png"
exec python3 tests/window/window_test.py build/default/vardle-host widget docs/window.png
