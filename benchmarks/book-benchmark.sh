#!/usr/bin/env bash
# Renders flip books on a movie opened before (its census and index kept in the cache), as a print run
# does, with the frames read side by side on the machine's cores, and times a reference beside each:
#   book40-avi/-mpg  40 cards of frames 0..999, 4 copies stacked, on the 3,000-frame 1280x720 movies,
#                    against `ffmpeg -threads 1` decoding those 1,000 frames;
#   opengop40-avi    40 cards over the 3,000-frame 960x540 open-GOP H.264 .avi, against `ffmpeg -threads 1`
#                    decoding the whole movie;
#   joined40-mpg     40 cards over two 1,800-frame H.264 program streams joined with `cat`, against the same
#                    book over one 3,600-frame recording made the same way (ideally 1: a seek finds its frame
#                    wherever times start again).
# Each case runs on every core and then limited to two (`taskset -c 0,1`), as a small machine would. Per
# case, three pairs of runs, the reference and then the book, taken in turn so that both meet the same load;
# the figures are medians: the whole process and the render alone, the medians of the pairs' ratios, and
# the book's peak resident memory.
#
#   benchmarks/book-benchmark.sh [case-name-pattern]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
pattern="${1:-}"

program="$(bench_program kinemo_render_benchmark)"
avi="$(bench_movie hd3000.avi)"
mpg="$(bench_movie hd3000.mpg)"
opengop="$(bench_movie opengop3000.avi)"
joined="$(bench_movie joined.mpg)"
unjoined="$(bench_movie unjoined.mpg)"
pin=()

wanted() { [ -z "$pattern" ] || [[ "$1" == *$pattern* ]]; }
field() { sed -En "s/.*(^| )$1=([^ ]+).*/\\2/p" "$scratch/run.out"; } # of the last book_run

# book_run HOME MOVIE OPTIONS...: one run of the benchmark program in that home, whose cache keeps what
# earlier openings learnt; prints "wall_ms render_ms peak_kib", or nothing when the run failed or stopped.
book_run() {
    local home="$1" wall peak
    shift
    mkdir -p -m 700 "$home"
    read -r wall _ peak < <(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_RUNTIME_DIR="$home" measure "$scratch/run" ${pin[@]+"${pin[@]}"} \
        "$program" "$@" 2>/dev/null || true)
    grep -q '^sheets=' "$scratch/run.out" 2>/dev/null && echo "$wall $(field wall_ms) $peak"
}

# ffmpeg_ref ARGUMENTS...: prints "wall_ms wall_ms" of ffmpeg decoding on one thread.
ffmpeg_ref() {
    local wall
    read -r wall _ _ < <(measure "$scratch/ffmpeg" ${pin[@]+"${pin[@]}"} ffmpeg -nostdin -v error -threads 1 "$@" \
        -f null -)
    echo "$wall $wall 0"
}

# run_case NAME REFERENCE -- BOOK...: REFERENCE and BOOK are commands (ffmpeg_ref or book_run) printing
# "process_ms render_ms peak_kib"; the book is run once before, so that it is timed on a movie opened again.
run_case() {
    local name="$1" reference=() book=()
    shift
    while [ "$1" != "--" ]; do reference+=("$1"); shift; done
    shift
    book=("$@")
    wanted "$name" || return 0
    "${book[@]}" >/dev/null || true
    [[ "${reference[0]}" == book_run ]] && { "${reference[@]}" >/dev/null || true; }
    local refs=() procs=() runs=() peaks=() x_proc=() x_run=() ref_proc ref_run proc run peak
    for _ in 1 2 3; do
        if ! read -r ref_proc ref_run _ < <("${reference[@]}") || ! read -r proc run peak < <("${book[@]}"); then
            printf '%-16s %5s STOPPED: %s\n' "$name" "$(cores)" "$(head -c 300 "$scratch/run.out" "$scratch/run.err" 2>/dev/null)"
            return 0
        fi
        refs+=("$ref_run") procs+=("$proc") runs+=("$run") peaks+=("$peak")
        x_proc+=("$(ratio "$proc" "$ref_proc")") x_run+=("$(ratio "$run" "$ref_run")")
    done
    printf '%-16s %5s %8d %8d %8d %7.2f %7.2f %8.1f\n' "$name" "$(cores)" "$(median_of "${refs[@]}")" \
        "$(median_of "${procs[@]}")" "$(median_of "${runs[@]}")" "$(median_of "${x_proc[@]}")" \
        "$(median_of "${x_run[@]}")" "$(mib "$(median_of "${peaks[@]}")")"
}
cores() { if [ ${#pin[@]} -gt 0 ]; then echo 2; else nproc; fi; }

book=(--cards 40 --copies 4)
all_cases() {
    local home="$scratch/home-${#pin[@]}"
    run_case book40-avi ffmpeg_ref -i "$avi" -frames:v 1000 -- book_run "$home" "$avi" --last 999 "${book[@]}"
    run_case book40-mpg ffmpeg_ref -i "$mpg" -frames:v 1000 -- book_run "$home" "$mpg" --last 999 "${book[@]}"
    run_case opengop40-avi ffmpeg_ref -i "$opengop" -- book_run "$home" "$opengop" --last 2999 "${book[@]}"
    run_case joined40-mpg book_run "$home" "$unjoined" --last 3599 "${book[@]}" -- \
        book_run "$home" "$joined" --last 3599 "${book[@]}"
}

print_load
echo "reference: ffmpeg -threads 1 (the joined book: the same book over one recording of as many frames)"
printf '%-16s %5s %8s %8s %8s %7s %7s %8s\n' case cores ref_ms proc_ms run_ms x_proc x_run peak_MiB
all_cases
pin=(taskset -c 0,1)
all_cases
print_load
