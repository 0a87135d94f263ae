#pragma once

// Opening a movie so that every seek lands on the frame asked for, and decoding its frames: FFMS2 under
// the player. A movie whose seeks a probe finds inexact is copied without re-encoding (SeekCopy) or,
// failing that, read from its start for every step back. The frames of an MPEG-1/2 copy are decoded with
// FFmpeg directly, skipping the pictures they do not need (MpegFrameReader).

#include "platform/media/Picture.h"
#include "platform/media/SeekCopy.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace kinemo::media {

// An opened video track, its frames exact whatever the order they are asked for in. Used by one thread at
// a time.
class TMovieSource
{
public:
    struct Progress
    {
        std::atomic<bool> cancel{false};
        // Called on the threads opening the movie: indexing, then (for a movie that needs one) its
        // exact-seek copy.
        std::function<void(int)> reportIndexing;
        std::function<void(int)> reportCopying;
        int lastPercent = -1;
    };

    // Opens the movie (or its exact-seek copy in `copies`); null when it is no movie, or cancelled.
    static std::unique_ptr<TMovieSource> Open(const QString& fileName, Progress& progress,
                                              const TSeekCopies& copies);

    virtual ~TMovieSource() = default;
    virtual int Frames() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual double Fps() const = 0;
    // The file frames are decoded from: the movie or its exact-seek copy.
    virtual const QString& File() const = 0;
    // Reading frame n starts over from the first frame.
    virtual bool MustRewind(int n) const = 0;
    // Frame n as 24-bit RGB at the movie's size; a null image when it cannot be decoded.
    virtual QImage Decode(int n) = 0;
    // Frame n kept as the decoder left it (TPicture), at the movie's size; null when it cannot be decoded.
    virtual TPicture DecodePicture(int n) = 0;
};

} // namespace kinemo::media
