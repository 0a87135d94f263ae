#include "platform/media/IEDirectShow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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

using Clock = std::chrono::steady_clock;

// How long a caller waits for the playback thread to settle after a seek, pause or stop.
constexpr std::chrono::seconds kSettleBound{10};
// Decoded frames kept beyond the frame count asked for never take more than this.
constexpr qsizetype kFrameCacheBytes = 96 * 1024 * 1024;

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

// An opened video track. Used by one thread at a time: FFMS2 decodes one frame at a time per source.
class MovieSource
{
public:
    struct Progress
    {
        std::atomic<bool> cancel{false};
        std::function<void(int)> report; // called on the indexing thread
        int lastPercent = -1;
    };

    static std::unique_ptr<MovieSource> Open(const QString& fileName, Progress& progress)
    {
        // Only regular files: a folder is no movie, and a pipe or device could block or never end.
        const QFileInfo info(fileName);
        if (fileName.isEmpty() || !info.isFile() || !info.isReadable())
            return nullptr;
        InitFfms();
        const QByteArray path = QFile::encodeName(info.absoluteFilePath());

        ErrorInfo error;
        // Generated presentation times give FFMS2 something to check a seek against in files that store
        // none for some frames (AVI with B-frames).
        const FFMS_KeyValuePair options[] = {{"fflags", "+genpts"}};
        FFMS_Indexer* indexer = FFMS_CreateIndexer2(path.constData(), options, 1, &error.info);
        if (!indexer)
            return nullptr;
        FFMS_SetProgressCallback(indexer, &MovieSource::OnIndexProgress, &progress);
        // Indexing hands the indexer back to FFMS2, whatever the outcome.
        std::unique_ptr<FFMS_Index, IndexDeleter> index(
            FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info));
        if (!index || progress.cancel)
            return nullptr;
        const int track = FFMS_GetFirstIndexedTrackOfType(index.get(), FFMS_TYPE_VIDEO, &error.info);
        if (track < 0)
            return nullptr;

