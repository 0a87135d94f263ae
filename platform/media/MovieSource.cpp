#include "platform/media/MovieSource.h"

#include "platform/media/CacheFiles.h"
#include "platform/media/ExactFrameReader.h"
#include "platform/media/FfmpegInput.h"
#include "platform/media/FileKey.h"
#include "platform/media/FrameCensus.h"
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
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
}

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

// Probe frames lie within the movie's first frames, which a seek reaches cheaply.
constexpr int kProbeRegion = 400;
// Frames FFMS2 decodes on its own before the source tells that decoding goes on.
constexpr int kFramesInAStep = 24;

std::function<void()>& DecodeStepHook()
{
    static std::function<void()> hook;
    return hook;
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

        // The movie is decoded in order on a thread of its own while FFMS2 indexes it here.
        CensusTaker census(path, progress);
        std::unique_ptr<FfmsMovieSource> source = OpenIndexed(path, *key, copy, copies, census, progress);
        if (source && !progress.cancel)
            return source;
        source.reset();
        TSeekCopies::RemoveLockOfNothing(copy);
        return nullptr;
    }

    ~FfmsMovieSource() override
    {
        if (threaded_.valid())
            FFMS_DestroyVideoSource(threaded_.get());
        if (video_)
            FFMS_DestroyVideoSource(video_);
    }

    int Frames() const override { return frames_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double Fps() const override { return fps_; }
    const QString& File() const override { return file_; }
    int Restarts() const override { return restarts_ + (exact_ ? exact_->Restarts() : 0); }

    std::unique_ptr<TFrameReadAhead> ReadAhead(std::vector<int> frames, qsizetype aheadBytes) const override
    {
        // The MPEG reader of a copy decodes only the pictures a frame needs, where readers side by side
        // decode every picture to prove it: it reads a run's frames for less. Otherwise as many readers as
        // the cores this process may run on.
        if (ffmsTrusted_ && mpegReads_)
            return nullptr;
        return TFrameReadAhead::Start(movie_, census_, std::move(frames), CensusDecoders(), aheadBytes);
    }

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
    // The movie's census (FrameCensus.h), taken on a thread of its own; its progress is the indexing's
    // while FFMS2 indexes the movie beside it, and its own after.
    class CensusTaker
    {
    public:
        CensusTaker(const QString& path, Progress& progress) : progress_(progress)
        {
            try {
                thread_ = std::thread([this, path] { Take(path); });
            } catch (const std::system_error&) {
                Take(path);
            }
        }
        CensusTaker(const CensusTaker&) = delete;
        CensusTaker& operator=(const CensusTaker&) = delete;
        ~CensusTaker()
        {
            abandoned_ = true;
            if (thread_.joinable())
                thread_.join();
        }

        // None when the movie could not be decoded, or the opening was cancelled.
        std::shared_ptr<const TFrameCensus> Await()
        {
            if (thread_.joinable())
                thread_.join();
            return census_;
        }

    private:
        void Take(const QString& path)
        {
            int readError = 0;
            std::optional<TFrameCensus> census = TFrameCensus::Take(
                path, CensusDecoders(),
                [this](int percent, int frames) {
                    progress_.counted = percent;
                    progress_.framesFound = frames;
                    ReportIndexing(progress_);
                    return !progress_.cancel && !abandoned_;
                },
                &readError);
            if (census) {
                census_ = std::make_shared<const TFrameCensus>(std::move(*census));
            } else if (readError < 0) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {};
                av_strerror(readError, text, sizeof(text));
                std::lock_guard lock(progress_.reporting);
                progress_.readFailure = QString::fromLocal8Bit(text);
            }
        }

        Progress& progress_;
        std::thread thread_;
        std::atomic<bool> abandoned_{false};
        std::shared_ptr<const TFrameCensus> census_;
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

    // Indexes the movie and opens it with the census: FFMS2's frames are taken where it counts the frames
    // as the census does and its seeks found the probe frames, in place or in a copy made now, each frame
    // still checked against the census when read; else every frame is found by the exact reader.
    static std::unique_ptr<FfmsMovieSource> OpenIndexed(const QString& path, const TFileKey& key,
                                                        const QString& copy, const TSeekCopies& copies,
                                                        CensusTaker& censusTaker, Progress& progress)
    {
        CopyMaker copyMaker(path, copy, copies, progress);
        std::unique_ptr<FFMS_Index, IndexDeleter> index = MakeIndex(path, progress);
        progress.indexed = 100;
        std::unique_ptr<FfmsMovieSource> seeking =
            index && !progress.cancel ? OpenVideo(path, index.get(), FFMS_SEEK_NORMAL) : nullptr;
        const std::shared_ptr<const TFrameCensus> census = censusTaker.Await();
        if (!census || progress.cancel)
            return nullptr;
        if (seeking && seeking->Adopt(census) && seeking->SeeksMatch(seeking->ProbeFrames(), progress.cancel))
            return Kept(Finish(std::move(seeking), &key), copy, copies,
                        [&] { return WriteIndex(index.get(), TSeekCopies::ExactIndexName(copy)); });
        if (progress.cancel)
            return nullptr;
        seeking.reset();
        if (std::unique_ptr<FFMS_Index, IndexDeleter> copyIndex = copyMaker.Take()) {
            if (auto source = OpenNewCopy(path, key, copy, copyIndex.get(), census, progress.cancel))
                return Kept(std::move(source), copy, copies,
                            [&] { return WriteIndex(copyIndex.get(), TSeekCopies::IndexName(copy)); });
            TSeekCopies::Remove(copy);
        }
        if (progress.cancel)
            return nullptr;
        return Kept(Finish(ReadByCensus(path, census), &key), copy, copies, [] { return true; });
    }

    // Keeps what opened the movie (`keepIndex` writes it) and its census, so that opening it again only
    // reads them.
    template <typename KeepIndex>
    static std::unique_ptr<FfmsMovieSource> Kept(std::unique_ptr<FfmsMovieSource> source, const QString& copy,
                                                 const TSeekCopies& copies, const KeepIndex& keepIndex)
    {
        if (source && !copy.isEmpty() && keepIndex() &&
            WriteCacheFile(TSeekCopies::CensusName(copy), source->census_->Serialize()))
            copies.Trim(copy);
        return source;
    }

    // A movie whose frames only the exact reader finds.
    static std::unique_ptr<FfmsMovieSource> ReadByCensus(const QString& path,
                                                         std::shared_ptr<const TFrameCensus> census)
    {
        std::unique_ptr<FfmsMovieSource> source(new FfmsMovieSource(nullptr, path));
        source->Adopt(std::move(census));
        return source;
    }

    FfmsMovieSource(FFMS_VideoSource* video, const QString& file)
        : video_(video), movie_(file), file_(file), opened_(TFileKey::Of(file, TFileKey::Content::Skipped))
    {
    }

    // Takes the movie's count, size and frames from its census. FFMS2's frames are the movie's only where
    // FFMS2 counts as many: false (and FFMS2 left aside) otherwise.
    bool Adopt(std::shared_ptr<const TFrameCensus> census)
    {
        census_ = std::move(census);
        const bool sameCount = video_ && frames_ == census_->Frames();
        ffmsTrusted_ = sameCount;
        frames_ = census_->Frames();
        width_ = census_->Width();
        height_ = census_->Height();
        if (!video_ && census_->Fps() >= 0.1 && census_->Fps() <= 1000)
            fps_ = census_->Fps();
        return sameCount;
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

    // A copy's frames that FFMS2 misses are read from the movie itself, which is checked as well.
    void ReadsMovie(const QString& path, const TFileKey& key)
    {
        movie_ = path;
        movieKey_ = key;
    }

    bool MovieChanged() const
    {
        if (!movieKey_)
            return false;
        const std::optional<TFileKey> key = TFileKey::Of(movie_, TFileKey::Content::Skipped);
        return !key || !key->SameFile(*movieKey_);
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

    static void ReportIndexing(Progress& progress)
    {
        std::lock_guard lock(progress.reporting);
        const int percent = std::min(progress.indexed.load(), progress.counted.load());
        if (percent != progress.lastPercent && progress.reportIndexing) {
            progress.lastPercent = percent;
            progress.reportIndexing(percent);
        }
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
        FFMS_SetProgressCallback(indexer, &FfmsMovieSource::OnIndexProgress, &progress);
        // Indexing hands the indexer back to FFMS2, whatever the outcome.
        return std::unique_ptr<FFMS_Index, IndexDeleter>(
            FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info));
    }

    static std::unique_ptr<FfmsMovieSource> OpenVideo(const QString& path, FFMS_Index* index,
                                                      std::optional<int> threads = std::nullopt)
    {
        ErrorInfo error;
        const int track = FFMS_GetFirstIndexedTrackOfType(index, FFMS_TYPE_VIDEO, &error.info);
        if (track < 0)
            return nullptr;
        FFMS_VideoSource* video =
            FFMS_CreateVideoSource(QFile::encodeName(path).constData(), track, index,
                                   threads ? *threads : DecodingThreads(path), FFMS_SEEK_NORMAL, &error.info);
        if (!video)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source(new FfmsMovieSource(video, path));
        return source->ReadProperties() ? std::move(source) : nullptr;
    }

    // A copy made now: taken only when FFMS2 counts as many frames in it as the census and its seeks find
    // the probe frames as the movie decodes them in order (the copy holds the same coded pictures).
    static std::unique_ptr<FfmsMovieSource> OpenNewCopy(const QString& path, const TFileKey& key,
                                                        const QString& copy, FFMS_Index* index,
                                                        std::shared_ptr<const TFrameCensus> census,
                                                        const std::atomic<bool>& cancel)
    {
        std::unique_ptr<FfmsMovieSource> source = OpenVideo(copy, index);
        if (!source || !source->Adopt(std::move(census)) ||
            !source->SeeksMatch(source->ProbeFrames(), cancel))
            return nullptr;
        source->ReadsMovie(path, key);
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

    // What an earlier opening of the movie as it is now kept: its census, and the copy or the index in place
    // that FFMS2 read it by, if any. Anything that no longer opens is removed.
    static std::unique_ptr<FfmsMovieSource> OpenKept(const QString& path, const TFileKey& key,
                                                     const QString& copy)
    {
        // A copy without its index was never finished, or lost it: the movie is opened anew.
        if (copy.isEmpty() || (QFileInfo::exists(copy) && !QFileInfo::exists(TSeekCopies::IndexName(copy))))
            return nullptr;
        const QString censusFile = TSeekCopies::CensusName(copy);
        // A census takes eight bytes a frame and a few dozen a keyframe.
        constexpr qint64 kCensusLimit = qint64(1) << 30;
        const std::optional<QByteArray> bytes = ReadCacheFile(censusFile, kCensusLimit);
        std::optional<TFrameCensus> parsed = bytes ? TFrameCensus::Parse(*bytes) : std::nullopt;
        if (!parsed)
            return nullptr;
        const auto census = std::make_shared<const TFrameCensus>(std::move(*parsed));
        for (const auto& [file, index] : {std::pair{copy, TSeekCopies::IndexName(copy)},
                                          std::pair{path, TSeekCopies::ExactIndexName(copy)}}) {
            if (!QFileInfo::exists(index))
                continue;
            if (auto source = OpenWithIndex(path, file, index, census, &key)) {
                TSeekCopies::MarkUsed(index);
                TSeekCopies::MarkUsed(censusFile);
                return file == copy ? ReadingCopy(std::move(source)) : std::move(source);
            }
            if (file == copy)
                TSeekCopies::Remove(copy);
            else
                QFile::remove(index);
        }
        std::unique_ptr<FfmsMovieSource> source = Finish(ReadByCensus(path, census), &key);
        if (source)
            TSeekCopies::MarkUsed(censusFile);
        return source;
    }

    static std::unique_ptr<FfmsMovieSource> OpenWithIndex(const QString& path, const QString& file,
                                                          const QString& indexFile,
                                                          std::shared_ptr<const TFrameCensus> census,
                                                          const TFileKey* key)
    {
        // Creating the video source checks that the index belongs to the file (its size and the hash of its
        // ends); checking it before as well read and hashed them twice.
        std::unique_ptr<FFMS_Index, IndexDeleter> index = ReadIndex(indexFile);
        if (!index)
            return nullptr;
        std::unique_ptr<FfmsMovieSource> source = OpenVideo(file, index.get(), 1);
        if (!source || !source->Adopt(std::move(census)))
            return nullptr;
        source->ReadsMovie(path, *key);
        source = Finish(std::move(source), file == path ? key : nullptr);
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

    // Proves that frames convert to RGB, with the frame the decoder holds (frame 0 when it holds none).
    static std::unique_ptr<FfmsMovieSource> Finish(std::unique_ptr<FfmsMovieSource> source,
                                                   const TFileKey* key = nullptr)
    {
        if (!source || !source->TakeContentKey(key))
            return nullptr;
        return source->Decode(std::max(source->last_, 0)).isNull() ? nullptr : std::move(source);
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

    // Frame n in the decoder's own format, valid until the next frame is asked for: the picture that
    // decoding the movie in order gives as its n-th, or none. FFMS2 (and the MPEG reader of a copy) find
    // most frames faster than the exact reader; each frame they find is checked against the census, and
    // once one of them misses, the exact reader finds every frame from then on. A file changed since it was
    // opened delivers no frames.
    std::optional<DecodedPicture> PictureAt(int n)
    {
        if (n < 0 || n >= frames_ || FileChanged())
            return std::nullopt;
        if (std::optional<DecodedPicture> picture = FastPictureAt(n)) {
            if (FingerprintOf(*picture) == census_->Fingerprint(n))
                return picture;
            ffmsTrusted_ = false;
            mpeg_.reset();
            mpegReads_ = false;
        }
        if (MovieChanged())
            return std::nullopt;
        if (!exact_) {
            exact_ = std::make_unique<TExactFrameReader>(movie_, *census_, FrameThreads());
            exact_->OnPictureDecoded([this] { Stepped(); });
        }
        last_ = n;
        return exact_->Read(n);
    }

    std::optional<DecodedPicture> FastPictureAt(int n)
    {
        if (!ffmsTrusted_)
            return std::nullopt;
        if (mpeg_) {
            if (std::optional<DecodedPicture> picture = mpeg_->Read(n)) {
                last_ = n;
                mpegReads_ = true;
                return picture;
            }
            mpeg_.reset();
            mpegReads_ = false;
        }
        const FFMS_Frame* frame = Get(n);
        return frame ? std::optional(Picture(*frame)) : std::nullopt;
    }

    // Frame n in the decoder's own format. A frame far past where decoding starts (the keyframe before
    // it, or the frame decoded last) is reached through frames on the way, a step at a time.
    const FFMS_Frame* Get(int n)
    {
        if (n < 0 || n >= frames_)
            return nullptr;
        if (threaded_.valid())
            TakeThreadedDecoder(n);
        ErrorInfo error;
        for (int on = DecodingStart(n) + kFramesInAStep; on < n; on += kFramesInAStep) {
            last_ = on;
            if (!FFMS_GetFrame(video_, on, &error.info))
                break;
            Stepped();
        }
        last_ = n;
        const FFMS_Frame* frame = FFMS_GetFrame(video_, n, &error.info);
        Stepped();
        return frame;
    }

    int DecodingStart(int n) const
    {
        FFMS_Track* track = FFMS_GetTrackFromVideo(video_);
        int key = n;
        for (const FFMS_FrameInfo* info;
             key > 0 && (info = FFMS_GetFrameInfo(track, key)) && !info->KeyFrame;)
            --key;
        return last_ >= key && last_ < n ? last_ : key;
    }

    // Once ready, where the place reached is not lost: a fresh decoder starts from the keyframe before the
    // frame, so it takes over at a step back (where the decoder in use starts over too) or where that
    // keyframe is no earlier than the frame held.
    void TakeThreadedDecoder(int n)
    {
        if (n == last_ || threaded_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        const bool goesBack = n < last_ || (last_ >= 0 && !KeyFrameIn(last_, n));
        if (goesBack && n > last_)
            return;
        if (FFMS_VideoSource* threaded = threaded_.get()) {
            FFMS_DestroyVideoSource(video_);
            video_ = threaded;
            if (goesBack)
                ++restarts_;
        }
    }

    // Whether one of the frames first..last is a keyframe.
    bool KeyFrameIn(int first, int last) const
    {
        FFMS_Track* track = FFMS_GetTrackFromVideo(video_);
        for (int n = last; n >= first; --n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            if (!info || info->KeyFrame)
                return true;
        }
        return false;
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

    // Whether FFMS2 is worth asking for frames: its seeks find every probe frame, the last first, so that
    // each is a seek, as the census saw it. It only decides which way frames are read first: every frame
    // read is checked. Cancelled counts as a miss.
    bool SeeksMatch(const std::vector<int>& probes, const std::atomic<bool>& cancel)
    {
        if (!TimesDistinct())
            return false;
        for (auto frame = probes.rbegin(); frame != probes.rend() && !cancel; ++frame) {
            const FFMS_Frame* found = Get(*frame);
            if (!found || FingerprintOf(Picture(*found)) != census_->Fingerprint(*frame))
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

    // The census splits the movie into parts decoded side by side, one decoder a core: the cores this
    // process may run on (av_cpu_count follows an affinity mask, which hardware_concurrency does not).
    static int CensusDecoders() { return std::max(av_cpu_count(), 1); }

    // Frame threads speed up reading in order; three take most of that.
    static int FrameThreads() { return std::clamp(av_cpu_count(), 1, 3); }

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
        if (total > 0) {
            progress->indexed = static_cast<int>(std::clamp<int64_t>(current * 100 / total, 0, 100));
            ReportIndexing(*progress);
        }
        return progress->cancel ? 1 : 0;
    }

    FFMS_VideoSource* video_ = nullptr;
    std::future<FFMS_VideoSource*> threaded_;
    // FFMS2's frames are the movie's so far.
    std::atomic<bool> ffmsTrusted_{false};
    std::atomic<bool> mpegReads_{false}; // mpeg_ has delivered frames
    std::shared_ptr<const TFrameCensus> census_;
    std::unique_ptr<TExactFrameReader> exact_;
    // The movie, and the file FFMS2 reads: the movie or its copy.
    QString movie_;
    QString file_;
    std::optional<TFileKey> opened_;
    // The movie's key when FFMS2 reads its copy.
    std::optional<TFileKey> movieKey_;
    std::chrono::steady_clock::time_point contentChecked_ = std::chrono::steady_clock::now();
    TFileLock reading_;
    std::unique_ptr<TMpegFrameReader> mpeg_;
    int last_ = -1;
    // Decoders that took over from the one in use and started before the frame it held.
    std::atomic<int> restarts_{0};
    int frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    double fps_ = 25.0;
    TFrameConverter converter_;
};

} // namespace

void TMovieSource::SetDecodeStepHook(std::function<void()> hook)
{
    DecodeStepHook() = std::move(hook);
}

void TMovieSource::Stepped()
{
    ++decodeSteps_;
    if (const std::function<void()>& hook = DecodeStepHook())
        hook();
}

std::unique_ptr<TMovieSource> TMovieSource::Open(const QString& fileName, Progress& progress,
                                                 const TSeekCopies& copies)
{
    return FfmsMovieSource::Open(fileName, progress, copies);
}

} // namespace kinemo::media
