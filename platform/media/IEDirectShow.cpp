#include "platform/media/IEDirectShow.h"

#include "platform/media/FrameConverter.h"
#include "platform/media/SeekCopy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <ffms.h>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using kinemo::media::TSeekCopies;
using Clock = std::chrono::steady_clock;

// How long a caller waits for the playback thread to settle after a seek, pause or stop.
constexpr std::chrono::seconds kSettleBound{10};
// Decoded frames kept beyond the frame count asked for never take more than this.
constexpr qsizetype kFrameCacheBytes = 96 * 1024 * 1024;
// The exact-seek copies of all movies together.
constexpr qint64 kDefaultCopyLimitBytes = qint64(4) * 1024 * 1024 * 1024;

QString DefaultCopyFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/exact-seek");
}

void InitFfms()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FFMS_Init(0, 0);
        FFMS_SetLogLevel(FFMS_LOG_QUIET);
    });
}

struct ErrorInfo
{
    char buffer[1024] = {};
    FFMS_ErrorInfo info{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof(buffer), buffer};
};

struct IndexDeleter
{
    void operator()(FFMS_Index* index) const { FFMS_DestroyIndex(index); }
};

// Runs `first` on this thread and each of `others` on a thread of its own; any that no thread could be
// started for runs here afterwards (so `first` must not wait for them).
void RunSideBySide(const std::function<void()>& first, const std::vector<std::function<void()>>& others)
{
    std::vector<std::thread> threads;
    size_t started = 0;
    try {
        for (; started < others.size(); ++started)
            threads.emplace_back(others[started]);
    } catch (const std::system_error&) {
    }
    first();
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = started; i < others.size(); ++i)
        others[i]();
}

// An opened video track. Used by one thread at a time: FFMS2 decodes one frame at a time per source.
class MovieSource
{
public:
    struct Progress
    {
        std::atomic<bool> cancel{false};
        // Called on the opening thread: indexing, then (for a movie that needs one) its exact-seek copy.
        std::function<void(int)> reportIndexing;
        std::function<void(int)> reportCopying;
        int lastPercent = -1;
    };

    // Opens the movie (or its exact-seek copy) so that every seek lands on the frame asked for: a movie
    // whose seeks are not exact is copied into `copies`, or read from its start for every step back when
    // that is not possible.
    static std::unique_ptr<MovieSource> Open(const QString& fileName, Progress& progress,
                                             const kinemo::media::TSeekCopies& copies)
    {
        // Only regular files: a folder is no movie, and a pipe or device could block or never end.
        const QFileInfo info(fileName);
        if (fileName.isEmpty() || !info.isFile() || !info.isReadable())
            return nullptr;
        InitFfms();
        const QString copy = copies.CopyName(fileName);
        if (!copy.isEmpty() && QFileInfo::exists(TSeekCopies::IndexName(copy))) {
            if (auto source = OpenProvenCopy(copy)) {
                TSeekCopies::Touch(copy);
                return source;
            }
            TSeekCopies::Remove(copy);
        }

        const QString path = info.absoluteFilePath();
        std::unique_ptr<FFMS_Index, IndexDeleter> index = MakeIndex(path, progress);
        if (!index || progress.cancel)
            return nullptr;
        std::unique_ptr<MovieSource> seeking = OpenVideo(path, index.get(), FFMS_SEEK_NORMAL);
        if (!seeking || progress.cancel)
            return nullptr;
        // The probe frames are read in order on this thread while other decoders seek to them.
        ProbeReference probe(seeking->ProbeFrames());
        const std::vector<SeekCheck> checks = seeking->PlanSeekChecks(probe.Frames());
        bool seeksMatch = false;
        RunSideBySide([&] { seeking->ReadInOrder(probe, progress.cancel); },
                      {[&] { seeksMatch = SeeksMatch(path, index.get(), checks, probe, progress.cancel); }});
        if (progress.cancel)
            return nullptr;
        if (seeksMatch)
            return Finish(std::move(seeking), true);

        if (!copy.isEmpty()) {
            progress.lastPercent = -1;
            const bool made = copies.Make(path, copy, [&progress](int percent) {
                if (progress.reportCopying && percent != progress.lastPercent)
                    progress.reportCopying(percent);
                progress.lastPercent = percent;
                return !progress.cancel;
            });
            if (progress.cancel)
                return nullptr;
            if (made) {
                if (auto source = OpenNewCopy(copy, seeking->frames_, probe, progress.cancel)) {
                    copies.Trim(copy);
                    return source;
                }
                TSeekCopies::Remove(copy);
            }
        }
        // Decoding from the start is always exact, if slow. Linear reading would decode the whole movie to
        // reach its end, so the seeking source proves that the last frame decodes.
        if (!seeking->Get(seeking->frames_ - 1))
            return nullptr;
        seeking.reset();
        std::unique_ptr<MovieSource> linear = OpenVideo(path, index.get(), FFMS_SEEK_LINEAR);
        return linear ? Finish(std::move(linear)) : nullptr;
    }

