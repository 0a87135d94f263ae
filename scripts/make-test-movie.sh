#!/usr/bin/env bash
# Writes a movie whose frames can be told apart by a program, with the ffmpeg tool.
#
#   make-test-movie.sh [--frames N] [--size WxH] [--rate FPS] [--style code|colour-code|sample|testsrc2]
#                      [--gop N] [--pix-fmt FORMAT] OUTPUT.avi|OUTPUT.mpg|OUTPUT.mp4
#
# Style "code" (the default): every frame shows its own frame number as a 4x4 grid of black (0) and
# white (1) blocks, bit 0 at the top left, row by row, so the number survives any sane compression.
# Style "colour-code": the same code in luma, over chroma waves that run across the picture and move
# from frame to frame, so that swapped chroma planes, swapped red and blue or chroma misplaced at an
# odd edge show; grey pictures hide all three.
# Style "sample": a ball bouncing over a gradient, the movie shipped with the program.
# Style "testsrc2": ffmpeg's moving test pattern, which costs as much to decode as real footage (for
# benchmarks; flat pictures decode far faster).
# An .avi holds MPEG-4 part 2 with B-frames; an .mpg holds MPEG-2 with B-frames in a program stream; an .mp4
# holds H.264 with B-frames. --gop sets the frames from one keyframe to the next. --pix-fmt (.avi only)
# writes lossless FFV Huffyuv in that pixel format instead (yuv422p, rgb24...), every frame a keyframe.
set -euo pipefail

frames=100
size=320x240
rate=25
style=code
gop=""
pix_fmt=""
output=""
while [ $# -gt 0 ]; do
    case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --rate) rate="$2"; shift 2 ;;
    --style) style="$2"; shift 2 ;;
    --gop) gop="$2"; shift 2 ;;
    --pix-fmt) pix_fmt="$2"; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "make-test-movie.sh: unknown option $1" >&2; exit 2 ;;
    *) output="$1"; shift ;;
    esac
done
if [ -z "$output" ]; then
    echo "usage: make-test-movie.sh [--frames N] [--size WxH] [--rate FPS] [--style code|colour-code|sample|testsrc2] [--gop N] [--pix-fmt FORMAT] OUTPUT" >&2
    exit 2
fi
if ! [[ "$frames" =~ ^[0-9]+$ ]] || [ "$frames" -lt 1 ] || [ "$frames" -gt 65535 ]; then
    echo "make-test-movie.sh: --frames must lie in 1..65535" >&2
    exit 2
fi
if ! [[ "$size" =~ ^[0-9]+x[0-9]+$ ]]; then
    echo "make-test-movie.sh: --size must look like 320x240" >&2
    exit 2
fi
if [ -n "$gop" ] && { ! [[ "$gop" =~ ^[0-9]+$ ]] || [ "$gop" -lt 1 ]; }; then
    echo "make-test-movie.sh: --gop must be a whole number from 1" >&2
    exit 2
fi
width="${size%x*}"
height="${size#*x}"

quality=4
case "$style" in
code)
    # Drawn at 4x4 pixels and enlarged without filtering: cheap even for long HD movies.
    source="color=c=black:s=4x4:r=${rate},format=gray,"
    source+="geq=lum='255*mod(floor(N/pow(2\\,Y*4+X))\\,2)',"
    source+="scale=${width}:${height}:flags=neighbor,format=yuv420p"
    ;;
colour-code)
    # Chroma within 48 of grey keeps black and white blocks apart for ReadFrameNumber.
    source="color=c=black:s=4x4:r=${rate},format=gray,"
    source+="geq=lum='255*mod(floor(N/pow(2\\,Y*4+X))\\,2)',"
    source+="scale=${width}:${height}:flags=neighbor,format=yuv444p,"
    source+="geq=lum='lum(X\\,Y)':cb='128+48*sin(2*PI*(3*X/W+N/5))':cr='128+48*cos(2*PI*(2*Y/H+N/7))',"
    source+="format=yuv420p"
    ;;
sample)
    r=$((height / 8))
    cx="(${r}+(W-2*${r})*(0.5+0.5*sin(2*PI*N/75)))"
    cy="(H-${r}-(H-2*${r})*abs(sin(PI*N/37.5)))"
    inside="lte(hypot(X-${cx}\\,Y-${cy})\\,${r})"
    source="color=c=black:s=${width}x${height}:r=${rate},format=yuv444p,"
    source+="geq=lum='if(${inside}\\,200\\,40+120*Y/H)'"
    source+=":cb='if(${inside}\\,60\\,150)':cr='if(${inside}\\,200\\,110)',format=yuv420p"
    quality=2
    ;;
testsrc2)
    source="testsrc2=s=${width}x${height}:r=${rate},format=yuv420p"
    ;;
*)
    echo "make-test-movie.sh: unknown style $style" >&2
    exit 2
    ;;
esac

case "$output" in
*.avi) codec=(-c:v mpeg4 -vtag XVID -bf 2 -g "${gop:-24}" -q:v "$quality") ;;
*.mpg) codec=(-c:v mpeg2video -bf 2 -g "${gop:-15}" -q:v "$quality" -f vob) ;;
# Closed GOPs and no scene-cut keyframes: exactly one keyframe every --gop frames.
*.mp4) codec=(-c:v libx264 -bf 2 -g "${gop:-250}" -keyint_min "${gop:-250}" -sc_threshold 0 -crf 20
              -preset veryfast -pix_fmt yuv420p) ;;
*) echo "make-test-movie.sh: the output must end in .avi, .mpg or .mp4" >&2; exit 2 ;;
esac
if [ -n "$pix_fmt" ]; then
    if [[ "$output" != *.avi ]]; then
        echo "make-test-movie.sh: --pix-fmt needs an .avi output" >&2
        exit 2
    fi
    codec=(-c:v ffvhuff -pix_fmt "$pix_fmt")
fi

mkdir -p "$(dirname "$output")"
ffmpeg -nostdin -v error -y -f lavfi -i "$source" -frames:v "$frames" -an "${codec[@]}" "$output"
