#include "platform/media/MovieSource.h"

#include "platform/media/FrameConverter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <ffms.h>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kinemo::media {

namespace {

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

// The movie source over FFMS2. FFMS2 decodes one frame at a time per source.
class FfmsMovieSource final : public TMovieSource
{
public:
    static std::unique_ptr<FfmsMovieSource> Open(const QString& fileName, Progress& progress,
                                                 const TSeekCopies& copies)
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
        std::unique_ptr<FfmsMovieSource> seeking = OpenVideo(path, index.get(), FFMS_SEEK_NORMAL);
        if (!seeking || progress.cancel)
            return nullptr;
        // The probe frames are read in order on this thread while two other decoders seek to them (the
        // reading one takes the checks left when it is done); a movie whose seeks miss is copied
        // meanwhile.
        ProbeReference probe(seeking->ProbeFrames());
        SeekChecks checks(path, index.get(), seeking->PlanSeekChecks(probe.Frames()), probe, progress.cancel);
        bool copyTried = false, copied = false;
        const auto makeCopy = [&] {
            if (!copyTried && !copy.isEmpty() && !progress.cancel) {
                copyTried = true;
                copied = MakeCopy(path, copy, copies, progress);
            }
        };
        RunSideBySide(
            [&] {
                seeking->ReadInOrder(probe, progress.cancel);
                checks.Work(seeking.get());
            },
            {[&] {
                checks.Run(2);
                if (checks.Missed())
                    makeCopy();
            }});
        const bool seeksMatch = !checks.Missed();
        if (progress.cancel)
            return nullptr;
        if (seeksMatch)
            return Finish(std::move(seeking), true);
        makeCopy();
        if (copied) {
            if (auto source = OpenNewCopy(copy, seeking->frames_, probe, progress.cancel)) {
                copies.Trim(copy);
                return source;
            }
            TSeekCopies::Remove(copy);
        }
        if (progress.cancel)
            return nullptr;
        // Decoding from the start is always exact, if slow. Linear reading would decode the whole movie to
        // reach its end, so the seeking source proves that the last frame decodes.
        if (!seeking->Get(seeking->frames_ - 1))
            return nullptr;
        seeking.reset();
        std::unique_ptr<FfmsMovieSource> linear = OpenVideo(path, index.get(), FFMS_SEEK_LINEAR);
        return linear ? Finish(std::move(linear)) : nullptr;
    }

    ~FfmsMovieSource() override { FFMS_DestroyVideoSource(video_); }

    int Frames() const override { return frames_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double Fps() const override { return fps_; }
    const QString& File() const override { return file_; }
    bool MustRewind(int n) const override { return linear_ && n < last_; }

    QImage Decode(int n) override
    {
        // FFMS2 hands out the frame it decoded before when it runs out of data, as it does in a file cut
        // short or rewritten since it was opened: such a file delivers no frames.
        if (FileChanged())
            return {};
        const FFMS_Frame* frame = Get(n);
        if (!frame)
            return {};
        DecodedPicture picture;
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

    FfmsMovieSource(FFMS_VideoSource* video, const QString& file, bool linear)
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
        FFMS_Indexer* indexer =
            FFMS_CreateIndexer2(QFile::encodeName(path).constData(), options, 1, &error.info);
        if (!indexer)
            return nullptr;
        progress.lastPercent = -1;
        FFMS_SetProgressCallback(indexer, &FfmsMovieSource::OnIndexProgress, &progress);
        // Indexing hands the indexer back to FFMS2, whatever the outcome.
        return std::unique_ptr<FFMS_Index, IndexDeleter>(
            FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info));
    }

    static std::unique_ptr<FfmsMovieSource> OpenVideo(const QString& path, FFMS_Index* index, int seekMode)
    {
        ErrorInfo error;
        const int track = FFMS_GetFirstIndexedTrackOfType(index, FFMS_TYPE_VIDEO, &error.info);
        if (track < 0)
            return nullptr;
        // One decoding thread: several make FFMS2 land a frame or two late after a seek in MPEG-2.
        FFMS_VideoSource* video = FFMS_CreateVideoSource(QFile::encodeName(path).constData(), track, index, 1,
                                                         seekMode, &error.info);
        if (!video)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source(
            new FfmsMovieSource(video, path, seekMode == FFMS_SEEK_LINEAR));
        return source->ReadProperties() ? std::move(source) : nullptr;
    }

    static bool MakeCopy(const QString& path, const QString& copy, const TSeekCopies& copies,
                         Progress& progress)
    {
        progress.lastPercent = -1;
        return copies.Make(path, copy, [&progress](int percent) {
            if (progress.reportCopying && percent != progress.lastPercent)
                progress.reportCopying(percent);
            progress.lastPercent = percent;
            return !progress.cancel;
        });
    }

    // A copy made now: indexed, and kept (with its index) only when it has the movie's frames and its
    // seeks find the probe frames as they were read in order from the movie (the copy holds the same
    // coded pictures, so they decode to the same bytes).
    static std::unique_ptr<FfmsMovieSource>
    OpenNewCopy(const QString& copy, int frames, ProbeReference& probe, const std::atomic<bool>& cancel)
    {
        Progress quiet;
        std::unique_ptr<FFMS_Index, IndexDeleter> index = MakeIndex(copy, quiet);
        if (!index)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source = OpenVideo(copy, index.get(), FFMS_SEEK_NORMAL);
        if (!source || source->frames_ != frames)
            return nullptr;
        SeekChecks checks(copy, index.get(), source->PlanSeekChecks(probe.Frames()), probe, cancel);
        RunSideBySide([&] { checks.Work(source.get()); }, {[&] { checks.Run(2); }});
        if (checks.Missed())
            return nullptr;
        ErrorInfo error;
        if (FFMS_WriteIndex(QFile::encodeName(TSeekCopies::IndexName(copy)).constData(), index.get(),
                            &error.info))
            QFile::remove(TSeekCopies::IndexName(copy));
        return Finish(std::move(source), true);
    }

