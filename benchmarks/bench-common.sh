# Sourced by the benchmark scripts: the benchmark movies, made once into $build_dir/bench-movies, the
# timing of a command, medians and ratios. Expects $root and $build_dir.

# Movies of ffmpeg's testsrc2 pattern (as costly to decode as real footage) at -q:v 4, 1280x720:
# hd3000 and hd10000 (frames, a keyframe every 250, B-frames) as .avi (MPEG-4) and .mpg (MPEG-2 program
# stream), and clip.mp4, 10 s of H.264 at 30 fps with two keyframes. Prints the movie's path.
bench_movie() { # hd3000.avi | hd3000.mpg | hd10000.avi | hd10000.mpg | clip.mp4
    local options
    case "$1" in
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
