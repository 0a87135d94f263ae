#!/usr/bin/env bash
# Installs what is missing, builds and starts Kinemo on the sample flip book.
# Without a display the program runs on a virtual one (Xvfb).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"
program="$build_dir/program/kinemo"
args=("$@")
sample="$build_dir/program/Projects/Sample Flip Book.ini"
if [ ${#args[@]} -eq 0 ] && [ -f "$sample" ]; then
    args=(-project "$sample")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Kinemo on a virtual X display (Xvfb)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
