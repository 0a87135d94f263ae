#!/usr/bin/env bash
# Builds the program and the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ (or $KINEMO_SANITIZE_BUILD_DIR) and runs the suite there. Any finding fails its test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export KINEMO_BUILD_DIR="${KINEMO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
export KINEMO_CMAKE_ARGS="-DKINEMO_SANITIZE=ON -DKINEMO_BUILD_BENCHMARKS=OFF ${KINEMO_CMAKE_ARGS:-}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
exec "$root/scripts/test.sh" "$@"
