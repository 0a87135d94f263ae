#!/usr/bin/env bash
# Opens 10,000-frame 1280x720 movies (.avi MPEG-4 and .mpg MPEG-2 program stream, a keyframe every 250
# frames, B-frames) and seeks in them with the player, and times ffmpeg's demux-only pass over the same
# movies in the same run, on this machine. The movies are made once into $KINEMO_BUILD_DIR/bench-movies.
#   benchmarks/movie-benchmark.sh [avi|mpg ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
movies="$build_dir/bench-movies"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(avi mpg)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cmake --build "$build_dir" --target kinemo_movie_benchmark >/dev/null
declare -A open_first open_again demux seek
for kind in "${kinds[@]}"; do
    movie="$movies/hd10000-gop250.$kind"
    if [ ! -s "$movie" ]; then
        echo "Making $movie ..."
        "$root/scripts/make-test-movie.sh" --frames 10000 --size 1280x720 --gop 250 "$movie"
    fi
    echo "== $movie"
    result="$(KINEMO_BENCH_MOVIE="$movie" "$build_dir/benchmarks/kinemo_movie_benchmark" \
        --benchmark_min_warmup_time=0 --benchmark_format=csv 2>/dev/null)"
    pick() { echo "$result" | grep "^\"$1/iterations:1/repeats:[0-9]*_median\"" | cut -d, -f3 | cut -d. -f1; }
    open_first[$kind]="$(pick BM_OpenMovieFirstTime)"
    open_again[$kind]="$(pick BM_OpenMovieAgain)"
    seek[$kind]="$(pick BM_SeekRandomFrame)"
    times=()
    for run in 1 2 3 4 5; do
        start=$(date +%s%N)
        ffmpeg -nostdin -v error -i "$movie" -map 0:v -c copy -f null -
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
    done
    demux[$kind]="$(printf '%s\n' "${times[@]}" | median)"
    echo "open (first time): ${open_first[$kind]} ms, open again: ${open_again[$kind]} ms," \
        "ffmpeg demux-only pass: ${demux[$kind]} ms, random seek: ${seek[$kind]} ms (medians)"
done

echo "== summary"
for kind in "${kinds[@]}"; do
    awk -v k="$kind" -v o="${open_first[$kind]}" -v a="${open_again[$kind]}" -v d="${demux[$kind]}" \
        'BEGIN { printf "%s: opening %.2f times the demux-only pass (again: %.2f)\n", k, o / d, a / d }'
done
if [ -n "${seek[avi]:-}" ] && [ -n "${seek[mpg]:-}" ]; then
    awk -v a="${seek[avi]}" -v m="${seek[mpg]}" \
        'BEGIN { printf "random seek median: .mpg %.2f times the .avi (%d ms vs %d ms)\n", m / a, m, a }'
fi
