#!/usr/bin/env bash
# Opens benchmark movies with the player, the first time (an empty cache folder, so a movie that needs one
# is copied) and again (the cache folder kept), and times a reference beside it: ffmpeg's demux-only pass
# over the .avi and .mpg movies, `ffmpeg -threads 1` decoding the whole H.264 clip. The reference, the first
# open and the reopen are run in turn, three times, so that each meets the load the others meet; a ratio is
# the median of the three runs' own ratios, a time the median of the three.
#
# Each opening is given twice: the whole process (start, open, exit, which waits for the decoder running in
# the background) and the open alone, as the benchmark program times it. Peak memory is the opening process's
# (GNU time's maximum resident size). The seek column is the median of 30 random seeks in one more reopen.
#   benchmarks/movie-benchmark.sh [movie ...]    movies: hd3000.avi hd3000.mpg hd10000.avi hd10000.mpg clip.mp4
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(hd3000.avi hd3000.mpg hd10000.avi hd10000.mpg clip.mp4)

program="$(bench_program kinemo_movie_benchmark)"

# open_run MOVIE SEEKS: one opening, the cache folder as it is; prints
# "process_ms open_ms peak_kib seek_ms decoded".
open_run() {
    local wall peak line
    read -r wall _ peak < <(HOME="$scratch" XDG_CACHE_HOME="$scratch/cache/xdg" \
        measure "$scratch/open" "$program" "$1" "$scratch/cache" --seeks "$2")
    line="$(cat "$scratch/open.out")"
    echo "$wall $(sed -E 's/.*open_ms=([0-9.]+).*/\1/' <<<"$line") $peak" \
        "$(sed -E 's/.*seek_median_ms=([0-9.]+).*/\1/' <<<"$line")" \
        "$(sed -E 's/.*decoded=([a-z-]+).*/\1/' <<<"$line")"
}

print_load
printf '%-12s %-10s %6s | %8s %6s %8s %6s %8s | %8s %6s %8s %6s %8s | %7s %-8s\n' movie reference ref_ms \
    first_ms x_proc open_ms x_open peak_MiB again_ms x_proc reopen_ms x_open peak_MiB seek_ms decoded
for name in "${names[@]}"; do
    movie="$(bench_movie "$name")"
    if [[ "$name" == *.mp4 ]]; then
        reference="decode"
        command=(ffmpeg -nostdin -v error -threads 1 -i "$movie" -f null -)
    else
        reference="demux-only"
        command=(ffmpeg -nostdin -v error -i "$movie" -map 0:v -c copy -f null -)
    fi
    refs=() first=() first_open=() first_peak=() again=() again_open=() again_peak=()
    x_first=() x_first_open=() x_again=() x_again_open=() decoded=""
    for _ in 1 2 3; do
        read -r ref _ _ < <(measure "$scratch/ffmpeg" "${command[@]}")
        rm -rf "$scratch/cache"
        read -r proc open peak _ decoded < <(open_run "$movie" 0)
        refs+=("$ref") first+=("$proc") first_open+=("$open") first_peak+=("$peak")
        x_first+=("$(ratio "$proc" "$ref")") x_first_open+=("$(ratio "$open" "$ref")")
        read -r proc open peak _ _ < <(open_run "$movie" 0)
        again+=("$proc") again_open+=("$open") again_peak+=("$peak")
        x_again+=("$(ratio "$proc" "$ref")") x_again_open+=("$(ratio "$open" "$ref")")
    done
    read -r _ _ _ seek _ < <(open_run "$movie" 30)
    printf '%-12s %-10s %6d | %8d %6.2f %8.0f %6.2f %8.1f | %8d %6.2f %8.0f %6.2f %8.1f | %7.1f %-8s\n' \
        "$name" "$reference" "$(median_of "${refs[@]}")" \
        "$(median_of "${first[@]}")" "$(median_of "${x_first[@]}")" "$(median_of "${first_open[@]}")" \
        "$(median_of "${x_first_open[@]}")" "$(mib "$(median_of "${first_peak[@]}")")" \
        "$(median_of "${again[@]}")" "$(median_of "${x_again[@]}")" "$(median_of "${again_open[@]}")" \
        "$(median_of "${x_again_open[@]}")" "$(mib "$(median_of "${again_peak[@]}")")" \
        "$seek" "$decoded"
done
print_load
