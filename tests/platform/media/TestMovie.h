#pragma once

// Movies whose frames carry their own number, for tests that must know which frame they got.

#include <QImage>
#include <QString>
#include <vector>

namespace kinemo::test {

// The frame code in grey, or in luma over chroma that changes across the picture and from frame to frame
// (for tests of colour: grey pictures hide swapped chroma planes and swapped red and blue).
enum class MovieColours
{
    Grey,
    Coloured
};

// Writes a movie of `frames` frames (container from the name: .avi MPEG-4 with B-frames, .mpg MPEG-2
// program stream, .mp4 H.264 with B-frames) through scripts/make-test-movie.sh, with a keyframe every `gop`
// frames (0: the tool's default). A `pixelFormat` (.avi only) makes it lossless Huffyuv in that format.
// False when the tool failed.
bool MakeTestMovie(const QString& path, int frames, const QString& size = "320x240", int gop = 0,
                   const QString& pixelFormat = QString(), MovieColours colours = MovieColours::Grey);

// A movie made once per test run and kept in the hermetic temp folder: "avi", "mpg" or "mp4".
QString SharedTestMovie(const QString& extension, int frames, const QString& size = "320x240", int gop = 0);

// The frame number a test movie's frame shows, or -1 when the picture holds no clear code.
int ReadFrameNumber(const QImage& frame);

// The keyframes of a movie, as numbers of its video packets in stored order, that carry the presentation
// time of the packet after them (FFmpeg's DVD muxer writes some), read with the ffprobe tool.
std::vector<int> KeyframesSharingTheirTime(const QString& movie);

} // namespace kinemo::test
