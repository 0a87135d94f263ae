#!/usr/bin/env bash
# Installs what is missing, builds, starts the test printer queue and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"
"$root/scripts/test-printer.sh" start
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" "$@"
