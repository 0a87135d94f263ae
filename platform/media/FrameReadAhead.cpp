#include "platform/media/FrameReadAhead.h"

#include "platform/media/ExactFrameReader.h"
#include "platform/media/FrameCensus.h"
#include "platform/media/FrameConverter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kinemo::media {

namespace {

// Pictures a seek costs about as much as decoding, beyond the pictures from the keyframe to the frame.
constexpr int kSeekPictures = 16;
// Pictures a stretch spans at least before it ends at a group where decoding on costs less than a seek:
// short groups go to a reader several at a time, long ones each to a reader of its own.
constexpr int kStretchPictures = 64;
// Decoding threads one reader takes at most where the readers leave cores spare.
constexpr int kMostThreadsPerReader = 3;

// Where decoding for frame n starts when it starts over: its keyframe, or the movie's start.
int StartOf(const TFrameCensus& census, int key)
{
    return key < 0 ? 0 : census.Keys()[size_t(key)].framesBefore;
}

struct Stretch
{
    size_t begin, end; // indices into the run's frames
};

// Cuts the run into stretches that readers take side by side: at a new group of pictures, unless decoding
// on from the frame before costs less than a seek and the stretch is still short.
std::vector<Stretch> Stretches(const TFrameCensus& census, const std::vector<int>& frames)
{
    std::vector<Stretch> stretches;
    int previousKey = 0, stretchStart = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const int frame = frames[i], key = KeyframeBefore(census, frame), start = StartOf(census, key);
        const bool goesOn = i > 0 && frame > frames[i - 1] &&
                            (key == previousKey || (start - frames[i - 1] <= kSeekPictures &&
                                                    frame - stretchStart < kStretchPictures));
        if (goesOn) {
            stretches.back().end = i + 1;
        } else {
            stretches.push_back({i, i + 1});
            stretchStart = start;
        }
        previousKey = key;
    }
    return stretches;
}

} // namespace

struct TFrameReadAhead::Shared
{
    QString movie;
    std::shared_ptr<const TFrameCensus> census;
    std::vector<int> frames;
    std::vector<Stretch> stretches;
    qsizetype aheadBytes = 0;
    int threadsPerReader = 1;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the next stretch to read, the next frame to hand over (by its index), each frame's
    // picture once read (a null one when it could not be proved), and the bytes those not taken hold.
    size_t nextStretch = 0;
    size_t taken = 0;
    std::vector<std::optional<TPicture>> pictures;
    qsizetype heldBytes = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;

    void Read()
    {
        TExactFrameReader reader(movie, *census, threadsPerReader, &stop);
        TFrameConverter converter(0);
        std::unique_lock lock(mutex);
        while (!stop && nextStretch < stretches.size()) {
            const Stretch stretch = stretches[nextStretch++];
            for (size_t i = stretch.begin; i < stretch.end && !stop; ++i) {
                if (i < taken)
                    continue; // let go of before it was read
                lock.unlock();
                const std::optional<DecodedPicture> decoded = reader.Read(frames[i]);
                const qsizetype bytes = decoded ? qsizetype(decoded->width) * decoded->height * 3 / 2 : 0;
                lock.lock();
                // The frame the caller waits for always goes; the others while they fit.
                changed.wait(lock, [&] { return stop || i <= taken || heldBytes + bytes <= aheadBytes; });
                if (stop || i < taken)
                    continue;
                lock.unlock();
                TPicture picture =
                    decoded ? converter.Keep(*decoded, census->Width(), census->Height()) : TPicture();
                lock.lock();
                if (i < taken)
                    continue; // let go of meanwhile
                heldBytes += picture.ByteCount();
                pictures[i] = std::move(picture);
                changed.notify_all();
            }
        }
    }

    // Called with the mutex held.
    void LetGoBefore(size_t index)
    {
        for (; taken < index; ++taken) {
            if (pictures[taken]) {
                heldBytes -= pictures[taken]->ByteCount();
                pictures[taken].reset();
            }
        }
    }
};

std::unique_ptr<TFrameReadAhead> TFrameReadAhead::Start(const QString& movie,
                                                        std::shared_ptr<const TFrameCensus> census,
                                                        std::vector<int> frames, int readers,
                                                        qsizetype aheadBytes)
{
    if (!census || readers < 2)
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->stretches = Stretches(*census, frames);
    if (shared->stretches.size() < 2)
        return nullptr;
    const int count = std::min(readers, int(shared->stretches.size()));
    shared->threadsPerReader = std::clamp(readers / count, 1, kMostThreadsPerReader);
    shared->movie = movie;
    shared->census = std::move(census);
    shared->pictures.resize(frames.size());
    shared->frames = std::move(frames);
    shared->aheadBytes = aheadBytes;
    std::unique_ptr<TFrameReadAhead> readAhead(new TFrameReadAhead(shared));
    for (int i = 0; i < count; ++i) {
        try {
            shared->readers.emplace_back([raw = shared.get()] { raw->Read(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    return shared->readers.empty() ? nullptr : std::move(readAhead);
}

TFrameReadAhead::TFrameReadAhead(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

TFrameReadAhead::~TFrameReadAhead()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->changed.notify_all();
    }
    for (std::thread& reader : shared_->readers)
        reader.join();
}

std::optional<TPicture> TFrameReadAhead::Take(int frame, std::chrono::milliseconds wait)
{
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    const auto at = std::find(s.frames.begin() + std::ptrdiff_t(s.taken), s.frames.end(), frame);
    if (at == s.frames.end())
        return TPicture();
    const size_t index = size_t(at - s.frames.begin());
    if (index != s.taken)
        s.LetGoBefore(index);
    s.changed.notify_all();
    if (!s.changed.wait_for(lock, wait, [&] { return s.pictures[index].has_value(); }))
        return std::nullopt;
    TPicture picture = std::move(*s.pictures[index]);
    s.pictures[index].reset();
    s.heldBytes -= picture.ByteCount();
    s.taken = index + 1;
    s.changed.notify_all();
    return picture;
}

} // namespace kinemo::media
