#!/usr/bin/env bash
# The widget installer: installs into nothing with the page's libraries, updates ours keeping
# the core's files, and leaves a folder that is not ours (or a link) alone.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

"$root/script/install_widget.sh" "$work/ours.wdgt" 2>/dev/null
check "installs into a missing folder" '[ -f "$work/ours.wdgt/index.html" ] && [ -f "$work/ours.wdgt/vardle-widget.txt" ]'
check "carries the page's chart library from the lock file" 'grep -q "uPlot" "$work/ours.wdgt/lib/uPlot.iife.min.js" && [ -f "$work/ours.wdgt/lib/uPlot.min.css" ]'

echo icon > "$work/ours.wdgt/extraAppIcon.png"
echo old > "$work/ours.wdgt/index.html"
"$root/script/install_widget.sh" "$work/ours.wdgt" 2>/dev/null
check "updates our folder" 'cmp -s "$work/ours.wdgt/index.html" "$root/widget/index.html"'
check "keeps what the core wrote there" '[ "$(cat "$work/ours.wdgt/extraAppIcon.png")" = icon ]'

mkdir -p "$work/theirs.wdgt" && echo theirs > "$work/theirs.wdgt/index.html"
if "$root/script/install_widget.sh" "$work/theirs.wdgt" 2>/dev/null; then status=0; else status=1; fi
check "refuses a folder that is not ours" '[ $status -eq 1 ] && [ "$(cat "$work/theirs.wdgt/index.html")" = theirs ] && [ ! -e "$work/theirs.wdgt/vardle-widget.txt" ]'

ln -s "$work/ours.wdgt" "$work/link.wdgt"
if "$root/script/install_widget.sh" "$work/link.wdgt" 2>/dev/null; then status=0; else status=1; fi
check "refuses a link standing in the widget's place" '[ $status -eq 1 ]'
exit $fail
