#!/usr/bin/env bash
# Opens a 10,000-frame 1280x720 movie and seeks in it with the player, and times ffmpeg decoding the same
# movie to nothing, on this machine. The movies are made once into $KINEMO_BUILD_DIR/bench-movies.
#   benchmarks/movie-benchmark.sh [avi|mpg ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
movies="$build_dir/bench-movies"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(avi mpg)

cmake --build "$build_dir" --target kinemo_movie_benchmark >/dev/null
for kind in "${kinds[@]}"; do
    movie="$movies/hd10000.$kind"
    if [ ! -s "$movie" ]; then
        echo "Making $movie ..."
        "$root/scripts/make-test-movie.sh" --frames 10000 --size 1280x720 "$movie"
    fi
    echo "== $movie"
    KINEMO_BENCH_MOVIE="$movie" "$build_dir/benchmarks/kinemo_movie_benchmark" --benchmark_min_warmup_time=0
    for run in 1 2 3; do
        start=$(date +%s%N)
        ffmpeg -nostdin -v error -i "$movie" -f null -
        end=$(date +%s%N)
        echo "ffmpeg -i $movie -f null -: run $run: $(((end - start) / 1000000)) ms"
    done
done