        auto open = [&](int seekMode) -> std::unique_ptr<MovieSource> {
            ErrorInfo openError;
            FFMS_VideoSource* video =
                FFMS_CreateVideoSource(path.constData(), track, index.get(), 1, seekMode, &openError.info);
            if (!video)
                return nullptr;
            std::unique_ptr<MovieSource> source(new MovieSource(video, seekMode == FFMS_SEEK_LINEAR));
            source->file_ = info.absoluteFilePath();
            source->fileSize_ = info.size();
            // Linear reading would decode the whole movie to reach its end; the seeking source has proved
            // by then that the last frame decodes.
            if (!source->Prepare(seekMode != FFMS_SEEK_LINEAR))
                return nullptr;
            return source;
        };
        std::unique_ptr<MovieSource> seeking = open(FFMS_SEEK_NORMAL);
        std::unique_ptr<MovieSource> linear = open(FFMS_SEEK_LINEAR);
        if (!seeking || !linear || progress.cancel)
            return nullptr;
        // FFMS2 finds its place after a seek by the timestamps it reads there; in MPEG program streams
        // (and other files with sparse timestamps) it can land a frame or two off. Decoding from the start
        // is always exact, so a movie whose seeks disagree with it on a few probe frames is read linearly.
        if (SeeksAgree(*seeking, *linear))
            return seeking;
        return linear;
    }

    ~MovieSource() { FFMS_DestroyVideoSource(video_); }
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;

    int Frames() const { return frames_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Fps() const { return fps_; }
    // Reading frame n starts over from the first frame.
    bool MustRewind(int n) const { return linear_ && n < last_; }

    // Frame n as 24-bit RGB; a null image when it cannot be decoded.
    QImage Decode(int n)
    {
        if (n < 0 || n >= frames_)
            return {};
        ErrorInfo error;
        const FFMS_Frame* frame = FFMS_GetFrame(video_, n, &error.info);
        last_ = n;
        if (!frame || !FileUnchanged() || frame->ConvertedPixelFormat != rgb24_ || frame->ScaledWidth <= 0 ||
            frame->ScaledHeight <= 0)
            return {};
        QImage image(frame->ScaledWidth, frame->ScaledHeight, QImage::Format_RGB888);
        if (image.isNull())
            return {};
        const qsizetype rowBytes = qsizetype(frame->ScaledWidth) * 3;
        for (int y = 0; y < frame->ScaledHeight; ++y)
            std::memcpy(image.scanLine(y), frame->Data[0] + qsizetype(y) * frame->Linesize[0], rowBytes);
        return image;
    }

private:
    MovieSource(FFMS_VideoSource* video, bool linear) : video_(video), linear_(linear) {}

    // The decoder repeats the last frame it reached when the file ends early: a file that has shrunk or
    // gone since it was opened (a removed USB stick) delivers no frame at all rather than a wrong one.
    bool FileUnchanged() const
    {
        const QFileInfo now(file_);
        return now.exists() && now.size() == fileSize_;
    }

    // Fixes the output format and proves that the first and the last frame decode: a movie whose index
    // promises frames it cannot deliver is treated as no movie.
    bool Prepare(bool checkLastFrame)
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

        ErrorInfo error;
        const FFMS_Frame* first = FFMS_GetFrame(video_, 0, &error.info);
        if (!first || first->EncodedWidth <= 0 || first->EncodedHeight <= 0)
            return false;
        width_ = first->EncodedWidth;
        height_ = first->EncodedHeight;
        rgb24_ = FFMS_GetPixFmt("rgb24");
        const int formats[] = {rgb24_, -1};
        if (FFMS_SetOutputFormatV2(video_, formats, width_, height_, FFMS_RESIZER_BICUBIC, &error.info) != 0)
            return false;
        return (!checkLastFrame || !Decode(frames_ - 1).isNull()) && !Decode(0).isNull();
    }

    // Probe frames around the first keyframes after frame 0 (where open GOPs trip a seek) and in between,
    // fetched by backward seeks from the seeking source and in order from the linear one.
    static bool SeeksAgree(MovieSource& seeking, MovieSource& linear)
    {
        const int region = std::min(seeking.frames_, 400) - 1;
        std::vector<int> probes;
        FFMS_Track* track = FFMS_GetTrackFromVideo(seeking.video_);
        for (int n = 1; n <= region && probes.size() < 8; ++n) {
            const FFMS_FrameInfo* info = FFMS_GetFrameInfo(track, n);
            if (info && info->KeyFrame) {
                for (int probe : {n - 1, n, n + 1, n + 2})
                    probes.push_back(std::clamp(probe, 0, region));
            }
        }
        const int last = probes.empty() ? std::min(region, 120) : std::max(probes.back(), 24);
        for (int probe : {last / 3, last / 2, std::min(last, region)})
            probes.push_back(probe);
        std::sort(probes.begin(), probes.end());
        probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
        std::vector<QImage> expected;
        for (int n : probes)
            expected.push_back(linear.Decode(n));
        // Backwards, so that every probe needs a seek; the decoder starts from the last frame after Prepare.
        for (size_t i = probes.size(); i-- > 0;) {
            if (seeking.Decode(probes[i]) != expected[i])
                return false;
        }
        return true;
    }

    static int FFMS_CC OnIndexProgress(int64_t current, int64_t total, void* data)
    {
        auto* progress = static_cast<Progress*>(data);
        if (total > 0 && progress->report) {
            const int percent = static_cast<int>(std::clamp<int64_t>(current * 100 / total, 0, 100));
            if (percent != progress->lastPercent) {
                progress->lastPercent = percent;
                progress->report(percent);
            }
        }
        return progress->cancel ? 1 : 0;
    }

    FFMS_VideoSource* video_ = nullptr;
    bool linear_ = false;
    QString file_;
    qint64 fileSize_ = 0;
    int last_ = -1;
    int frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    double fps_ = 25.0;
    int rgb24_ = -1;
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
    uint64_t seeksRequested = 0;
    uint64_t seeksCompleted = 0;
    bool lastSeekDecoded = false;
    bool delivering = false;
    bool quit = false;
    bool atEnd = false;
    int position = 0;
    QImage current;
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

    // Called with the mutex held.
    void Publish(int n, const QImage& image, uint64_t gen)
    {
        position = n;
        if (image.isNull())
            return;
        current = image;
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
                lastSeekDecoded = !image.isNull();
                atEnd = false;
                anchorTime = Clock::now();
                anchorFrame = n;
                seeksCompleted = std::max(seeksCompleted, serial);
                settled.notify_all();
                continue;
            }
            if (state == gsRunning && !atEnd) {
                const int next = position + 1;
                if (next >= frames) {
                    atEnd = true;
                    PostEvent(ecComplete, gen);
                    continue;
                }
                const auto due = anchorTime + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>((next - anchorFrame) / fps));
                if (wake.wait_until(lock, due, [&] { return quit || seekRequest || state != gsRunning; }))
                    continue;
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
        progress->report = [this, serial,
                            weak = std::weak_ptr<MovieSource::Progress>(progress)](int percent) {
            QMetaObject::invokeMethod(
                this,
                [this, serial, weak, percent] {
                    if (serial == d->connectSerial && weak.lock() == d->indexing)
                        emit IndexProgress(percent);
                },
                Qt::QueuedConnection);
        };
    }

    std::unique_ptr<MovieSource> opened;
    const QString fileName = d->fileInput;
    std::thread indexer([&opened, &loop, progress, fileName, pump] {
        opened = MovieSource::Open(fileName, *progress);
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
    d->seeksRequested = d->seeksCompleted = 0;
    d->delivering = false;
    d->atEnd = false;
    d->position = 0;
    d->current = QImage();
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
    const bool completed =
        d->settled.wait_for(lock, kSettleBound, [&] { return d->seeksCompleted >= serial; });
    return completed && d->lastSeekDecoded;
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
