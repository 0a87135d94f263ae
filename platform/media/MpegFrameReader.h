#pragma once

// Frames of an MPEG-1/2 movie found by their presentation times with FFmpeg, decoding only the pictures
// the frame asked for needs. No picture refers to a B picture, and they are two in three of a usual
// group of pictures: FFMS2 decodes every picture on the way to a frame, which makes reading every 25th
// frame of such a movie cost twice as much. Brings FFmpeg's headers, so only this folder's .cpp files
// include it.

#include "platform/media/FfmpegInput.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kinemo::media {

class TMpegFrameReader
{
public:
    // A frame of the movie as its index has it, in display order.
    struct Frame
    {
        int64_t time = 0; // its presentation time, in the stream's time base
        bool key = false;
    };

    // For the movie whose frames, in display order, the index lists with distinct rising times. Nothing is
    // read until the first frame is asked for; a movie that turns out to be no MPEG-1/2 delivers none.
    TMpegFrameReader(const QString& movie, std::vector<Frame> frames);
    TMpegFrameReader(const TMpegFrameReader&) = delete;
    TMpegFrameReader& operator=(const TMpegFrameReader&) = delete;

    // Frame n as the decoder left it, valid until the next call; none when this reader cannot find it
    // exactly (the movie cannot be read, or its times are not the index's).
    std::optional<DecodedPicture> Read(int n);

private:
    bool Opened();
    bool NeedsSeek(int n) const;
    bool SeekBefore(int n);
    bool NextPacket();
    bool DecodeUpTo(int64_t target);

    const QString movie_;
    const std::vector<Frame> frames_;
    std::vector<int> keyFrameOf_; // the last keyframe shown at or before each frame (else frame 0)
    bool tried_ = false;
    InputPointer input_;
    AVStream* video_ = nullptr;
    DecoderPointer decoder_;
    std::unique_ptr<AVPacket, PacketFreer> packet_{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> frame_{av_frame_alloc()};
    // Since the last seek: the keyframe decoding started at (pictures shown before it may lean on pictures
    // not decoded), the latest time sent to the decoder and received from it, and whether the packet read
    // by the seek still waits to be sent.
    bool positioned_ = false;
    int64_t startTime_ = 0;
    int64_t sentUpTo_ = INT64_MIN;
    int64_t receivedUpTo_ = INT64_MIN;
    bool packetWaiting_ = false;
    bool drained_ = false;
};

} // namespace kinemo::media
