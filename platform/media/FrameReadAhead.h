#pragma once

// A run of frames read ahead on several decoders side by side. Frames of different groups of pictures do
// not depend on each other: the run is cut into stretches that one decoder reads on from a seek (a group's
// frames, or frames close enough that decoding on costs less than a seek), and each reader, with a decoder
// of its own, takes the next stretch. Every frame is proved against the census (ExactFrameReader), so a
// frame that cannot be proved is handed over as none and its caller reads it the slow, sure way. Frames
// are handed over in the run's order; the readers start at once and run ahead of the caller by
// at most a given amount of pictures' bytes.

#include "platform/media/Picture.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kinemo::media {

class TFrameCensus;

class TFrameReadAhead
{
public:
    // Starts reading `frames` (each once, in the order they are taken) of `movie`, whose census is `census`,
    // on up to `readers` decoders; pictures read and not yet taken hold at most `aheadBytes` (and always the
    // one the caller waits for). Null when the frames lie in one stretch, which one decoder reads as well.
    static std::unique_ptr<TFrameReadAhead> Start(const QString& movie,
                                                  std::shared_ptr<const TFrameCensus> census,
                                                  std::vector<int> frames, int readers, qsizetype aheadBytes);
    ~TFrameReadAhead();
    TFrameReadAhead(const TFrameReadAhead&) = delete;
    TFrameReadAhead& operator=(const TFrameReadAhead&) = delete;

    // The picture of `frame`, waiting at most `wait` for it: none when it is not read yet; a null picture
    // when the readers could not prove it, or it is not one of the run's frames still to come. The run's
    // frames before it are let go of.
    std::optional<TPicture> Take(int frame, std::chrono::milliseconds wait);

private:
    struct Shared;
    explicit TFrameReadAhead(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

} // namespace kinemo::media
