#!/usr/bin/env bash
# Renders every sheet of flip books the way a print run does and compares the whole process (start-up,
# opening the movie with an empty cache, rendering every sheet, exit) and the render alone with
# `ffmpeg -threads 1` decoding the same frames. The movies (see bench-common.sh) are 3,000 frames of
# 1280x720 testsrc2 with a keyframe every 250 and B-frames, as .avi and .mpg, and a 10 s 720p H.264 clip
# with two keyframes.
#
#   benchmarks/render-benchmark.sh [case-name-pattern]    e.g. 'book40' or 'clip'
#
# Per case, three pairs of runs, ffmpeg and then the book, taken in turn so that both meet the same load:
# the whole process and then the render alone (wall and CPU, medians), ffmpeg's figures, the medians of the
# pairs' ratios, the process's peak resident memory and, beside it, the most it held in the frame store's
# file in memory, which the resident size leaves out. A run that stops before its last sheet is reported as
# stopped, with its reason, and the case goes no further. The "-printed" case prints to PDF files as well
# (one a sheet, kept in $KINEMO_PRINT_TO when that names a folder), and is then set beside the render alone
# of the same book in eleven pairs of runs taken in turn. On a busy machine the CPU ratios are the steadier
# figures.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
pattern="${1:-}"

program="$(bench_program kinemo_render_benchmark)"
avi="$(bench_movie hd3000.avi)"
mpg="$(bench_movie hd3000.mpg)"
clip="$(bench_movie clip.mp4)"
print_to="${KINEMO_PRINT_TO:-$scratch/printed}"
mkdir -p "$print_to"

wanted() { [ -z "$pattern" ] || [[ "$1" == *$pattern* ]]; } # a case the pattern names
field() { sed -En "s/.*(^| )$1=([^ ]+).*/\\2/p" "$scratch/run.out"; } # of the last book_run

print_load
printf '%-26s %6s %6s %8s %8s %8s %8s %7s %7s %7s %7s %8s %8s\n' case sheets cards proc_ms run_ms ff_ms \
    ff_cpu x_proc x_run xc_proc xc_run peak_MiB mfile_MiB
# book_run MOVIE OPTIONS...: one run of the benchmark program, its line in $scratch/run.out; prints
# "wall_ms cpu_ms peak_kib" of the whole process, or nothing when the run failed or stopped (its line and
# errors stay in $scratch/run.out and run.err). A fresh home each run: the movie is opened the first time,
# as a new user would.
book_run() {
    rm -rf "${scratch:?}/home" && mkdir -m 700 "$scratch/home"
    HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache" \
        XDG_RUNTIME_DIR="$scratch/home" \
        measure "$scratch/run" "$program" "$@" 2>/dev/null || true
}
# Says why the last book_run gave no figures.
report_stop() { # case name
    local why
    why="$(grep -m1 '^stopped' "$scratch/run.out" || tail -n 3 "$scratch/run.err")"
    printf '%-26s STOPPED: %s\n' "$1" "$why"
}

run_case() { # name, movie, frames in range, benchmark options...
    local name="$1" movie="$2" frames="$3"
    shift 3
    wanted "$name" || return 0
    local ff_wall ff_cpu wall cpu peak run_wall run_cpu
    local ff_walls=() ff_cpus=() walls=() cpus=() peaks=() memfiles=() run_walls=() run_cpus=()
    local x_proc=() x_run=() xc_proc=() xc_run=()
    for _ in 1 2 3; do
        read -r ff_wall ff_cpu _ < <(measure "$scratch/ffmpeg" \
            ffmpeg -nostdin -v error -threads 1 -i "$movie" -frames:v "$frames" -f null -)
        if ! read -r wall cpu peak < <(book_run "$movie" "$@") ||
            ! grep -q '^sheets=' "$scratch/run.out"; then
            report_stop "$name"
            return 0
        fi
        run_wall="$(field wall_ms)"
        run_cpu="$(field cpu_ms)"
        ff_walls+=("$ff_wall") ff_cpus+=("$ff_cpu") walls+=("$wall") cpus+=("$cpu") peaks+=("$peak")
        memfiles+=("$(field memfile_peak_MiB)") run_walls+=("$run_wall") run_cpus+=("$run_cpu")
        x_proc+=("$(ratio "$wall" "$ff_wall")") x_run+=("$(ratio "$run_wall" "$ff_wall")")
        xc_proc+=("$(ratio "$cpu" "$ff_cpu")") xc_run+=("$(ratio "$run_cpu" "$ff_cpu")")
    done
    printf '%-26s %6d %6d %8d %8d %8d %8d %7.2f %7.2f %7.2f %7.2f %8.1f %8.1f\n' "$name" "$(field sheets)" \
        "$(field cards)" "$(median_of "${walls[@]}")" "$(median_of "${run_walls[@]}")" \
        "$(median_of "${ff_walls[@]}")" "$(median_of "${ff_cpus[@]}")" "$(median_of "${x_proc[@]}")" \
        "$(median_of "${x_run[@]}")" "$(median_of "${xc_proc[@]}")" "$(median_of "${xc_run[@]}")" \
        "$(mib "$(median_of "${peaks[@]}")")" "$(median_of "${memfiles[@]}")"
}

run_case book40-stacked-avi "$avi" 1000 --last 999 --cards 40 --copies 4
run_case book40-stacked-mpg "$mpg" 1000 --last 999 --cards 40 --copies 4
run_case every100-stacked-avi "$avi" 100 --last 99 --every --copies 4
run_case every100-stacked-mpg "$mpg" 100 --last 99 --every --copies 4
run_case clip300-stacked-mp4 "$clip" 300 --last 299 --every --copies 4
run_case clip300-sequential-mp4 "$clip" 300 --last 299 --every --copies 1 --sequential
# The same 40-card book printed: each sheet's job drawn into a PDF file of its own as well.
run_case book40-stacked-avi-printed "$avi" 1000 --last 999 --cards 40 --copies 4 \
    --print-to "$print_to/book.pdf"
# Its render alone and the printed run in turns, so that both meet the same load on a shared machine: the
# median of eleven pairs' ratios, as a single run on a shared machine varies by a fifth.
if wanted book40-stacked-avi-printed; then
    book=("$avi" --last 999 --cards 40 --copies 4)
    ratios=()
    for _ in $(seq 11); do
        book_run "${book[@]}" >/dev/null
        grep -q '^sheets=' "$scratch/run.out" || { report_stop "40-card book"; break; }
        render="$(field wall_ms)"
        book_run "${book[@]}" --print-to "$print_to/book.pdf" >/dev/null
        grep -q '^sheets=' "$scratch/run.out" || { report_stop "printed 40-card book"; break; }
        printed="$(field wall_ms)"
        ratios+=("$(ratio "$printed" "$render")")
    done
    [ ${#ratios[@]} -eq 0 ] || printf '%s %.2f %s\n' "printed 40-card book:" "$(median_of "${ratios[@]}")" \
        "times its render alone (median of ${#ratios[@]} pairs run in turns: ${ratios[*]})"
fi
print_load
