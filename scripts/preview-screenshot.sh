#!/usr/bin/env bash
# Screenshots of a preview page of a card-stock template under Xvfb: one at
# "fit whole page", one after the navigator's zoom-in button was pressed twice.
#   preview-screenshot.sh [template name] [output folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
template="${1:-L7163_Address}"
out="${2:-$build_dir/screenshots}"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$0/tests/e2e/preview_showcase" "$1" 4 &
    app=$!
    sleep 2.5
    import -window root "$2/preview-$1-whole-page.png"
    sleep 3
    import -window root "$2/preview-$1-zoomed-in.png"
    kill $app
' "$build_dir" "$template" "$out"
ls -1 "$out"/preview-"$template"-*.png
