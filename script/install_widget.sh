#!/usr/bin/env bash
# Installs or updates the reference widget in a widget folder:
#   script/install_widget.sh TARGET
# A folder that is ours carries vardle-widget.txt; anything else standing at TARGET is left
# alone (exit 1). Files the core writes there (the application icon) stay; the page's own
# files are replaced.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)/widget"
target="${1:?usage: install_widget.sh TARGET}"
marker="vardle-widget.txt"
if [ -L "$target" ] || { [ -e "$target" ] && [ ! -f "$target/$marker" ]; }; then
  echo "install: $target holds a widget that is not ours; leaving it alone" >&2
  exit 1
fi
mkdir -p "$target"
cp -R "$source_dir/." "$target/"
