#include "platform/media/IEDirectShow.h"

#include "platform/media/FrameConverter.h"
#include "platform/media/MovieSource.h"
#include "platform/media/SeekCopy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using kinemo::media::TFrameConverter;
using kinemo::media::TMovieSource;
using kinemo::media::TPicture;
using kinemo::media::TSeekCopies;
using Clock = std::chrono::steady_clock;

// How long a caller waits for the playback thread to settle after a pause or stop, and for a seek's
// decoding to make any progress.
constexpr std::chrono::seconds kSettleBound{10};
// How often a waiting seek looks at the decoding's progress, and tells its wait handler.
constexpr std::chrono::milliseconds kSeekPoll{100};
// Decoded frames kept beyond the frame count asked for never take more than this.
constexpr qsizetype kFrameCacheBytes = 96 * 1024 * 1024;
// The exact-seek copies of all movies together.
constexpr qint64 kDefaultCopyLimitBytes = qint64(4) * 1024 * 1024 * 1024;

QString DefaultCopyFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/exact-seek");
}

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
    std::unique_ptr<TMovieSource> source;
    std::thread worker;
    int frames = 0;
    int width = 0;
    int height = 0;
    double fps = 0;
    // Tells notifications of the current connection from those still queued from an earlier one.
    uint64_t generation = 0;

    // A running Connect, so that a nested Connect or Disconnect can cancel it.
    int connectSerial = 0;
    QString openFailure;
    std::function<bool(int frame, std::chrono::milliseconds waited)> waitHandler;
    std::shared_ptr<TMovieSource::Progress> indexing;

    mutable std::mutex mutex;
    std::condition_variable wake;    // to the playback thread
    std::condition_variable settled; // from the playback thread
    // Guarded by mutex.
    TIEDirectShowState state = gsStopped;
    std::optional<int> seekRequest;
    bool seekShows = true; // the frame sought is shown, so its image is made at once
    // A frame to decode into the cache while nothing else is asked for: the next one a caller will grab.
    std::optional<int> readAhead;
    uint64_t seeksRequested = 0;
    uint64_t seeksCompleted = 0;
    bool seekDecoded = false; // of the last completed seek
    bool delivering = false;
    bool quit = false;
    bool atEnd = false;
    int position = 0;
    // The last delivered frame, and its image once it is made: for a frame only grabbed, when somebody
    // first asks for it.
    TPicture currentPicture;
    mutable QImage current;
    int currentFrame = -1; // the frame `currentPicture` shows
    std::deque<int> events;
    Clock::time_point anchorTime;
    int anchorFrame = 0;

    // A NewFrame notification is queued and not yet taken.
    std::atomic<bool> framePosted{false};

    // Playback thread only: the most recently used frames first, kept as the decoder left them.
    std::list<std::pair<int, TPicture>> cache;
    TFrameConverter converter;
    // Makes the images of frames only grabbed, under the mutex.
    mutable TFrameConverter sampleConverter;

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

    TPicture Fetch(int n)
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
        TPicture picture = source->DecodePicture(n);
        Remember(n, picture, limit);
        return picture;
    }

    void Remember(int n, const TPicture& picture, size_t limit)
    {
        if (picture.IsNull() || limit == 0)
            return;
        cache.remove_if([n](const auto& entry) { return entry.first == n; });
        cache.emplace_front(n, picture);
        while (cache.size() > limit)
            cache.pop_back();
    }

    // Called with the mutex held. A frame that failed to decode leaves no current frame (rather than the
    // one before it) and is notified all the same, so that a waiting receiver finds out.
    void Publish(int n, const TPicture& picture, const QImage& image, uint64_t gen)
    {
        position = n;
        currentPicture = picture;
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
                const bool shows = seekShows;
                seekRequest.reset();
                delivering = true;
                lock.unlock();
                const TPicture picture = Fetch(n);
                const QImage image = shows ? converter.ToImage(picture, QImage::Format_RGB888) : QImage();
                lock.lock();
                delivering = false;
                Publish(n, picture, image, gen);
                atEnd = false;
                anchorTime = Clock::now();
                anchorFrame = n;
                seeksCompleted = std::max(seeksCompleted, serial);
                seekDecoded = !picture.IsNull();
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
                const TPicture picture = Fetch(next);
                const QImage image = converter.ToImage(picture, QImage::Format_RGB888);
                lock.lock();
                delivering = false;
                Publish(next, picture, image, gen);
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

    // Connected only. Waits as long as decoding goes on towards the frame; a decoder that makes no progress
    // for kSettleBound, or the wait handler, ends the wait.
    bool SeekTo(int frame, bool shows)
    {
        const TMovieSource* decoding = source.get();
        const Clock::time_point start = Clock::now();
        // The handler may run the event loop: only on the player's own thread.
        const bool handled = waitHandler && QThread::currentThread() == q->thread();
        std::unique_lock lock(mutex);
        for (;;) {
            seekRequest = frame;
            seekShows = shows;
            const uint64_t serial = ++seeksRequested;
            wake.notify_all();
            uint64_t steps = decoding->DecodeSteps();
            Clock::time_point progressed = Clock::now();
            while (!settled.wait_for(lock, kSeekPoll, [&] { return seeksCompleted >= serial; })) {
                const uint64_t now = decoding->DecodeSteps();
                if (now != steps) {
                    steps = now;
                    progressed = Clock::now();
                }
                bool waitOn = Clock::now() - progressed < kSettleBound;
                if (waitOn && handled) {
                    const auto waited =
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                    lock.unlock();
                    waitOn = waitHandler(frame, waited);
                    lock.lock();
                    // The handler let the movie go, or opened another.
                    if (source.get() != decoding)
                        return false;
                }
                if (!waitOn) {
                    // Never the frame before this seek as if it were the one sought.
                    currentPicture = TPicture();
                    current = QImage();
                    return false;
                }
            }
            if (seeksRequested == serial)
                return seekDecoded;
            // A seek made from the wait handler took this one's place: this frame is asked for again.
            if (currentFrame == frame)
                return !currentPicture.IsNull();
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

TIEDirectShow::OpenOutcome TIEDirectShow::Connect()
{
    d->CancelConnect();
    d->openFailure.clear();
    const int serial = ++d->connectSerial;
    auto progress = std::make_shared<TMovieSource::Progress>();
    d->indexing = progress;

    QCoreApplication* app = QCoreApplication::instance();
    const bool pump = app && QThread::currentThread() == app->thread();
    QEventLoop loop;
    if (pump) {
        // Reports still queued when Connect returns are dropped: they would only follow its result.
        auto reporter = [this, serial, weak = std::weak_ptr<TMovieSource::Progress>(progress)](bool copying) {
            return [this, serial, weak, copying](int percent) {
                QMetaObject::invokeMethod(
                    this,
                    [this, serial, weak, copying, percent] {
                        const std::shared_ptr<TMovieSource::Progress> current = weak.lock();
                        if (serial != d->connectSerial || !current || current != d->indexing)
                            return;
                        if (copying)
                            emit CopyProgress(percent);
                        else
                            emit IndexProgress(percent, current->framesFound);
                    },
                    Qt::QueuedConnection);
            };
        };
        progress->reportIndexing = reporter(false);
        progress->reportCopying = reporter(true);
    }

    std::unique_ptr<TMovieSource> opened;
    const QString fileName = d->fileInput;
    const TSeekCopies copies(d->copyFolder, d->copyLimit);
    std::thread indexer([&opened, &loop, progress, fileName, copies, pump] {
        opened = TMovieSource::Open(fileName, *progress, copies);
        if (pump)
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The window stays in the user's hands while a long movie is read: CancelOpening, a Disconnect or
    // another Connect from an event handler ends this opening.
    if (pump)
        loop.exec();
    indexer.join();
    if (d->indexing == progress)
        d->indexing.reset();
    // A Connect or Disconnect that ran while this one was indexing has the last word.
    if (serial != d->connectSerial || progress->cancel)
        return OpenOutcome::Cancelled;
    if (!opened) {
        std::lock_guard lock(progress->reporting);
        d->openFailure = progress->readFailure;
        return OpenOutcome::Failed;
    }

    Disconnect();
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
    return OpenOutcome::Opened;
}

void TIEDirectShow::CancelOpening()
{
    if (d->indexing)
        d->indexing->cancel = true;
}

void TIEDirectShow::SetSeekWaitHandler(
    std::function<bool(int frame, std::chrono::milliseconds waited)> handler)
{
    d->waitHandler = std::move(handler);
}

QString TIEDirectShow::OpenFailure() const
{
    return d->openFailure;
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
    d->currentPicture = TPicture();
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
    return d->SeekTo(static_cast<int>(std::clamp<int64_t>(d->ToFrame(position), 0, d->frames - 1)), true);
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
    if (d->current.isNull() && !d->currentPicture.IsNull())
        d->current = d->sampleConverter.ToImage(d->currentPicture, QImage::Format_RGB888);
    if (d->current.isNull())
        return false;
    target = d->current;
    return true;
}

bool TIEDirectShow::GrabPicture(int frame, TPicture& target, int next)
{
    if (!d->IsConnected())
        return false;
    const int n = std::clamp(frame, 0, d->frames - 1);
    d->SeekTo(n, false);
    std::lock_guard lock(d->mutex);
    if (next >= 0 && next < d->frames && next != n) {
        d->readAhead = next;
        d->wake.notify_all();
    }
    // A frame that failed to decode leaves no picture, or one of another frame.
    if (d->position != n || d->currentFrame != n || d->currentPicture.IsNull())
        return false;
    target = d->currentPicture;
    return true;
}

std::unique_ptr<kinemo::media::TFrameReadAhead> TIEDirectShow::ReadAhead(std::vector<int> frames,
                                                                         qsizetype aheadBytes) const
{
    return d->IsConnected() ? d->source->ReadAhead(std::move(frames), aheadBytes) : nullptr;
}

int TIEDirectShow::Restarts() const
{
    return d->IsConnected() ? d->source->Restarts() : 0;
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