    ~MovieSource() { FFMS_DestroyVideoSource(video_); }
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;

    int Frames() const { return frames_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Fps() const { return fps_; }
    // The file frames are decoded from: the movie or its exact-seek copy.
    const QString& File() const { return file_; }
    // Reading frame n starts over from the first frame.
    bool MustRewind(int n) const { return linear_ && n < last_; }

    // Frame n as 24-bit RGB at the movie's size; a null image when it cannot be decoded.
    QImage Decode(int n)
    {
        // FFMS2 hands out the frame it decoded before when it runs out of data, as it does in a file cut
        // short or rewritten since it was opened: such a file delivers no frames.
        if (FileChanged())
            return {};
        const FFMS_Frame* frame = Get(n);
        if (!frame)
            return {};
        kinemo::media::DecodedPicture picture;
        picture.planes = frame->Data;
        picture.strides = frame->Linesize;
        picture.width = frame->EncodedWidth;
        picture.height = frame->EncodedHeight;
        picture.pixelFormat = frame->EncodedPixelFormat;
        picture.colorSpace = frame->ColorSpace;
        picture.colorRange = frame->ColorRange;
        return converter_.ToRgb(picture, width_, height_);
    }

private:
    // Frames read to check the seeks of a source, and what they show when read in order from the start,
    // handed over to the threads that seek to them as soon as each is read.
    class ProbeReference
    {
    public:
        explicit ProbeReference(std::vector<int> frames)
            : frames_(std::move(frames)), fingerprints_(frames_.size())
        {
        }
        const std::vector<int>& Frames() const { return frames_; }
        // The next frame's fingerprint, in the order of Frames().
        void Publish(std::optional<size_t> fingerprint)
        {
            std::lock_guard lock(mutex_);
            if (published_ < fingerprints_.size())
                fingerprints_[published_++] = fingerprint;
            ready_.notify_all();
        }
        std::optional<size_t> Await(size_t i)
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return published_ > i; });
            return fingerprints_[i];
        }

    private:
        const std::vector<int> frames_;
        std::mutex mutex_;
        std::condition_variable ready_;
        std::vector<std::optional<size_t>> fingerprints_;
        size_t published_ = 0;
    };

    MovieSource(FFMS_VideoSource* video, const QString& file, bool linear)
        : video_(video), linear_(linear), file_(file), opened_(Stamp(file))
    {
    }

    static std::pair<qint64, qint64> Stamp(const QString& file)
    {
        const QFileInfo info(file);
        return {info.size(), info.lastModified().toMSecsSinceEpoch()};
    }

    bool FileChanged() const { return Stamp(file_) != opened_; }

    static std::unique_ptr<FFMS_Index, IndexDeleter> MakeIndex(const QString& path, Progress& progress)
    {
        ErrorInfo error;
        // Generated presentation times give FFMS2 something to check a seek against in files that store
        // none for some frames (AVI with B-frames).
        const FFMS_KeyValuePair options[] = {{"fflags", "+genpts"}};
        FFMS_Indexer* indexer = FFMS_CreateIndexer2(QFile::encodeName(path).constData(), options, 1, &error.info);
        if (!indexer)
            return nullptr;
        progress.lastPercent = -1;
        FFMS_SetProgressCallback(indexer, &MovieSource::OnIndexProgress, &progress);
        // Indexing hands the indexer back to FFMS2, whatever the outcome.
        return std::unique_ptr<FFMS_Index, IndexDeleter>(FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info));
    }

    static std::unique_ptr<MovieSource> OpenVideo(const QString& path, FFMS_Index* index, int seekMode)
    {
        ErrorInfo error;
        const int track = FFMS_GetFirstIndexedTrackOfType(index, FFMS_TYPE_VIDEO, &error.info);
        if (track < 0)
            return nullptr;
        // One decoding thread: several make FFMS2 land a frame or two late after a seek in MPEG-2.
        FFMS_VideoSource* video =
            FFMS_CreateVideoSource(QFile::encodeName(path).constData(), track, index, 1, seekMode, &error.info);
        if (!video)
            return nullptr;
        std::unique_ptr<MovieSource> source(new MovieSource(video, path, seekMode == FFMS_SEEK_LINEAR));
        return source->ReadProperties() ? std::move(source) : nullptr;
    }

    // A copy made now: indexed, and kept (with its index) only when it has the movie's frames and its
    // seeks find the probe frames as they were read in order from the movie (the copy holds the same
    // coded pictures, so they decode to the same bytes).
    static std::unique_ptr<MovieSource> OpenNewCopy(const QString& copy, int frames, ProbeReference& probe,
                                                    const std::atomic<bool>& cancel)
    {
        Progress quiet;
        std::unique_ptr<FFMS_Index, IndexDeleter> index = MakeIndex(copy, quiet);
        if (!index)
            return nullptr;
        std::unique_ptr<MovieSource> source = OpenVideo(copy, index.get(), FFMS_SEEK_NORMAL);
        if (!source || source->frames_ != frames ||
            !SeeksMatch(copy, index.get(), source->PlanSeekChecks(probe.Frames()), probe, cancel))
            return nullptr;
        ErrorInfo error;
        if (FFMS_WriteIndex(QFile::encodeName(TSeekCopies::IndexName(copy)).constData(), index.get(), &error.info))
            QFile::remove(TSeekCopies::IndexName(copy));
        return Finish(std::move(source), true);
    }

    // A copy that proved exact when it was made, with the index written then.
    static std::unique_ptr<MovieSource> OpenProvenCopy(const QString& copy)
    {
        ErrorInfo error;
        const QByteArray path = QFile::encodeName(copy);
        std::unique_ptr<FFMS_Index, IndexDeleter> index(
            FFMS_ReadIndex(QFile::encodeName(TSeekCopies::IndexName(copy)).constData(), &error.info));
        if (!index || FFMS_IndexBelongsToFile(index.get(), path.constData(), &error.info) != 0)
            return nullptr;
        std::unique_ptr<MovieSource> source = OpenVideo(copy, index.get(), FFMS_SEEK_NORMAL);
        return source ? Finish(std::move(source)) : nullptr;
    }

    // Proves that the last frame (unless that is `lastProven` already) and then the first, in RGB, decode:
    // a movie whose index promises frames it cannot deliver is treated as no movie.
    static std::unique_ptr<MovieSource> Finish(std::unique_ptr<MovieSource> source, bool lastProven = false)
    {
        if (!source->linear_ && !lastProven && !source->Get(source->frames_ - 1))
            return nullptr;
        return source->Decode(0).isNull() ? nullptr : std::move(source);
    }

    bool ReadProperties()
    {
        const FFMS_VideoProperties* props = FFMS_GetVideoProperties(video_);
        if (!props || props->NumFrames <= 0)
            return false;
        frames_ = props->NumFrames;
        fps_ = props->FPSNumerator > 0 && props->FPSDenominator > 0
                   ? double(props->FPSNumerator) / props->FPSDenominator
                   : 25.0;
        if (!std::isfinite(fps_) || fps_ < 0.1 || fps_ > 1000)
            fps_ = 25.0;
        const FFMS_Frame* first = Get(0);
        if (!first || first->EncodedWidth <= 0 || first->EncodedHeight <= 0)
            return false;
        width_ = first->EncodedWidth;
        height_ = first->EncodedHeight;
        return true;
    }

    // Frame n in the decoder's own format.
    const FFMS_Frame* Get(int n)
    {
        if (n < 0 || n >= frames_)
            return nullptr;
        ErrorInfo error;
        last_ = n;
        return FFMS_GetFrame(video_, n, &error.info);
    }

    // The first plane's visible bytes: enough to tell the frames of a movie apart.
    static std::optional<size_t> Fingerprint(const FFMS_Frame* frame)
    {
        if (!frame || !frame->Data[0] || frame->EncodedWidth <= 0 || frame->EncodedHeight <= 0)
            return std::nullopt;
        size_t hash = 0;
        for (int y = 0; y < frame->EncodedHeight; ++y)
            hash = qHashBits(frame->Data[0] + qsizetype(y) * frame->Linesize[0], size_t(frame->EncodedWidth), hash);
        return hash;
    }

    // FFMS2 finds its place after a seek by the timestamps it reads there; in MPEG program streams (and
    // other files with sparse timestamps) it can land a frame or two off. Probe frames lie around the first
    // keyframes after frame 0 (where open GOPs trip a seek) and in between.
    std::vector<int> ProbeFrames() const
    {
        std::vector<int> probes;
        const int region = std::min(frames_, 400) - 1;
        FFMS_Track* track = FFMS_GetTrackFromVideo(video_);
        for (int n = 1; n <= region && probes.size() < 8; ++n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            if (info && info->KeyFrame) {
                for (int frame : {n - 1, n, n + 1, n + 2})
                    probes.push_back(std::clamp(frame, 0, region));
            }
        }
        const int last = probes.empty() ? std::min(region, 120) : std::max(probes.back(), 24);
        for (int frame : {last / 3, last / 2, std::min(last, region)})
            probes.push_back(frame);
        std::sort(probes.begin(), probes.end());
        probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
        return probes;
    }

    // A seek to check: `frame` is reached by a seek backwards from `anchor` (the next keyframe after it,
    // else the last frame) and must show what `probe` of the probe frames showed when read in order. The
    // check of the last frame (no probe, no anchor) only proves that it decodes.
    struct SeekCheck
    {
        int frame;
        int anchor = -1;
        std::optional<size_t> probe;
        int cost = 0; // frames decoded from the keyframe before it
    };

    // The checks for these probe frames and the last frame, the costliest first.
    std::vector<SeekCheck> PlanSeekChecks(const std::vector<int>& probes) const
    {
        FFMS_Track* track = FFMS_GetTrackFromVideo(video_);
        const auto isKeyframe = [track](int n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            return info && info->KeyFrame;
        };
        const auto costOf = [&](int frame) {
            int keyframe = frame;
            while (keyframe > 0 && !isKeyframe(keyframe))
                --keyframe;
            return frame - keyframe;
        };
        std::vector<SeekCheck> checks{{frames_ - 1, -1, std::nullopt, costOf(frames_ - 1)}};
        for (size_t i = 0; i < probes.size(); ++i) {
            SeekCheck check{probes[i], probes[i] < frames_ - 1 ? frames_ - 1 : -1, i, costOf(probes[i])};
            for (int n = probes[i] + 1; n < frames_ - 1; ++n) {
                if (isKeyframe(n)) {
                    check.anchor = n;
                    break;
                }
            }
            checks.push_back(check);
        }
        std::stable_sort(checks.begin(), checks.end(),
                         [](const SeekCheck& a, const SeekCheck& b) { return a.cost > b.cost; });
        return checks;
    }

    // Reads the probe frames in order from the start, which never seeks and so is exact, in the decoder's
    // own format: converting them would cost more than decoding them. Once cancelled, what is left counts
    // as undecodable.
    void ReadInOrder(ProbeReference& probe, const std::atomic<bool>& cancel)
    {
        const std::vector<int>& probes = probe.Frames();
        for (int n = 0, next = 0; next < int(probes.size()); ++n) {
            const std::optional<size_t> fingerprint =
                cancel ? std::nullopt : Fingerprint(Get(n));
            if (n == probes[next]) {
                probe.Publish(fingerprint);
                ++next;
            }
        }
    }

    // Seeks to every probe frame from its anchor and compares what it finds with the frame read in order;
    // the last frame must decode too. The checks open decoders of their own, on threads side by side: a
    // seek back to a frame just before a keyframe decodes a whole group of pictures. Stops at the first
    // mismatch.
    static bool SeeksMatch(const QString& path, FFMS_Index* index, const std::vector<SeekCheck>& checks,
                           ProbeReference& probe, const std::atomic<bool>& cancel)
    {
        std::atomic<size_t> next{0};
        std::atomic<bool> mismatch{false};
        std::mutex opening; // FFMS2 does not promise that several threads may read one index at once
        const auto work = [&] {
            std::unique_ptr<MovieSource> source;
            for (size_t c; !mismatch && !cancel && (c = next++) < checks.size();) {
                if (!source) {
                    std::lock_guard lock(opening);
                    source = OpenVideo(path, index, FFMS_SEEK_NORMAL);
                }
                if (!source) {
                    mismatch = true;
                    break;
                }
                const SeekCheck& check = checks[c];
                if (!check.probe) {
                    if (!source->Get(check.frame))
                        mismatch = true;
                    continue;
                }
                if (check.anchor >= 0)
                    source->Get(check.anchor);
                const std::optional<size_t> found = Fingerprint(source->Get(check.frame));
                if (!found || found != probe.Await(*check.probe))
                    mismatch = true;
            }
        };
        const size_t helpers =
            std::min<size_t>(checks.size(), std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1) - 1;
        RunSideBySide(work, std::vector<std::function<void()>>(helpers, work));
        return !mismatch && !cancel;
    }

    static int FFMS_CC OnIndexProgress(int64_t current, int64_t total, void* data)
    {
        auto* progress = static_cast<Progress*>(data);
        if (total > 0 && progress->reportIndexing) {
            const int percent = static_cast<int>(std::clamp<int64_t>(current * 100 / total, 0, 100));
            if (percent != progress->lastPercent) {
                progress->lastPercent = percent;
                progress->reportIndexing(percent);
            }
        }
        return progress->cancel ? 1 : 0;
    }

    FFMS_VideoSource* video_ = nullptr;
    bool linear_ = false;
    QString file_;
    std::pair<qint64, qint64> opened_; // size and modification time
    int last_ = -1;
    int frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    double fps_ = 25.0;
    kinemo::media::TFrameConverter converter_;
};

} // namespace

