#pragma once

// Movies whose frames carry their own number, for tests that must know which frame they got.

#include <QImage>
#include <QString>

namespace kinemo::test {

// Writes a movie of `frames` frames (container from the name: .avi MPEG-4 with B-frames, .mpg MPEG-2
// program stream) through scripts/make-test-movie.sh. False when the tool failed.
// `gop`: frames from one keyframe to the next (0: the script's own choice).
bool MakeTestMovie(const QString& path, int frames, const QString& size = "320x240", int gop = 0);

// A movie made once per test run and kept in the hermetic temp folder: "avi" or "mpg".
QString SharedTestMovie(const QString& extension, int frames);

// The frame number a test movie's frame shows, or -1 when the picture holds no clear code.
int ReadFrameNumber(const QImage& frame);

} // namespace kinemo::test
