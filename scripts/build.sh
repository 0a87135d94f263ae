#!/usr/bin/env bash
# Installs what is missing, then configures and builds Kinemo into $KINEMO_BUILD_DIR (default: build/).
# The program folder is $KINEMO_BUILD_DIR/program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -G Ninja ${KINEMO_CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel "$(nproc)"