struct TIEDirectShow::Impl
{
    explicit Impl(TIEDirectShow* owner) : q(owner) {}

    TIEDirectShow* q;

    // Settings: user-interface thread only (the grabber flag is read by the playback thread too).
    QString fileInput;
    std::atomic<bool> sampleGrabber{false};
    bool renderAudio = true;
    TIETimeFormat timeFormat = tfMediaTime;
    std::atomic<int> cacheFrames{16};
    QString copyFolder = DefaultCopyFolder();
    qint64 copyLimit = kDefaultCopyLimitBytes;

    // The open movie. The playback thread owns `source` while it runs; the figures beside it do not change
    // while connected.
    std::unique_ptr<MovieSource> source;
    std::thread worker;
    int frames = 0;
    int width = 0;
    int height = 0;
    double fps = 0;
    // Tells notifications of the current connection from those still queued from an earlier one.
    uint64_t generation = 0;

    // A running Connect, so that a nested Connect or Disconnect can cancel it.
    int connectSerial = 0;
    std::shared_ptr<MovieSource::Progress> indexing;

    mutable std::mutex mutex;
    std::condition_variable wake;    // to the playback thread
    std::condition_variable settled; // from the playback thread
    // Guarded by mutex.
    TIEDirectShowState state = gsStopped;
    std::optional<int> seekRequest;
    // A frame to decode into the cache while nothing else is asked for: the next one a caller will grab.
    std::optional<int> readAhead;
    uint64_t seeksRequested = 0;
    uint64_t seeksCompleted = 0;
    bool seekDecoded = false; // of the last completed seek
    bool delivering = false;
    bool quit = false;
    bool atEnd = false;
    int position = 0;
    QImage current;
    int currentFrame = -1; // the frame `current` shows
    std::deque<int> events;
    Clock::time_point anchorTime;
    int anchorFrame = 0;

