#!/usr/bin/env bash
# Renders every sheet of flip books the way a print run does and compares each with `ffmpeg -threads 1`
# decoding the same frames once, in the same run on this machine. The movies are made once into
# $KINEMO_BUILD_DIR/bench-movies: 3,000 frames of 1280x720 with a keyframe every 250 frames and B-frames,
# as MPEG-4 in .avi and MPEG-2 in a program stream (.mpg), and a 10 s 1280x720 H.264 clip with two
# keyframes.
#
#   benchmarks/render-benchmark.sh [case-name-pattern]    e.g. 'book40' or 'clip'
#
# Per case: the run's wall and CPU time, ffmpeg's (the best of three), their ratios and the benchmark
# process's peak memory; the "-printed" case prints to a PDF file as well. On a busy machine the CPU ratio
# is the steadier figure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
movies="$build_dir/bench-movies"
pattern="${1:-}"

cmake --build "$build_dir" --target kinemo_render_benchmark >/dev/null
make_movie() { # name, make-test-movie.sh options...
    local movie="$movies/$1"
    shift
    if [ ! -s "$movie" ]; then
        echo "Making $movie ..." >&2
        "$root/scripts/make-test-movie.sh" "$@" "$movie"
    fi
}
make_movie hd3000-gop250.avi --frames 3000 --size 1280x720 --gop 250
make_movie hd3000-gop250.mpg --frames 3000 --size 1280x720 --gop 250
make_movie clip10s-720p.mp4 --frames 300 --rate 30 --size 1280x720 --gop 150

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# Prints "wall_ms cpu_ms peak_kib" of a command, from GNU time.
measure() {
    local log="$home/time.log"
    /usr/bin/time -f '%e %U %S %M' -o "$log" "$@" >"$home/out.log" 2>"$home/err.log" || {
        cat "$home/err.log" >&2
        return 1
    }
    awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$log"
}

ffmpeg_best() { # movie, frames
    local best_wall=0 best_cpu=0 wall cpu peak
    for _ in 1 2 3; do
        read -r wall cpu peak < <(measure ffmpeg -nostdin -v error -threads 1 -i "$1" -frames:v "$2" -f null -)
        if [ "$best_wall" -eq 0 ] || [ "$wall" -lt "$best_wall" ]; then best_wall=$wall; fi
        if [ "$best_cpu" -eq 0 ] || [ "$cpu" -lt "$best_cpu" ]; then best_cpu=$cpu; fi
    done
    echo "$best_wall $best_cpu"
}

printf '%-26s %6s %6s %9s %9s %9s %9s %7s %7s %8s\n' case sheets cards wall_ms cpu_ms ff_wall ff_cpu \
    x_wall x_cpu peak_MiB
run_case() { # name, movie, frames in range, benchmark options...
    local name="$1" movie="$movies/$2" frames="$3"
    shift 3
    if [ -n "$pattern" ] && [[ "$name" != *$pattern* ]]; then return; fi
    local ff_wall ff_cpu wall cpu peak
    read -r ff_wall ff_cpu < <(ffmpeg_best "$movie" "$frames")
    read -r wall cpu peak < <(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_RUNTIME_DIR="$home" measure "$build_dir/benchmarks/kinemo_render_benchmark" "$movie" "$@")
    # The run itself, without starting the program and opening the movie.
    local line sheets cards run_wall run_cpu
    line="$(grep '^sheets=' "$home/out.log")"
    sheets="$(sed -E 's/.*sheets=([0-9]+).*/\1/' <<<"$line")"
    cards="$(sed -E 's/.*cards=([0-9]+).*/\1/' <<<"$line")"
    run_wall="$(sed -E 's/.*wall_ms=([0-9]+).*/\1/' <<<"$line")"
    run_cpu="$(sed -E 's/.*cpu_ms=([0-9]+).*/\1/' <<<"$line")"
    awk -v n="$name" -v s="$sheets" -v c="$cards" -v w="$run_wall" -v u="$run_cpu" -v fw="$ff_wall" \
        -v fu="$ff_cpu" -v p="$peak" 'BEGIN {
            printf "%-26s %6d %6d %9d %9d %9d %9d %7.2f %7.2f %8.1f\n", n, s, c, w, u, fw, fu,
                   w / (fw > 0 ? fw : 1), u / (fu > 0 ? fu : 1), p / 1024 }'
}

run_case book40-stacked-avi hd3000-gop250.avi 1000 --last 999 --cards 40 --copies 4
run_case book40-stacked-mpg hd3000-gop250.mpg 1000 --last 999 --cards 40 --copies 4
run_case every100-stacked-avi hd3000-gop250.avi 100 --last 99 --every --copies 4
run_case every100-stacked-mpg hd3000-gop250.mpg 100 --last 99 --every --copies 4
run_case clip300-stacked-mp4 clip10s-720p.mp4 300 --last 299 --every --copies 1
run_case clip300-sequential-mp4 clip10s-720p.mp4 300 --last 299 --every --copies 1 --sequential
# The same 40-card book printed: each sheet's job drawn into a PDF file as well.
run_case book40-stacked-avi-printed hd3000-gop250.avi 1000 --last 999 --cards 40 --copies 4 \
    --print-to "$home/book.pdf"
