#!/usr/bin/env bash
# Renders every sheet of flip books the way a print run does and compares the whole process (start-up,
# opening the movie with an empty cache, rendering every sheet, exit) and the render alone with
# `ffmpeg -threads 1` decoding the same frames, timed in the same run on this machine. The movies (see
# bench-common.sh) are 3,000 frames of 1280x720 testsrc2 with a keyframe every 250 and B-frames, as .avi and
# .mpg, and a 10 s 720p H.264 clip with two keyframes.
#
#   benchmarks/render-benchmark.sh [case-name-pattern]    e.g. 'book40' or 'clip'
#
# Per case, medians of three runs: the render alone and the whole process (wall and CPU), ffmpeg's figures,
# their ratios and the process's peak memory. The "-printed" case prints to a PDF file as well, and is then
# set beside the render alone of the same book in eleven pairs of runs taken in turns. On a busy machine the
# CPU ratios are the steadier figures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
source "$root/benchmarks/bench-common.sh"
pattern="${1:-}"

cmake --build "$build_dir" --target kinemo_render_benchmark >/dev/null
avi="$(bench_movie hd3000.avi)"
mpg="$(bench_movie hd3000.mpg)"
clip="$(bench_movie clip.mp4)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

median_of() { printf '%s\n' "$@" | median; }
wanted() { [ -z "$pattern" ] || [[ "$1" == *$pattern* ]]; } # a case the pattern names

ffmpeg_median() { # movie, frames: "wall_ms cpu_ms"
    local walls=() cpus=() wall cpu peak
    for _ in 1 2 3; do
        read -r wall cpu peak < <(measure "$scratch/ffmpeg" ffmpeg -nostdin -v error -threads 1 -i "$1" \
            -frames:v "$2" -f null -)
        walls+=("$wall")
        cpus+=("$cpu")
    done
    echo "$(median_of "${walls[@]}") $(median_of "${cpus[@]}")"
}

print_load
printf '%-26s %6s %6s %8s %8s %8s %8s %7s %7s %7s %7s %8s\n' case sheets cards run_ms proc_ms ff_ms \
    ff_cpu x_run x_proc xc_run xc_proc peak_MiB
# book_run MOVIE OPTIONS...: one run of the benchmark program, its line in $scratch/run.out; prints
# "wall_ms cpu_ms peak_kib" of the whole process. A fresh home each run: the movie is opened the first
# time, as a new user would.
book_run() {
    rm -rf "${scratch:?}/home" && mkdir -p "$scratch/home"
    HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache" \
        XDG_RUNTIME_DIR="$scratch/home" measure "$scratch/run" "$build_dir/benchmarks/kinemo_render_benchmark" "$@"
}

run_case() { # name, movie, frames in range, benchmark options...
    local name="$1" movie="$2" frames="$3"
    shift 3
    wanted "$name" || return 0
    local ff_wall ff_cpu wall cpu peak line walls=() cpus=() peaks=() run_walls=() run_cpus=()
    read -r ff_wall ff_cpu < <(ffmpeg_median "$movie" "$frames")
    for _ in 1 2 3; do
        read -r wall cpu peak < <(book_run "$movie" "$@")
        line="$(grep '^sheets=' "$scratch/run.out")"
        walls+=("$wall")
        cpus+=("$cpu")
        peaks+=("$peak")
        run_walls+=("$(sed -E 's/.*wall_ms=([0-9]+).*/\1/' <<<"$line")")
        run_cpus+=("$(sed -E 's/.*cpu_ms=([0-9]+).*/\1/' <<<"$line")")
    done
    local sheets cards run_wall run_cpu
    sheets="$(sed -E 's/.*sheets=([0-9]+).*/\1/' <<<"$line")"
    cards="$(sed -E 's/.*cards=([0-9]+).*/\1/' <<<"$line")"
    run_wall="$(median_of "${run_walls[@]}")"
    run_cpu="$(median_of "${run_cpus[@]}")"
    awk -v n="$name" -v s="$sheets" -v c="$cards" -v w="$run_wall" -v u="$run_cpu" \
        -v pw="$(median_of "${walls[@]}")" -v pu="$(median_of "${cpus[@]}")" -v fw="$ff_wall" -v fu="$ff_cpu" \
        -v p="$(median_of "${peaks[@]}")" 'BEGIN {
            fw = fw > 0 ? fw : 1; fu = fu > 0 ? fu : 1
            printf "%-26s %6d %6d %8d %8d %8d %8d %7.2f %7.2f %7.2f %7.2f %8.1f\n", n, s, c, w, pw, fw, fu,
                   w / fw, pw / fw, u / fu, pu / fu, p / 1024 }'
}

run_case book40-stacked-avi "$avi" 1000 --last 999 --cards 40 --copies 4
run_case book40-stacked-mpg "$mpg" 1000 --last 999 --cards 40 --copies 4
run_case every100-stacked-avi "$avi" 100 --last 99 --every --copies 4
run_case every100-stacked-mpg "$mpg" 100 --last 99 --every --copies 4
run_case clip300-stacked-mp4 "$clip" 300 --last 299 --every --copies 1
run_case clip300-sequential-mp4 "$clip" 300 --last 299 --every --copies 1 --sequential
# The same 40-card book printed: each sheet's job drawn into a PDF file as well.
run_case book40-stacked-avi-printed "$avi" 1000 --last 999 --cards 40 --copies 4 --print-to "$scratch/book.pdf"
# Its render alone and the printed run in turns, so that both meet the same load on a shared machine: the
# median of eleven pairs' ratios, as a single run on a shared machine varies by a fifth.
if wanted book40-stacked-avi-printed; then
    # What book_run's last run says its render took.
    last_run_ms() { sed -En 's/.*wall_ms=([0-9]+).*/\1/p' "$scratch/run.out"; }
    book=("$avi" --last 999 --cards 40 --copies 4)
    ratios=()
    for _ in $(seq 11); do
        book_run "${book[@]}" >/dev/null
        render="$(last_run_ms)"
        book_run "${book[@]}" --print-to "$scratch/book.pdf" >/dev/null
        printed="$(last_run_ms)"
        ratios+=("$(awk -v r="$render" -v p="$printed" 'BEGIN { printf "%.2f", p / r }')")
    done
    echo "printed 40-card book: $(median_of "${ratios[@]}") times its render alone" \
        "(median of eleven pairs run in turns: ${ratios[*]})"
fi
print_load