    // A NewFrame notification is queued and not yet taken.
    std::atomic<bool> framePosted{false};

    // Playback thread only: the most recently used frames first.
    std::list<std::pair<int, QImage>> cache;

    bool IsConnected() const { return source != nullptr; }

    int64_t ToPosition(int frame) const
    {
        if (timeFormat == tfFrame || fps <= 0)
            return frame;
        return std::llround(frame * 1e7 / fps);
    }

    int64_t ToFrame(int64_t pos) const
    {
        if (timeFormat == tfFrame || fps <= 0)
            return pos;
        return static_cast<int64_t>(std::floor(double(pos) * fps / 1e7 + 1e-6));
    }

    QImage Fetch(int n)
    {
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->first == n) {
                cache.splice(cache.begin(), cache, it);
                return cache.front().second;
            }
        }
        const qsizetype frameBytes =
            std::max<qsizetype>(qsizetype(source->Width()) * source->Height() * 3, 1);
        const size_t limit = static_cast<size_t>(
            std::clamp<qsizetype>(kFrameCacheBytes / frameBytes, 0, std::max(cacheFrames.load(), 0)));
        // Stepping back in a movie that is read linearly starts over from its first frame: the frames
        // just before n are taken on the way, so that the next steps back find them here.
        if (source->MustRewind(n) && limit > 1) {
            for (int i = std::max(0, n - static_cast<int>(limit) + 1); i < n; ++i)
                Remember(i, source->Decode(i), limit);
        }
        QImage image = source->Decode(n);
        Remember(n, image, limit);
        return image;
    }

    void Remember(int n, const QImage& image, size_t limit)
    {
        if (image.isNull() || limit == 0)
            return;
        cache.remove_if([n](const auto& entry) { return entry.first == n; });
        cache.emplace_front(n, image);
        while (cache.size() > limit)
            cache.pop_back();
    }

    // Called with the mutex held. A frame that failed to decode leaves no current frame (rather than the
    // one before it) and is notified all the same, so that a waiting receiver finds out.
    void Publish(int n, const QImage& image, uint64_t gen)
    {
        position = n;
        current = image;
        currentFrame = n;
        if (sampleGrabber && !framePosted.exchange(true))
            QMetaObject::invokeMethod(
                q, [this, gen] { OnFramePosted(gen); }, Qt::QueuedConnection);
    }

    // Called with the mutex held.
    void PostEvent(int code, uint64_t gen)
    {
        events.push_back(code);
        QMetaObject::invokeMethod(
            q, [this, gen] { OnEventPosted(gen); }, Qt::QueuedConnection);
    }

    void OnFramePosted(uint64_t gen)
    {
        framePosted = false;
        if (gen == generation && IsConnected())
            emit q->NewFrame();
    }

    void OnEventPosted(uint64_t gen)
    {
        if (gen == generation && IsConnected())
            emit q->GraphEvent();
    }

    void Loop(uint64_t gen)
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (seekRequest) {
                const int n = *seekRequest;
                const uint64_t serial = seeksRequested;
                seekRequest.reset();
                delivering = true;
                lock.unlock();
                const QImage image = Fetch(n);
                lock.lock();
                delivering = false;
                Publish(n, image, gen);
                atEnd = false;
                anchorTime = Clock::now();
                anchorFrame = n;
                seeksCompleted = std::max(seeksCompleted, serial);
                seekDecoded = !image.isNull();
                settled.notify_all();
                continue;
            }
            if (state == gsRunning && !atEnd) {
                const int next = position + 1;
                const auto due = anchorTime + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>((next - anchorFrame) / fps));
                if (wake.wait_until(lock, due, [&] { return quit || seekRequest || state != gsRunning; }))
                    continue;
                // The stream ends once the last frame has been shown for its frame time, so that a receiver
                // that pauses on the last frame does so before the end is reported.
                if (next >= frames) {
                    atEnd = true;
                    PostEvent(ecComplete, gen);
                    continue;
                }
                delivering = true;
                lock.unlock();
                const QImage image = Fetch(next);
                lock.lock();
                delivering = false;
                Publish(next, image, gen);
                // A decoder slower than the movie plays on from where it is instead of racing to catch up.
                if (Clock::now() - due > std::chrono::milliseconds(500)) {
                    anchorTime = Clock::now();
                    anchorFrame = next;
                }
                settled.notify_all();
                continue;
            }
            if (readAhead) {
                const int n = *readAhead;
                readAhead.reset();
                lock.unlock();
                Fetch(n); // kept in the cache, not shown
                lock.lock();
                continue;
            }
            wake.wait(lock);
        }
    }

    void SetState(TIEDirectShowState newState)
    {
        if (!IsConnected())
            return;
        std::unique_lock lock(mutex);
        if (newState == gsRunning && state != gsRunning) {
            atEnd = false;
            anchorTime = Clock::now();
            anchorFrame = position;
        }
        state = newState;
        // An end of stream not yet fetched belongs to the playback that this call ends.
        if (newState != gsRunning)
            events.erase(std::remove(events.begin(), events.end(), ecComplete), events.end());
        wake.notify_all();
        // The frame being decoded still arrives; nothing after it.
        settled.wait_for(lock, kSettleBound, [&] { return !delivering; });
    }

    void CancelConnect()
    {
        ++connectSerial;
        if (indexing)
            indexing->cancel = true;
    }
};

