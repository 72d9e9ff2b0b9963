#!/usr/bin/env bash
# Takes docs/screenshot.png: the reference page on a described laptop, in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default -j"$(nproc)" >/dev/null
(cd tests/browser && { test -d node_modules/playwright-core || npm ci --no-audit --no-fund; })
exec node tests/browser/screenshot.mjs docs/screenshot.png
