#!/usr/bin/env bash
# Takes docs/screenshot.png: the reference page on a described laptop, in headless Chromium.
# The browser tests' copy in the build folder holds their modules; the source tree gets none.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null
(cd build/default/browser && { test -d node_modules/playwright-core || npm ci --no-audit --no-fund; })
VARDLE_SOURCE_DIR="$PWD" exec node build/default/browser/screenshot.mjs "$PWD/docs/screenshot.png"
