#pragma once

// The movie player behind the movie view: opens a movie through FFMS2, seeks to exact frames, plays at the
// movie's frame rate on a thread of its own and hands every delivered frame to the user-interface thread as
// a queued notification. The class keeps the player's historical name so the workbench reads the same on
// every platform; nothing here is DirectShow.

#include "platform/media/Picture.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kinemo::media {
class TFrameReadAhead;
}

enum TIEDirectShowState
{
    gsStopped,
    gsPaused,
    gsRunning
};

// tfFrame: positions are frame numbers from 0. tfMediaTime: positions are in units of 100 ns.
enum TIETimeFormat
{
    tfMediaTime,
    tfFrame
};

class TIEDirectShow : public QObject
{
    Q_OBJECT
public:
    // The graph event code posted when playback runs past the last frame.
    static constexpr int ecComplete = 1;

    explicit TIEDirectShow(QObject* parent = nullptr);
    ~TIEDirectShow() override;

    // What the next Connect opens and how.
    void SetFileInput(const QString& fileName);
    QString FileInput() const;
    void SetEnableSampleGrabber(bool enable);
    bool EnableSampleGrabber() const;
    // Playback is always silent; the flag is kept for callers that set it.
    void SetRenderAudio(bool render);
    bool RenderAudio() const;
    void SetTimeFormat(TIETimeFormat format);
    TIETimeFormat TimeFormat() const;

    enum class OpenOutcome
    {
        Opened,
        Failed,   // no movie, or a read of it failed (OpenFailure says how)
        Cancelled // by CancelOpening, a Disconnect, or another Connect meanwhile
    };
    // Indexes and opens the file input. Opening runs on a worker thread while this thread's event loop
    // runs on (windows take input, timers fire), so a caller on the user-interface thread must keep what
    // needs the movie from acting meanwhile; IndexProgress and CopyProgress report it. The movie open
    // before stays connected until the new one has opened, and stays when it does not.
    OpenOutcome Connect();
    // Ends a Connect that is running (within a fraction of a second); it then reports Cancelled.
    void CancelOpening();
    // Why the last Connect failed when a read of the movie failed (the system's words); empty when the
    // file is simply no movie, or the opening did not fail.
    QString OpenFailure() const;
    // Stops playback and releases the movie; cancels a running Connect.
    void Disconnect();
    bool Connected() const;

    // Transitions finish before the calls return, so the wait bound is never used up.
    TIEDirectShowState State(int waitMs = 100) const;
    void Run();
    void Pause();
    void Stop();
    void StopWhenReady();

    // Absolute seek in the time format in force. Returns once the frame has been decoded, however long
    // that takes while decoding goes on towards it; its NewFrame notification follows through the event
    // loop. Positions outside the movie are clamped. False without a movie, when the frame could not be
    // decoded, when decoding made no progress for 10 s and when the wait handler ended the wait: then
    // there is no current frame (GetSample fails) until a frame is delivered, never the one shown before.
    bool Seek(int64_t position);
    // In the time format in force; 0 without a movie.
    int64_t Duration() const;
    int64_t Position() const;

    // The last delivered frame as 24-bit RGB (QImage::Format_RGB888); false and an untouched target
    // without one.
    bool GetSample(QImage& target) const;
    // Seeks to `frame` (clamped into the movie, whatever the time format) like Seek and hands over that
    // very frame as the decoder left it, its image made only when GetSample asks for it; false and an
    // untouched target when it could not be decoded, never another frame. Frames asked for in ascending
    // order are decoded onwards from the last one, seeking only past a keyframe. `next`, when given, is the
    // frame the caller asks for next: it is decoded meanwhile and waits in the frame cache (which must hold
    // at least one frame for that).
    bool GrabPicture(int frame, kinemo::media::TPicture& target, int next = -1);
    // Called about every tenth of a second while a seek (Seek or GrabPicture) made on this object's thread
    // waits for its frame, with the frame and the time waited so far; it may run the event loop (a seek made
    // meanwhile is served, then the waiting one again). False ends the wait as a frame not decoded.
    void SetSeekWaitHandler(std::function<bool(int frame, std::chrono::milliseconds waited)> handler);
    // Starts reading `frames`, in that order, on decoders of the movie's own beside the player, as many as
    // the cores, each frame proved as exact as GrabPicture's (null without a movie, or where one decoder
    // reads them as well); pictures read ahead and not yet taken hold at most `aheadBytes`.
    std::unique_ptr<kinemo::media::TFrameReadAhead> ReadAhead(std::vector<int> frames,
                                                              qsizetype aheadBytes) const;
    // How many times decoding started over since connecting, other than where reading went on: for tests
    // and benchmarks.
    int Restarts() const;
    // One pending graph event code, 0 when none is pending.
    int GetEventCode();

    int VideoWidth() const;
    int VideoHeight() const;
    double FrameRate() const;

    // How many decoded frames the player keeps for seeks that come back to them (0 keeps none).
    void SetFrameCacheSize(int frames);
    int FrameCacheSize() const;

    // Where copies of movies that FFMS2 cannot seek in exactly, and the indexes of the others, are kept,
    // and how many bytes they may take together (the least recently used go first). The cache folder's
    // "exact-seek" by default; an empty folder keeps nothing: movies are indexed every time, and those that
    // need a copy are read from their start for every step back.
    void SetCopyFolder(const QString& folder, qint64 limitBytes);
    // The file frames are decoded from while connected: the movie, or its copy.
    QString DecodedFile() const;

signals:
    // Delivered on this object's thread, only while connected. Notifications of frames that follow each
    // other faster than the receiver takes them are merged; the receiver then sees the latest frame.
    void NewFrame();
    void GraphEvent();
    // The share of the movie read, and the frames found in it so far.
    void IndexProgress(int percent, int framesFound);
    // A movie that needs its copy (see SetCopyFolder) reports the copy's progress after the indexing.
    void CopyProgress(int percent);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
