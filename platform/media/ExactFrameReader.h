#pragma once

// Frames of any movie FFmpeg reads, found by seeking and proved by the census (FrameCensus.h): after a seek
// to a keyframe, each picture the decoder gives is placed in the movie by its fingerprint, and a frame is
// handed out only when its picture is the one the census saw at its number. Where a seek cannot bring the
// frame back (a picture that leans on pictures before the keyframe, a seek that lands late, a damaged
// stream), earlier keyframes are tried, and last the movie's start, which is the census's own reading. So
// it never hands out a neighbouring frame, whatever the container, the structure of the groups of
// pictures or the timestamps. Brings FFmpeg's headers, so only this folder's .cpp files include it.

#include "platform/media/FfmpegInput.h"
#include "platform/media/FrameCensus.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kinemo::media {

// The census's last keyframe that no picture before frame n comes after: where decoding for frame n starts;
// -1 when there is none, and decoding starts at the movie's start.
int KeyframeBefore(const TFrameCensus& census, int n);

class TExactFrameReader
{
public:
    // Reads `movie`, whose census is `census` (which must outlive the reader), on `threads` decoding
    // threads. Nothing is read until the first frame is asked for. A read gives up once `stop` (when given)
    // is set.
    TExactFrameReader(const QString& movie, const TFrameCensus& census, int threads,
                      const std::atomic<bool>* stop = nullptr);
    TExactFrameReader(const TExactFrameReader&) = delete;
    TExactFrameReader& operator=(const TExactFrameReader&) = delete;

    // Frame n as the decoder left it, valid until the next call; none when it cannot be brought back as
    // the census saw it (the movie changed or cannot be read).
    std::optional<DecodedPicture> Read(int n);

    // Called for every picture decoded, on the reading thread.
    void OnPictureDecoded(std::function<void()> report) { onPicture_ = std::move(report); }

    // How many times decoding started over since the reader was made (a seek, or the movie's start), for
    // tests and benchmarks.
    int Restarts() const { return restarts_; }

private:
    static constexpr int kFromStart = -1;

    bool Opened();
    // Opens the movie anew, at its start; false when it cannot be read.
    bool OpenMovie();
    // The census's keyframe that the packet is, or -1; of keyframes with the same bytes, the last one at
    // or before `near`, else the first.
    int KeyOf(const AVPacket& packet, int near) const;
    bool Continues(int n, int key) const;
    // Positions the decoder at keyframe `key` (or the movie's start); false when the seek lands after it.
    bool StartAt(int key);
    // Decodes on until frame n is the picture held; false when it has passed, or cannot come.
    bool DecodeTo(int n);
    bool NextVideoPacket();
    // Places the picture just decoded in the movie.
    void Place(uint64_t fingerprint);
    bool Holds(int n) const;

    const QString movie_;
    const TFrameCensus& census_;
    const int threads_;
    const std::atomic<bool>* const stop_;
    bool tried_ = false;
    InputPointer input_;
    AVStream* video_ = nullptr;
    DecoderPointer decoder_;
    std::unique_ptr<AVPacket, PacketFreer> packet_{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> frame_{av_frame_alloc()}, held_{av_frame_alloc()};
    std::atomic<int> restarts_{0};
    std::function<void()> onPicture_;

    // Since decoding last started: where (a keyframe, or the start), no frame earlier than `floor_`, the
    // last keyframe sent (-1 unknown), pictures decoded, whether the packet read by the seek waits to be
    // sent, and whether the decoder was told the stream ended.
    bool started_ = false;
    bool fromStart_ = false;
    int floor_ = 0;
    int lastKeySent_ = -1;
    int decoded_ = 0;
    bool packetWaiting_ = false;
    bool drained_ = false;
    // The frames the held picture may be, ascending: those whose census fingerprint it has and that follow
    // on from the pictures before it. Empty while decoding has not yet found its place.
    std::vector<int> candidates_;
    uint64_t heldFingerprint_ = 0;
};

} // namespace kinemo::media
