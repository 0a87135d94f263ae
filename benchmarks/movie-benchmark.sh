#!/usr/bin/env bash
# Opens benchmark movies with the player, the first time (an empty cache folder, so a movie that needs one
# is copied) and again (the cache folder kept), and times a reference beside it in the same run: ffmpeg's
# demux-only pass over the .avi and .mpg movies, `ffmpeg -threads 1` decoding the whole H.264 clip. Each
# figure is the median of three runs; peak memory is the opening process's (GNU time's maximum resident
# size). The reopen also prints the median of 30 random seeks.
#   benchmarks/movie-benchmark.sh [movie ...]    movies: hd3000.avi hd3000.mpg hd10000.avi hd10000.mpg clip.mp4
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
source "$root/benchmarks/bench-common.sh"
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(hd3000.avi hd3000.mpg hd10000.avi hd10000.mpg clip.mp4)

cmake --build "$build_dir" --target kinemo_movie_benchmark >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
program="$build_dir/benchmarks/kinemo_movie_benchmark"

# open_runs MOVIE first|again: three opens; prints "open_ms peak_kib seek_ms decoded" (medians).
open_runs() {
    local movie="$1" mode="$2" opens=() peaks=() seeks=() decoded="" wall cpu peak line
    for _ in 1 2 3; do
        [ "$mode" = again ] || rm -rf "$scratch/cache"
        read -r wall cpu peak < <(HOME="$scratch" XDG_CACHE_HOME="$scratch/cache/xdg" \
            measure "$scratch/open" "$program" "$movie" "$scratch/cache" --seeks "$([ "$mode" = again ] && echo 30 || echo 0)")
        line="$(cat "$scratch/open.out")"
        opens+=("$(sed -E 's/.*open_ms=([0-9.]+).*/\1/' <<<"$line")")
        seeks+=("$(sed -E 's/.*seek_median_ms=([0-9.]+).*/\1/' <<<"$line")")
        decoded="$(sed -E 's/.*decoded=([a-z-]+).*/\1/' <<<"$line")"
        peaks+=("$peak")
    done
    echo "$(printf '%s\n' "${opens[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)" \
        "$(printf '%s\n' "${seeks[@]}" | median) $decoded"
}

print_load
printf '%-12s %-14s %8s %9s %7s %8s %9s %7s %8s %8s %-8s\n' movie reference ref_ms first_ms x_first \
    peak_MiB again_ms x_again peak_MiB seek_ms decoded
for name in "${names[@]}"; do
    movie="$(bench_movie "$name")"
    if [[ "$name" == *.mp4 ]]; then
        reference="decode"
        command=(ffmpeg -nostdin -v error -threads 1 -i "$movie" -f null -)
    else
        reference="demux-only"
        command=(ffmpeg -nostdin -v error -i "$movie" -map 0:v -c copy -f null -)
    fi
    walls=()
    for _ in 1 2 3; do
        read -r wall cpu peak < <(measure "$scratch/ffmpeg" "${command[@]}")
        walls+=("$wall")
    done
    ref="$(printf '%s\n' "${walls[@]}" | median)"
    read -r first first_peak _ decoded < <(open_runs "$movie" first)
    read -r again again_peak seek _ < <(open_runs "$movie" again)
    awk -v n="$name" -v r="$reference" -v f="$ref" -v o="$first" -v op="$first_peak" -v a="$again" \
        -v ap="$again_peak" -v s="$seek" -v d="$decoded" 'BEGIN {
            printf "%-12s %-14s %8d %9.0f %7.2f %8.1f %9.0f %7.2f %8.1f %8.1f %-8s\n", n, r, f, o, o / f,
                   op / 1024, a, a / f, ap / 1024, s, d }'
done
print_load
