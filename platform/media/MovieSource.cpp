#include "platform/media/MovieSource.h"

#include "platform/media/CacheFiles.h"
#include "platform/media/FfmpegInput.h"
#include "platform/media/FileKey.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MpegFrameReader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ffms.h>
#include <future>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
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

// Probe frames lie within the movie's first frames: reading them in order is part of the probe's cost.
constexpr int kProbeRegion = 400;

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
        // The movie's contents are read once for all that goes by its key.
        const std::optional<TFileKey> key = TFileKey::Of(fileName);
        if (!key)
            return nullptr;
        const QString copy = copies.CopyName(*key);
        // A second program opening the movie meanwhile waits here, then finds its copy made.
        const TFileLock making = copies.LockMovie(copy, progress.cancel);
        if (progress.cancel)
            return nullptr;
        const QString path = info.absoluteFilePath();
        if (auto source = OpenKept(path, *key, copy))
            return source;

        // The movie's first frames are read in order on a thread of their own while FFMS2 indexes it and
        // checks its seeks here; without that thread they are read first.
        ProbeReference reference;
        std::thread reader;
        try {
            reader = std::thread([&] { ReadReference(path, reference, progress.cancel, true); });
        } catch (const std::system_error&) {
            ReadReference(path, reference, progress.cancel, false);
        }
        std::unique_ptr<FfmsMovieSource> source = OpenIndexed(path, *key, copy, copies, reference, progress);
        reference.Stop();
        if (reader.joinable())
            reader.join();
        return progress.cancel ? nullptr : std::move(source);
    }

    ~FfmsMovieSource() override
    {
        if (threaded_.valid())
            FFMS_DestroyVideoSource(threaded_.get());
        FFMS_DestroyVideoSource(video_);
    }

    int Frames() const override { return frames_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double Fps() const override { return fps_; }
    const QString& File() const override { return file_; }
    bool MustRewind(int n) const override { return linear_ && n < last_; }

    QImage Decode(int n) override
    {
        const std::optional<DecodedPicture> picture = PictureAt(n);
        return picture ? converter_.ToRgb(*picture, width_, height_) : QImage();
    }

    TPicture DecodePicture(int n) override
    {
        const std::optional<DecodedPicture> picture = PictureAt(n);
        return picture ? converter_.Keep(*picture, width_, height_) : TPicture();
    }

private:
    // What the movie's first frames show when read in order from the start, which never seeks and so is
    // exact, published as they are read; reading stops once the probe has what it needs.
    class ProbeReference
    {
    public:
        // The next frame's fingerprint.
        void Publish(std::optional<size_t> fingerprint, bool keyFrame)
        {
            std::lock_guard lock(mutex_);
            if (keyFrame && likelyNeeded_ < 0 && !fingerprints_.empty())
                likelyNeeded_ = int(fingerprints_.size()) + 3;
            fingerprints_.push_back(fingerprint);
            ready_.notify_all();
        }
        // No more frames come: the movie ended, could not be read, or no more were wanted.
        void Finish()
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            ready_.notify_all();
        }
        // The probe needs the first `frames`. Reading goes on up to two frames past the first keyframe after
        // frame 0 as well: an exact-seek copy's own probe frames lie there where the movie's index puts its
        // keyframe elsewhere (MPEG program streams).
        void Need(int frames)
        {
            std::lock_guard lock(mutex_);
            needed_ = frames;
            known_ = true;
            ready_.notify_all();
        }
        // No more frames are wanted.
        void Stop() { Need(0); }
        // Whether to read another frame. Until the probe frames are known, reading goes on up to kProbeRegion
        // frames, or (`mayWait`) up to two frames past the first keyframe after frame 0, most likely all the
        // probe needs, and waits there to know.
        bool Wanted(bool mayWait)
        {
            std::unique_lock lock(mutex_);
            const int read = int(fingerprints_.size());
            if (mayWait)
                ready_.wait(lock, [&] { return known_ || likelyNeeded_ < 0 || read < likelyNeeded_; });
            const bool likely = needed_ > 0 && likelyNeeded_ <= kProbeRegion && read < likelyNeeded_;
            return read < needed_ || likely;
        }
        // Whether frame n is read in order, once that is known.
        bool Reaches(int n)
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return int(fingerprints_.size()) > n || finished_; });
            return int(fingerprints_.size()) > n;
        }
        // Frame n's fingerprint once it is read; none when it is not read or does not decode.
        std::optional<size_t> Await(int n)
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return int(fingerprints_.size()) > n || finished_; });
            return n < int(fingerprints_.size()) ? fingerprints_[n] : std::nullopt;
        }

    private:
        mutable std::mutex mutex_;
        std::condition_variable ready_;
        std::vector<std::optional<size_t>> fingerprints_;
        bool finished_ = false;
        int needed_ = kProbeRegion;
        bool known_ = false;
        int likelyNeeded_ = -1;
    };

    // The exact-seek copy of a movie and its index: made on a thread of its own from the start where the
    // movie's seeks are sure to miss, beside the indexing and the probe of the movie, else when the probe
    // finds that they do. Its progress is reported once it is waited for, so that it does not take turns with
    // the indexing's; a copy not taken is removed.
    class CopyMaker
    {
    public:
        CopyMaker(const QString& path, const QString& copy, const TSeekCopies& copies, Progress& progress)
            : path_(path), copy_(copy), copies_(copies), progress_(progress)
        {
            if (copy_.isEmpty() || !TSeekCopies::SeeksLikelyMiss(path_))
                return;
            try {
                thread_ = std::thread([this] { made_ = Make(); });
            } catch (const std::system_error&) {
            }
        }
        CopyMaker(const CopyMaker&) = delete;
        CopyMaker& operator=(const CopyMaker&) = delete;
        ~CopyMaker()
        {
            abandoned_ = true;
            indexing_.cancel = true;
            if (thread_.joinable())
                thread_.join();
            if (made_ && !taken_)
                TSeekCopies::Remove(copy_);
        }

        // The copy's index once the copy is there, waiting for both or making them now; null when either
        // failed. The caller keeps or removes the copy.
        std::unique_ptr<FFMS_Index, IndexDeleter> Take()
        {
            reporting_ = true;
            if (thread_.joinable())
                thread_.join();
            else if (!copy_.isEmpty())
                made_ = Make();
            if (made_ && lastPercent_ != 100 && progress_.reportCopying)
                progress_.reportCopying(100);
            // A copy that could not be indexed is removed with the maker.
            taken_ = made_ && index_;
            return taken_ ? std::move(index_) : nullptr;
        }

    private:
        bool Make()
        {
            const bool made = copies_.Make(path_, copy_, [this](int percent) {
                if (reporting_ && progress_.reportCopying && percent != lastPercent_) {
                    progress_.reportCopying(percent);
                    lastPercent_ = percent;
                }
                return !progress_.cancel && !abandoned_;
            });
            // Indexed here, while the movie's own probe may still wait for the frames it compares.
            if (made && !abandoned_)
                index_ = MakeIndex(copy_, indexing_);
            return made;
        }

        const QString path_, copy_;
        const TSeekCopies& copies_;
        Progress& progress_;
        std::thread thread_;
        std::atomic<bool> reporting_{false}, abandoned_{false};
        Progress indexing_;
        std::unique_ptr<FFMS_Index, IndexDeleter> index_;
        bool made_ = false, taken_ = false;
        int lastPercent_ = -1;
    };

    // Indexes the movie and opens it where its seeks are exact: in place, from a copy made now, or else
    // read from its start for every step back.
    static std::unique_ptr<FfmsMovieSource> OpenIndexed(const QString& path, const TFileKey& key,
                                                        const QString& copy, const TSeekCopies& copies,
                                                        ProbeReference& reference, Progress& progress)
    {
        CopyMaker copyMaker(path, copy, copies, progress);
        std::unique_ptr<FFMS_Index, IndexDeleter> index = MakeIndex(path, progress);
        if (!index || progress.cancel)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> seeking = OpenVideo(path, index.get(), FFMS_SEEK_NORMAL);
        if (!seeking || progress.cancel)
            return nullptr;
        const std::vector<int> probes = seeking->ProbeFrames();
        reference.Need(probes.back() + 1);
        if (seeking->SeeksMatch(probes, reference, progress.cancel))
            return KeptInPlace(Finish(std::move(seeking), &key), index.get(), copy, copies);
        if (progress.cancel)
            return nullptr;
        if (std::unique_ptr<FFMS_Index, IndexDeleter> copyIndex = copyMaker.Take()) {
            if (auto source = OpenNewCopy(copy, copyIndex.get(), seeking->frames_, probes, reference,
                                          progress.cancel)) {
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
        return linear ? Finish(std::move(linear), &key) : nullptr;
    }

    FfmsMovieSource(FFMS_VideoSource* video, const QString& file, bool linear)
        : video_(video), linear_(linear), file_(file), opened_(TFileKey::Of(file, TFileKey::Content::Skipped))
    {
    }

    // Completes the key the file was opened with by its contents, once it is known to be a movie (reading
    // them for every decoder the opening starts would cost more), or by the key the opening began with.
    // False when the file changed meanwhile.
    bool TakeContentKey(const TFileKey* known)
    {
        std::optional<TFileKey> key = known ? std::optional(*known) : TFileKey::Of(file_);
        if (!opened_ || !key || !key->SameFile(*opened_))
            return false;
        opened_ = std::move(key);
        return true;
    }

    // The file's status on every frame; its contents, which cost reading two MiB, at most once a second.
    bool FileChanged()
    {
        const auto now = std::chrono::steady_clock::now();
        const bool readContent = now - contentChecked_ >= std::chrono::seconds(1);
        const std::optional<TFileKey> key =
            TFileKey::Of(file_, readContent ? TFileKey::Content::Read : TFileKey::Content::Skipped);
        if (readContent)
            contentChecked_ = now;
        return !opened_ || !key || !key->SameFile(*opened_);
    }

    static std::unique_ptr<FFMS_Index, IndexDeleter> MakeIndex(const QString& path, Progress& progress)
    {
        ErrorInfo error;
        // Generated presentation times give FFMS2 something to check a seek against in files that store
        // none for some frames (AVI with B-frames).
        // A movie without a header is searched for its streams no longer than the copy's source.
        static const std::string analyze = std::to_string(kHeaderlessAnalyzeMicroseconds);
        const FFMS_KeyValuePair options[] = {{"fflags", "+genpts"}, {"analyzeduration", analyze.c_str()}};
        const int count = TSeekCopies::SeeksLikelyMiss(path) ? 2 : 1;
        FFMS_Indexer* indexer =
            FFMS_CreateIndexer2(QFile::encodeName(path).constData(), options, count, &error.info);
        if (!indexer)
            return nullptr;
        progress.lastPercent = -1;
        FFMS_SetProgressCallback(indexer, &FfmsMovieSource::OnIndexProgress, &progress);
        // Indexing hands the indexer back to FFMS2, whatever the outcome.
        return std::unique_ptr<FFMS_Index, IndexDeleter>(
            FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info));
    }

    static std::unique_ptr<FfmsMovieSource> OpenVideo(const QString& path, FFMS_Index* index, int seekMode,
                                                      std::optional<int> threads = std::nullopt)
    {
        ErrorInfo error;
        const int track = FFMS_GetFirstIndexedTrackOfType(index, FFMS_TYPE_VIDEO, &error.info);
        if (track < 0)
            return nullptr;
        FFMS_VideoSource* video =
            FFMS_CreateVideoSource(QFile::encodeName(path).constData(), track, index,
                                   threads ? *threads : DecodingThreads(path), seekMode, &error.info);
        if (!video)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source(
            new FfmsMovieSource(video, path, seekMode == FFMS_SEEK_LINEAR));
        return source->ReadProperties() ? std::move(source) : nullptr;
    }

    // A copy made now, and its index: both kept only when it has the movie's frames and its
    // seeks find the probe frames as they were read in order from the movie (the copy holds the same
    // coded pictures, so they decode to the same bytes). The probe frames are taken from the copy's own
    // index where the frames read reach them: the movie's may lie before the copy's first keyframe, which
    // the copy would then reach by decoding from its start, testing no seek.
    static std::unique_ptr<FfmsMovieSource> OpenNewCopy(const QString& copy, FFMS_Index* index, int frames,
                                                        const std::vector<int>& probes,
                                                        ProbeReference& reference,
                                                        const std::atomic<bool>& cancel)
    {
        std::unique_ptr<FfmsMovieSource> source = OpenVideo(copy, index, FFMS_SEEK_NORMAL);
        if (!source || source->frames_ != frames)
            return nullptr;
        const std::vector<int> own = source->ProbeFrames();
        if (!source->SeeksMatch(reference.Reaches(own.back()) ? own : probes, reference, cancel))
            return nullptr;
        WriteIndex(index, TSeekCopies::IndexName(copy));
        return Finish(ReadingCopy(std::move(source)));
    }

    // A copy is kept from other programs' trims while it is read. The frames of an MPEG-1/2 copy, whose
    // times are the ones it was written with, are found without FFMS2 where that decodes less.
    static std::unique_ptr<FfmsMovieSource> ReadingCopy(std::unique_ptr<FfmsMovieSource> source)
    {
        source->reading_ = TSeekCopies::UseCopy(source->file_);
        std::vector<TMpegFrameReader::Frame> frames(size_t(source->frames_));
        FFMS_Track* track = FFMS_GetTrackFromVideo(source->video_);
        for (int n = 0; n < source->frames_; ++n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            if (!info)
                return source;
            frames[size_t(n)] = {info->PTS, info->KeyFrame != 0};
        }
        source->mpeg_ = std::make_unique<TMpegFrameReader>(source->file_, std::move(frames));
        return source;
    }

    // Indexes go whole through files of the cache's own (CacheFiles.h).
    static bool WriteIndex(FFMS_Index* index, const QString& file)
    {
        ErrorInfo error;
        uint8_t* bytes = nullptr;
        size_t size = 0;
        if (FFMS_WriteIndexToBuffer(&bytes, &size, index, &error.info) != 0)
            return false;
        const bool written = WriteCacheFile(
            file, QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size)));
        FFMS_FreeIndexBuffer(&bytes);
        return written;
    }

    static std::unique_ptr<FFMS_Index, IndexDeleter> ReadIndex(const QString& file)
    {
        // An index takes a few dozen bytes a frame; anything far larger is no index of ours.
        constexpr qint64 kLimit = qint64(1) << 30;
        const std::optional<QByteArray> bytes = ReadCacheFile(file, kLimit);
        ErrorInfo error;
        return std::unique_ptr<FFMS_Index, IndexDeleter>(
            bytes ? FFMS_ReadIndexFromBuffer(reinterpret_cast<const uint8_t*>(bytes->constData()),
                                             size_t(bytes->size()), &error.info)
                  : nullptr);
    }

    // What an earlier opening of the movie as it is now kept: the copy that proved exact, or the index of
    // a movie whose seeks proved exact in place. Anything that no longer opens is removed.
    static std::unique_ptr<FfmsMovieSource> OpenKept(const QString& path, const TFileKey& key,
                                                     const QString& copy)
    {
        if (copy.isEmpty())
            return nullptr;
        for (const auto& [file, index] : {std::pair{copy, TSeekCopies::IndexName(copy)},
                                          std::pair{path, TSeekCopies::ExactIndexName(copy)}}) {
            if (!QFileInfo::exists(index))
                continue;
            if (auto source = OpenWithIndex(file, index, file == copy ? nullptr : &key)) {
                TSeekCopies::MarkUsed(index);
                return file == copy ? ReadingCopy(std::move(source)) : std::move(source);
            }
            if (file == copy)
                TSeekCopies::Remove(copy);
            else
                QFile::remove(index);
        }
        return nullptr;
    }

    static std::unique_ptr<FfmsMovieSource> OpenWithIndex(const QString& file, const QString& indexFile,
                                                          const TFileKey* key)
    {
        // Creating the video source checks that the index belongs to the file (its size and the hash of its
        // ends); checking it before as well read and hashed them twice.
        std::unique_ptr<FFMS_Index, IndexDeleter> index = ReadIndex(indexFile);
        if (!index)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source = OpenVideo(file, index.get(), FFMS_SEEK_NORMAL, 1);
        if (source)
            source = Finish(std::move(source), key);
        if (source)
            source->MakeThreadedDecoder(std::move(index));
        return source;
    }

    // A decoder on one thread shows the first frame of a movie opened again in half the time of one on
    // several, which each set up a decoder of their own; the one on several threads, which decodes from a
    // keyframe twice as fast, is made meanwhile and takes over once it is ready (TakeThreadedDecoder).
    void MakeThreadedDecoder(std::unique_ptr<FFMS_Index, IndexDeleter> index)
    {
        ErrorInfo trackError;
        const int track = FFMS_GetFirstIndexedTrackOfType(index.get(), FFMS_TYPE_VIDEO, &trackError.info);
        if (track < 0)
            return;
        try {
            threaded_ = std::async(std::launch::async, [file = file_, track, index = std::move(index)] {
                const int threads = DecodingThreads(file);
                ErrorInfo error;
                return threads > 1
                           ? FFMS_CreateVideoSource(QFile::encodeName(file).constData(), track, index.get(),
                                                    threads, FFMS_SEEK_NORMAL, &error.info)
                           : nullptr;
            });
        } catch (const std::system_error&) {
            // Without a thread to spare, the decoder on one thread stays.
        }
    }

    // Keeps the index of a movie whose seeks proved exact in place, so that opening it again only reads it.
    static std::unique_ptr<FfmsMovieSource> KeptInPlace(std::unique_ptr<FfmsMovieSource> source,
                                                        FFMS_Index* index, const QString& copy,
                                                        const TSeekCopies& copies)
    {
        if (source && !copy.isEmpty() && WriteIndex(index, TSeekCopies::ExactIndexName(copy)))
            copies.Trim(copy);
        return source;
    }

    // Proves that frames convert to RGB, with the frame the decoder holds.
    static std::unique_ptr<FfmsMovieSource> Finish(std::unique_ptr<FfmsMovieSource> source,
                                                   const TFileKey* key = nullptr)
    {
        if (!source->TakeContentKey(key))
            return nullptr;
        const FFMS_Frame* frame = source->Get(source->last_);
        const bool converts =
            frame && !source->converter_.ToRgb(Picture(*frame), source->width_, source->height_).isNull();
        return converts ? std::move(source) : nullptr;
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

    // Frame n in the decoder's own format, valid until the next frame is asked for. FFMS2 hands out the
    // frame it decoded before when it runs out of data, as it does in a file cut short or rewritten since
    // it was opened: such a file delivers no frames. A frame the MPEG reader cannot find exactly is left
    // to FFMS2 from then on.
    std::optional<DecodedPicture> PictureAt(int n)
    {
        if (FileChanged())
            return std::nullopt;
        if (mpeg_) {
            if (std::optional<DecodedPicture> picture = mpeg_->Read(n)) {
                last_ = n;
                return picture;
            }
            mpeg_.reset();
        }
        const FFMS_Frame* frame = Get(n);
        return frame ? std::optional(Picture(*frame)) : std::nullopt;
    }

    // Frame n in the decoder's own format.
    const FFMS_Frame* Get(int n)
    {
        if (n < 0 || n >= frames_)
            return nullptr;
        if (threaded_.valid())
            TakeThreadedDecoder(n);
        ErrorInfo error;
        last_ = n;
        return FFMS_GetFrame(video_, n, &error.info);
    }

    // Once ready, where starting over costs no more than going on: at a seek, or at a keyframe.
    void TakeThreadedDecoder(int n)
    {
        if (n == last_ || threaded_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        const FFMS_FrameInfo* info = FFMS_GetFrameInfo(FFMS_GetTrackFromVideo(video_), n);
        if (n == last_ + 1 && !(info && info->KeyFrame))
            return;
        if (FFMS_VideoSource* threaded = threaded_.get()) {
            FFMS_DestroyVideoSource(video_);
            video_ = threaded;
        }
    }

    static DecodedPicture Picture(const FFMS_Frame& frame)
    {
        DecodedPicture picture;
        picture.planes = frame.Data;
        picture.strides = frame.Linesize;
        picture.width = frame.EncodedWidth;
        picture.height = frame.EncodedHeight;
        picture.pixelFormat = frame.EncodedPixelFormat;
        picture.colorSpace = frame.ColorSpace;
        picture.colorRange = frame.ColorRange;
        return picture;
    }

    // The first plane's visible bytes: enough to tell the frames of a movie apart.
    static std::optional<size_t> Fingerprint(const DecodedPicture& picture)
    {
        if (!picture.planes[0] || picture.width <= 0 || picture.height <= 0)
            return std::nullopt;
        size_t hash = 0;
        for (int y = 0; y < picture.height; ++y)
            hash =
                qHashBits(picture.planes[0] + qsizetype(y) * picture.strides[0], size_t(picture.width), hash);
        return hash;
    }

    // FFMS2 finds its place after a seek by the timestamps it reads there; in MPEG program streams (and
    // other files with sparse timestamps) it can land a frame or two off. The probe frames are the first
    // keyframe after frame 0 (where open GOPs trip a seek), the frame two after it and frame 0, which
    // leaves the decoder where a player starts: each is reached by a seek that decodes only a few frames,
    // and they lie early in the movie, so reading them in order is cheap too.
    std::vector<int> ProbeFrames() const
    {
        const int region = std::min(frames_, kProbeRegion) - 1;
        std::vector<int> probes{0};
        FFMS_Track* track = FFMS_GetTrackFromVideo(video_);
        for (int n = 1; n <= region; ++n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            if (info && info->KeyFrame) {
                probes.push_back(n);
                probes.push_back(std::min(n + 2, region));
                break;
            }
        }
        std::sort(probes.begin(), probes.end());
        probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
        return probes;
    }

    // Seeks to every probe frame, the last first, so that each is a seek, and compares what it finds with the
    // frame read in order; stops at the first miss. Cancelled counts as a miss.
    bool SeeksMatch(const std::vector<int>& probes, ProbeReference& reference,
                    const std::atomic<bool>& cancel)
    {
        if (!TimesDistinct())
            return false;
        for (auto frame = probes.rbegin(); frame != probes.rend() && !cancel; ++frame) {
            const FFMS_Frame* found = Get(*frame);
            if (!found || Fingerprint(Picture(*found)) != reference.Await(*frame))
                return false;
        }
        return !cancel;
    }

    // FFMS2 tells which frame it decoded after a seek by its time, so two frames with one time (in its
    // index, in presentation order) make it miss wherever they lie, which the probe frames may not show.
    bool TimesDistinct() const
    {
        FFMS_Track* track = FFMS_GetTrackFromVideo(video_);
        const FFMS_FrameInfo* previous = FFMS_GetFrameInfo(track, 0);
        for (int n = 1; n < frames_; ++n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            if (!previous || !info || info->PTS <= previous->PTS)
                return false;
            previous = info;
        }
        return true;
    }

    // Reads the movie's first frames in order with FFmpeg, in the decoder's own format (converting them
    // would cost more than decoding them), on several decoding threads; it needs no index, so it runs while
    // FFMS2 indexes the movie, and it may wait there for the probe frames to be known (`mayWait`). Its memory
    // goes back to the system afterwards: the heaps of finished threads would keep it for as long as the
    // program runs. Once cancelled, what is left counts as undecodable.
    static void ReadReference(const QString& path, ProbeReference& reference, const std::atomic<bool>& cancel,
                              bool mayWait)
    {
        ReadFramesInOrder(path, FrameThreads(), [&](const DecodedPicture& picture, bool keyFrame) {
            reference.Publish(Fingerprint(picture), keyFrame);
            return !cancel && reference.Wanted(mayWait);
        });
        reference.Finish();
        malloc_trim(0);
    }

    // Frame threads speed up reading in order; three take most of that.
    static int FrameThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 3u)); }

    // FFMS2's seeks stay exact with frame threads in H.264 and MPEG-4 part 2 (checked around every keyframe
    // of long movies), which then decode twice as fast; in MPEG-2 several threads make it land a frame or two
    // late after a seek, and other codecs are not known to be safe, so they decode on one.
    static int DecodingThreads(const QString& file)
    {
        switch (VideoCodec(file)) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_MPEG4:
            return FrameThreads();
        default:
            return 1;
        }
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
    std::future<FFMS_VideoSource*> threaded_;
    bool linear_ = false;
    QString file_;
    std::optional<TFileKey> opened_;
    std::chrono::steady_clock::time_point contentChecked_ = std::chrono::steady_clock::now();
    TFileLock reading_;
    std::unique_ptr<TMpegFrameReader> mpeg_;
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