    // A copy that proved exact when it was made, with the index written then.
    static std::unique_ptr<FfmsMovieSource> OpenProvenCopy(const QString& copy)
    {
        ErrorInfo error;
        const QByteArray path = QFile::encodeName(copy);
        std::unique_ptr<FFMS_Index, IndexDeleter> index(
            FFMS_ReadIndex(QFile::encodeName(TSeekCopies::IndexName(copy)).constData(), &error.info));
        if (!index || FFMS_IndexBelongsToFile(index.get(), path.constData(), &error.info) != 0)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source = OpenVideo(copy, index.get(), FFMS_SEEK_NORMAL);
        return source ? Finish(std::move(source)) : nullptr;
    }

    // Proves that the last frame (unless that is `lastProven` already) and then the first, in RGB, decode:
    // a movie whose index promises frames it cannot deliver is treated as no movie.
    static std::unique_ptr<FfmsMovieSource> Finish(std::unique_ptr<FfmsMovieSource> source,
                                                   bool lastProven = false)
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
            hash = qHashBits(frame->Data[0] + qsizetype(y) * frame->Linesize[0], size_t(frame->EncodedWidth),
                             hash);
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

    // The checks for these probe frames and the last frame: a cheap one first, as a movie whose seeks miss
    // mostly shows it at once, then the costliest first, so that they end together.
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
        // The cheapest that seeks past a keyframe at all: landing on the keyframe itself proves less.
        auto cheapest =
            std::find_if(checks.rbegin(), checks.rend(), [](const SeekCheck& c) { return c.cost > 0; });
        if (cheapest == checks.rend())
            cheapest = checks.rbegin();
        std::rotate(checks.begin(), cheapest.base() - 1, cheapest.base());
        return checks;
    }

    // Reads the probe frames in order from the start, which never seeks and so is exact, in the decoder's
    // own format: converting them would cost more than decoding them. Once cancelled, what is left counts
    // as undecodable.
    void ReadInOrder(ProbeReference& probe, const std::atomic<bool>& cancel)
    {
        const std::vector<int>& probes = probe.Frames();
        for (int n = 0, next = 0; next < int(probes.size()); ++n) {
            const std::optional<size_t> fingerprint = cancel ? std::nullopt : Fingerprint(Get(n));
            if (n == probes[next]) {
                probe.Publish(fingerprint);
                ++next;
            }
        }
    }

    // Seeks to every probe frame from its anchor and compares what it finds with the frame read in order;
    // the last frame must decode too. The checks are shared out among decoders of their own on threads
    // side by side (a seek back to a frame just before a keyframe decodes a whole group of pictures), and
    // stop at the first miss.
    class SeekChecks
    {
    public:
        SeekChecks(const QString& path, FFMS_Index* index, std::vector<SeekCheck> checks,
                   ProbeReference& probe, const std::atomic<bool>& cancel)
            : path_(path), index_(index), checks_(std::move(checks)), probe_(probe), cancel_(cancel)
        {
        }

        // Takes checks until none is left or one misses, on `decoder`, or with none on a decoder of its
        // own.
        void Work(FfmsMovieSource* decoder)
        {
            std::unique_ptr<FfmsMovieSource> own;
            for (size_t c; !missed_ && !cancel_ && (c = next_++) < checks_.size();) {
                if (!decoder) {
                    std::lock_guard lock(opening_);
                    own = OpenVideo(path_, index_, FFMS_SEEK_NORMAL);
                    decoder = own.get();
                }
                if (!decoder || !Passes(*decoder, checks_[c])) {
                    missed_ = true;
                    break;
                }
            }
        }

        // Works on `decoders` threads of their own (at most one for each check), then gives their memory
        // back: the heaps of finished threads would keep it from the system for as long as the program
        // runs. An H.264 decoder of a 720p movie holds about 36 MiB, and more than three decoders in all
        // made opening only a little faster.
        void Run(size_t decoders)
        {
            decoders = std::clamp<size_t>(std::min(decoders, checks_.size()), 1, checks_.size());
            const std::function<void()> work = [this] { Work(nullptr); };
            RunSideBySide(work, std::vector<std::function<void()>>(decoders - 1, work));
            malloc_trim(0);
        }

        // A check missed, or they were cancelled. Final once every Work has returned.
        bool Missed() const { return missed_ || cancel_; }

    private:
        bool Passes(FfmsMovieSource& decoder, const SeekCheck& check)
        {
            if (!check.probe)
                return decoder.Get(check.frame) != nullptr;
            if (check.anchor >= 0)
                decoder.Get(check.anchor);
            const std::optional<size_t> found = Fingerprint(decoder.Get(check.frame));
            return found && found == probe_.Await(*check.probe);
        }

        const QString path_;
        FFMS_Index* const index_;
        const std::vector<SeekCheck> checks_;
        ProbeReference& probe_;
        const std::atomic<bool>& cancel_;
        std::atomic<size_t> next_{0};
        std::atomic<bool> missed_{false};
        std::mutex opening_; // FFMS2 does not promise that several threads may read one index at once
    };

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
    TFrameConverter converter_;
};

} // namespace

std::unique_ptr<TMovieSource> TMovieSource::Open(const QString& fileName, Progress& progress,
                                                 const TSeekCopies& copies)
{
    return FfmsMovieSource::Open(fileName, progress, copies);
}

} // namespace kinemo::media
