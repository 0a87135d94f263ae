#!/usr/bin/env bash
# Times a movie's census (the decoding of a first opening) against `ffmpeg -threads 1` decoding the whole
# movie, run in turn three times: wall and CPU time of the census over the reference's wall time, medians of
# the three runs' ratios, with as many decoders as cores and again limited to cores 0 and 1 (taskset) with
# two decoders, as a two-core machine takes it. Then the parse time and memory of a kept census of 180,000
# frames, with a keyframe every 250 frames and with every frame a keyframe.
#   benchmarks/census-benchmark.sh [movie ...]    movies: hd3000.avi hd3000.mpg hd10000.avi hd10000.mpg clip.mp4
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(hd3000.avi hd3000.mpg hd10000.avi hd10000.mpg clip.mp4)

program="$(bench_program kinemo_movie_benchmark)"

# census_run DECODERS MOVIE [taskset prefix...]: prints "wall_ms cpu_ms runs".
census_run() {
    local decoders="$1" movie="$2"
    shift 2
    "$@" "$program" --census "$movie" "$decoders" >"$scratch/census.out"
    sed -E 's/census_ms=([0-9.]+) cpu_ms=([0-9.]+) frames=[0-9]+ runs=([0-9]+)/\1 \2 \3/' "$scratch/census.out"
}

cores="$(nproc)"
print_load

# What the machine gives side by side: as many single-thread ffmpeg decodes of one movie as cores, all at
# once, against one alone. The best wall ratio any split census can reach is this over the core count.
ceiling_movie="$(bench_movie "${names[0]}")"
one=(ffmpeg -nostdin -v error -threads 1 -i "$ceiling_movie" -f null -)
read -r alone _ _ < <(measure "$scratch/alone" "${one[@]}")
started=$(date +%s%N)
for ((i = 0; i < cores; ++i)); do "${one[@]}" & done
wait
together=$(( ($(date +%s%N) - started) / 1000000 ))
printf 'ceiling: %d decodes side by side take %.2f times one alone: wall ratio at best %.2f\n' "$cores" \
    "$(ratio "$together" "$alone")" "$(ratio "$(ratio "$together" "$alone")" "$cores")"
printf '%-12s %7s | %8s %6s %6s %4s | %8s %8s %6s %6s\n' movie ref_ms census_ms x_wall x_cpu runs \
    ref2_ms census2_ms x_wall2 x_cpu2
for name in "${names[@]}"; do
    movie="$(bench_movie "$name")"
    reference=(ffmpeg -nostdin -v error -threads 1 -i "$movie" -f null -)
    two=(taskset -c 0,1)
    refs=() walls=() x_wall=() x_cpu=() refs2=() walls2=() x_wall2=() x_cpu2=() runs=0
    for _ in 1 2 3; do
        read -r ref _ _ < <(measure "$scratch/ffmpeg" "${reference[@]}")
        read -r wall cpu runs < <(census_run "$cores" "$movie")
        refs+=("$ref") walls+=("$wall") x_wall+=("$(ratio "$wall" "$ref")") x_cpu+=("$(ratio "$cpu" "$ref")")
        read -r ref _ _ < <(measure "$scratch/ffmpeg" "${two[@]}" "${reference[@]}")
        read -r wall cpu _ < <(census_run 2 "$movie" "${two[@]}")
        refs2+=("$ref") walls2+=("$wall") x_wall2+=("$(ratio "$wall" "$ref")") x_cpu2+=("$(ratio "$cpu" "$ref")")
    done
    printf '%-12s %7d | %8.0f %6.2f %6.2f %4d | %8d %8.0f %6.2f %6.2f\n' "$name" "$(median_of "${refs[@]}")" \
        "$(median_of "${walls[@]}")" "$(median_of "${x_wall[@]}")" "$(median_of "${x_cpu[@]}")" "$runs" \
        "$(median_of "${refs2[@]}")" "$(median_of "${walls2[@]}")" "$(median_of "${x_wall2[@]}")" \
        "$(median_of "${x_cpu2[@]}")"
done
"$program" --parse-census 180000
"$program" --parse-census 180000 1 # every frame a keyframe
print_load
