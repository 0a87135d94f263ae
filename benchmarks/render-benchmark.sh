#!/usr/bin/env bash
# Renders every sheet of a 40-card book in 4 stacked copies from a 1280x720 movie, and times ffmpeg decoding
# the same range of frames once, on this machine. The movie is made once into $KINEMO_BUILD_DIR/bench-movies.
#   benchmarks/render-benchmark.sh [frames-in-range]   (default 100: frames 0..99)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
range="${1:-100}"
movie="$build_dir/bench-movies/hd-render300.avi"

cmake --build "$build_dir" --target kinemo_render_benchmark >/dev/null
if [ ! -s "$movie" ]; then
    mkdir -p "$(dirname "$movie")"
    "$root/scripts/make-test-movie.sh" --frames 300 --size 1280x720 "$movie"
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
echo "== $movie, frames 0..$((range - 1))"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" \
    KINEMO_BENCH_MOVIE="$movie" KINEMO_BENCH_LAST="$((range - 1))" \
    "$build_dir/benchmarks/kinemo_render_benchmark" --benchmark_min_warmup_time=0
for run in 1 2 3; do
    start=$(date +%s%N)
    ffmpeg -nostdin -v error -i "$movie" -frames:v "$range" -pix_fmt rgb24 -f null -
    end=$(date +%s%N)
    echo "ffmpeg decoding frames 0..$((range - 1)) once: run $run: $(((end - start) / 1000000)) ms"
done
