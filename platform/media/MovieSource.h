#pragma once

// Opening a movie so that every frame asked for is the movie's own, and decoding its frames. Frame n is the
// n-th picture that decoding the movie from its start in order gives: a census of the movie, taken once by
// that decoding (FrameCensus), counts the frames and tells each picture. FFMS2 finds frames fast where it
// counts them alike and its seeks find the probe frames, in place or in a copy made without re-encoding
// (SeekCopy), whose MPEG-1/2 frames are decoded with FFmpeg directly (MpegFrameReader); every frame it finds
// is checked against the census. Otherwise, and once it misses, frames are found by seeking with FFmpeg and
// proved against the census (ExactFrameReader).

#include "platform/media/FrameReadAhead.h"
#include "platform/media/Picture.h"
#include "platform/media/SeekCopy.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
        // Indexing is reported as the lesser share done of FFMS2's index and of decoding the movie in order,
        // which run side by side.
        std::atomic<int> indexed{0}, counted{0};
        // Frames that decoding the movie in order has found so far.
        std::atomic<int> framesFound{0};
        std::mutex reporting;
        int lastPercent = -1;
        // Why the movie did not open when a read of it failed (under `reporting`); empty otherwise.
        QString readFailure;
    };

    // Opens the movie (or its exact-seek copy in `copies`); null when it is no movie, a read of it failed
    // (`progress.readFailure` says how), or cancelled. What an opening that failed learnt is not kept.
    static std::unique_ptr<TMovieSource> Open(const QString& fileName, Progress& progress,
                                              const TSeekCopies& copies);

    virtual ~TMovieSource() = default;
    virtual int Frames() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual double Fps() const = 0;
    // The file frames are decoded from: the movie or its exact-seek copy.
    virtual const QString& File() const = 0;
    // How many times decoding started over from a keyframe or the movie's start other than where reading
    // went on (the exact reader's seeks, a decoder taking over from another), for tests and benchmarks.
    virtual int Restarts() const = 0;
    // Frame n as 24-bit RGB at the movie's size; a null image when it cannot be decoded.
    virtual QImage Decode(int n) = 0;
    // Frame n kept as the decoder left it (TPicture), at the movie's size; null when it cannot be decoded.
    virtual TPicture DecodePicture(int n) = 0;
    // Starts reading `frames` on decoders of their own, each frame proved like any other (FrameReadAhead.h);
    // null where the source's own decoder reads them as fast. Safe beside the thread that decodes the
    // source's frames.
    virtual std::unique_ptr<TFrameReadAhead> ReadAhead(std::vector<int> frames,
                                                       qsizetype aheadBytes) const = 0;

    // Steps that decoding has taken so far, of a few dozen pictures at most: a frame far from where
    // decoding starts takes many, so whoever waits for it sees that decoding goes on. Read on any thread.
    uint64_t DecodeSteps() const { return decodeSteps_; }
    // For tests: called on the decoding thread at every step (to make decoding slow); none by default.
    static void SetDecodeStepHook(std::function<void()> hook);

protected:
    void Stepped();

private:
    std::atomic<uint64_t> decodeSteps_{0};
};

} // namespace kinemo::media