TIEDirectShow::TIEDirectShow(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

TIEDirectShow::~TIEDirectShow()
{
    d->CancelConnect();
    Disconnect();
}

void TIEDirectShow::SetFileInput(const QString& fileName)
{
    d->fileInput = fileName;
}

QString TIEDirectShow::FileInput() const
{
    return d->fileInput;
}

void TIEDirectShow::SetEnableSampleGrabber(bool enable)
{
    d->sampleGrabber = enable;
}

bool TIEDirectShow::EnableSampleGrabber() const
{
    return d->sampleGrabber;
}

void TIEDirectShow::SetRenderAudio(bool render)
{
    d->renderAudio = render;
}

bool TIEDirectShow::RenderAudio() const
{
    return d->renderAudio;
}

void TIEDirectShow::SetTimeFormat(TIETimeFormat format)
{
    d->timeFormat = format;
}

TIETimeFormat TIEDirectShow::TimeFormat() const
{
    return d->timeFormat;
}

void TIEDirectShow::Connect()
{
    Disconnect();
    const int serial = ++d->connectSerial;
    auto progress = std::make_shared<MovieSource::Progress>();
    d->indexing = progress;

    QCoreApplication* app = QCoreApplication::instance();
    const bool pump = app && QThread::currentThread() == app->thread();
    QEventLoop loop;
    if (pump) {
        // Reports still queued when Connect returns are dropped: they would only follow its result.
        auto reporter = [this, serial, weak = std::weak_ptr<MovieSource::Progress>(progress)](
                            void (TIEDirectShow::*signal)(int)) {
            return [this, serial, weak, signal](int percent) {
                QMetaObject::invokeMethod(
                    this,
                    [this, serial, weak, signal, percent] {
                        if (serial == d->connectSerial && weak.lock() == d->indexing)
                            emit(this->*signal)(percent);
                    },
                    Qt::QueuedConnection);
            };
        };
        progress->reportIndexing = reporter(&TIEDirectShow::IndexProgress);
        progress->reportCopying = reporter(&TIEDirectShow::CopyProgress);
    }

    std::unique_ptr<MovieSource> opened;
    const QString fileName = d->fileInput;
    const TSeekCopies copies(d->copyFolder, d->copyLimit);
    std::thread indexer([&opened, &loop, progress, fileName, copies, pump] {
        opened = MovieSource::Open(fileName, *progress, copies);
        if (pump)
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Windows keep painting while a long movie is indexed; clicks, keys and timers wait until it is open,
    // so nothing (a preview redraw fetching frames, say) acts on a half-opened movie.
    if (pump)
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    indexer.join();
    if (d->indexing == progress)
        d->indexing.reset();
    // A Connect or Disconnect that ran while this one was indexing has the last word.
    if (serial != d->connectSerial || !opened)
        return;

    d->source = std::move(opened);
    d->frames = d->source->Frames();
    d->width = d->source->Width();
    d->height = d->source->Height();
    d->fps = d->source->Fps();
    {
        std::lock_guard lock(d->mutex);
        d->state = gsStopped;
        d->position = 0;
        d->quit = false;
        d->atEnd = false;
    }
    const uint64_t gen = d->generation;
    d->worker = std::thread([impl = d.get(), gen] { impl->Loop(gen); });
}

void TIEDirectShow::Disconnect()
{
    d->CancelConnect();
    {
        std::lock_guard lock(d->mutex);
        d->quit = true;
        d->wake.notify_all();
    }
    if (d->worker.joinable())
        d->worker.join();
    d->source.reset();
    d->cache.clear();
    d->frames = d->width = d->height = 0;
    d->fps = 0;
    ++d->generation;
    d->framePosted = false;
    std::lock_guard lock(d->mutex);
    d->quit = false;
    d->state = gsStopped;
    d->seekRequest.reset();
    d->readAhead.reset();
    d->seeksRequested = d->seeksCompleted = 0;
    d->delivering = false;
    d->atEnd = false;
    d->position = 0;
    d->current = QImage();
    d->currentFrame = -1;
    d->events.clear();
}

bool TIEDirectShow::Connected() const
{
    return d->IsConnected();
}

TIEDirectShowState TIEDirectShow::State(int /*waitMs*/) const
{
    std::lock_guard lock(d->mutex);
    return d->state;
}

void TIEDirectShow::Run()
{
    d->SetState(gsRunning);
}

void TIEDirectShow::Pause()
{
    d->SetState(gsPaused);
}

void TIEDirectShow::Stop()
{
    d->SetState(gsStopped);
}

void TIEDirectShow::StopWhenReady()
{
    d->SetState(gsStopped);
}

bool TIEDirectShow::Seek(int64_t position)
{
    if (!d->IsConnected())
        return false;
    const int frame = static_cast<int>(std::clamp<int64_t>(d->ToFrame(position), 0, d->frames - 1));
    std::unique_lock lock(d->mutex);
    d->seekRequest = frame;
    const uint64_t serial = ++d->seeksRequested;
    d->wake.notify_all();
    if (!d->settled.wait_for(lock, kSettleBound, [&] { return d->seeksCompleted >= serial; })) {
        // Never the frame before this seek as if it were the one sought.
        d->current = QImage();
        return false;
    }
    return d->seekDecoded;
}

int64_t TIEDirectShow::Duration() const
{
    return d->IsConnected() ? d->ToPosition(d->frames) : 0;
}

int64_t TIEDirectShow::Position() const
{
    if (!d->IsConnected())
        return 0;
    std::lock_guard lock(d->mutex);
    return d->ToPosition(d->position);
}

bool TIEDirectShow::GetSample(QImage& target) const
{
    std::lock_guard lock(d->mutex);
    if (d->current.isNull())
        return false;
    target = d->current;
    return true;
}

bool TIEDirectShow::GrabFrame(int frame, QImage& target, int next)
{
    if (!d->IsConnected())
        return false;
    const int n = std::clamp(frame, 0, d->frames - 1);
    Seek(d->ToPosition(n));
    std::lock_guard lock(d->mutex);
    if (next >= 0 && next < d->frames && next != n) {
        d->readAhead = next;
        d->wake.notify_all();
    }
    // A frame that failed to decode leaves no picture, or one of another frame.
    if (d->position != n || d->currentFrame != n || d->current.isNull())
        return false;
    target = d->current;
    return true;
}

int TIEDirectShow::GetEventCode()
{
    std::lock_guard lock(d->mutex);
    if (d->events.empty())
        return 0;
    const int code = d->events.front();
    d->events.pop_front();
    return code;
}

int TIEDirectShow::VideoWidth() const
{
    return d->width;
}

int TIEDirectShow::VideoHeight() const
{
    return d->height;
}

double TIEDirectShow::FrameRate() const
{
    return d->fps;
}

void TIEDirectShow::SetFrameCacheSize(int frames)
{
    d->cacheFrames = std::max(0, frames);
}

void TIEDirectShow::SetCopyFolder(const QString& folder, qint64 limitBytes)
{
    d->copyFolder = folder;
    d->copyLimit = limitBytes;
}

QString TIEDirectShow::DecodedFile() const
{
    return d->IsConnected() ? d->source->File() : QString();
}

int TIEDirectShow::FrameCacheSize() const
{
    return d->cacheFrames;
}
