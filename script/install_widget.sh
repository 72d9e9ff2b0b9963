#!/usr/bin/env bash
# Installs or updates the reference widget in a widget folder:
#   script/install_widget.sh TARGET
#   script/install_widget.sh --libraries   (only fetches the page's libraries, for tests)
# A folder that is ours carries vardle-widget.txt; anything else standing at TARGET is left
# alone (exit 1). Files the core writes there (the application icon) stay; the page's own
# files are replaced, and the libraries the page carries (its chart library, from the
# committed npm lock file) are copied in, so that the page loads nothing from outside.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source_dir="$root/widget"
# npm installs the page's libraries here, in the build folder, never in the source tree.
modules="${VARDLE_WIDGET_MODULES:-$root/build/widget-modules}"

fetch_widget_libraries() {
  if [ -f "$modules/node_modules/uplot/dist/uPlot.iife.min.js" ] &&
     cmp -s "$root/package-lock.json" "$modules/package-lock.json"; then
    return
  fi
  mkdir -p "$modules"
  cp "$root/package.json" "$root/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --silent >&2)
}

# The one step that puts the page's libraries into an installed widget.
copy_widget_libraries() {
  mkdir -p "$1/lib"
  cp "$modules/node_modules/uplot/dist/uPlot.iife.min.js" \
     "$modules/node_modules/uplot/dist/uPlot.min.css" "$modules/node_modules/uplot/LICENSE" "$1/lib/"
}

if [ "${1:-}" = "--libraries" ]; then
  fetch_widget_libraries
  exit 0
fi
target="${1:?usage: install_widget.sh TARGET}"
marker="vardle-widget.txt"
if [ -L "$target" ] || { [ -e "$target" ] && [ ! -f "$target/$marker" ]; }; then
  echo "install: $target holds a widget that is not ours; leaving it alone" >&2
  exit 1
fi
fetch_widget_libraries
mkdir -p "$target"
cp -R "$source_dir/." "$target/"
copy_widget_libraries "$target"
