# Sourced by the benchmark scripts: the repository ($root), the build folder ($build_dir, KINEMO_BUILD_DIR
# unless the default), a scratch folder removed at exit ($scratch), the benchmark programs, the benchmark
# movies, made once into $build_dir/bench-movies, the timing of a command, medians and ratios.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KINEMO_BUILD_DIR:-$root/build}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# bench_program TARGET: builds the benchmark program and prints its path.
bench_program() {
    cmake --build "$build_dir" --target "$1" >/dev/null
    echo "$build_dir/benchmarks/$1"
}

# Movies of ffmpeg's testsrc2 pattern (as costly to decode as real footage) at -q:v 4, 1280x720:
# hd3000 and hd10000 (frames, a keyframe every 250, B-frames) as .avi (MPEG-4) and .mpg (MPEG-2 program
# stream), and clip.mp4, 10 s of H.264 at 30 fps with two keyframes. Made here with x264, 960x540: opengop3000.avi,
# 3,000 frames with open groups of 250 and a B-pyramid; joined.mpg, two 1,800-frame recordings in program
# streams (keyframe every 250, B-frames; the second of the pattern mirrored) put together with `cat`, and
# unjoined.mpg, one 3,600-frame recording made the same way. Prints the movie's path.
bench_movie() { # hd3000.avi | hd3000.mpg | hd10000.avi | hd10000.mpg | clip.mp4 | opengop3000.avi | joined.mpg | unjoined.mpg
    local options
    local x264=(ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=960x540:r=25)
    case "$1" in
    opengop3000.avi | joined.mpg | unjoined.mpg)
        local movie="$build_dir/bench-movies/testsrc2-$1"
        if [ ! -s "$movie" ]; then
            echo "Making $movie ..." >&2
            mkdir -p "$build_dir/bench-movies"
            local parts=("$build_dir/bench-movies/part1.mpg" "$build_dir/bench-movies/part2.mpg")
            local h264ps=(-pix_fmt yuv420p -c:v libx264 -bf 3 -g 250 -crf 20 -f mpeg)
            case "$1" in
            opengop3000.avi)
                "${x264[@]}" -frames:v 3000 -pix_fmt yuv420p -c:v libx264 -crf 20 \
                    -x264-params open-gop=1:keyint=250:bframes=3:b-pyramid=normal "$movie" ;;
            unjoined.mpg) "${x264[@]}" -frames:v 3600 "${h264ps[@]}" "$movie" ;;
            joined.mpg)
                "${x264[@]}" -frames:v 1800 "${h264ps[@]}" "${parts[0]}"
                "${x264[@]}" -frames:v 1800 -vf hflip "${h264ps[@]}" "${parts[1]}"
                cat "${parts[@]}" >"$movie"
                rm -f "${parts[@]}" ;;
            esac
        fi
        echo "$movie"
        return 0 ;;
    hd3000.*) options=(--frames 3000 --gop 250) ;;
    hd10000.*) options=(--frames 10000 --gop 250) ;;
    clip.mp4) options=(--frames 300 --rate 30 --gop 150) ;;
    *) echo "bench_movie: unknown movie $1" >&2; return 2 ;;
    esac
    local movie="$build_dir/bench-movies/testsrc2-$1"
    if [ ! -s "$movie" ]; then
        echo "Making $movie ..." >&2
        "$root/scripts/make-test-movie.sh" --style testsrc2 --size 1280x720 "${options[@]}" "$movie" >&2
    fi
    echo "$movie"
}

# measure LOG_PREFIX COMMAND...: runs the command with its output in LOG_PREFIX.out/.err and prints
# "wall_ms cpu_ms peak_kib" from GNU time.
measure() {
    local log="$1"
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$log.time" "$@" >"$log.out" 2>"$log.err" || {
        cat "$log.err" >&2
        return 1
    }
    awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$log.time"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The median of the arguments.
median_of() { printf '%s\n' "$@" | median; }
# A divided by B, B taken as 1 when it is 0 (a run too short to time).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
# Kibibytes as mebibytes.
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The machine's load while a benchmark runs: the 1-minute load average and the core count.
print_load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
