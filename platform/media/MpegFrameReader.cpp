#include "platform/media/MpegFrameReader.h"

#include <algorithm>

namespace kinemo::media {

namespace {

// A seek lands on the last keyframe decoded before the time sought; where keyframes lie closer together
// than a picture's delay, that keyframe may be shown after the frame. Earlier keyframes are tried this
// many times.
constexpr int kSeekAttempts = 4;

} // namespace

TMpegFrameReader::TMpegFrameReader(const QString& movie, std::vector<Frame> frames)
    : movie_(movie), frames_(std::move(frames)), keyFrameOf_(frames_.size())
{
    for (size_t n = 0, key = 0; n < frames_.size(); ++n) {
        if (frames_[n].key)
            key = n;
        keyFrameOf_[n] = int(key);
    }
}

std::optional<DecodedPicture> TMpegFrameReader::Read(int n)
{
    if (n < 0 || n >= int(frames_.size()) || !Opened())
        return std::nullopt;
    av_frame_unref(frame_.get());
    if (NeedsSeek(n) && !SeekBefore(n))
        return std::nullopt;
    if (!DecodeUpTo(frames_[n].time)) {
        positioned_ = false;
        return std::nullopt;
    }
    return PictureOf(*frame_);
}

bool TMpegFrameReader::Opened()
{
    if (tried_)
        return decoder_ != nullptr;
    tried_ = true;
    const bool rising =
        std::adjacent_find(frames_.begin(), frames_.end(),
                           [](const Frame& a, const Frame& b) { return b.time <= a.time; }) == frames_.end();
    if (!rising || frames_.empty() || !packet_ || !frame_)
        return false;
    input_ = OpenInput(movie_);
    video_ = input_ ? FirstVideoStream(input_.get()) : nullptr;
    const AVCodecID codec = video_ ? video_->codecpar->codec_id : AV_CODEC_ID_NONE;
    if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO)
        decoder_ = OpenDecoder(video_, 1);
    return decoder_ != nullptr;
}

bool TMpegFrameReader::NeedsSeek(int n) const
{
    const int64_t target = frames_[n].time;
    if (!positioned_ || drained_ || target <= receivedUpTo_)
        return true;
    // A keyframe on the way that is not decoded yet: starting there skips every picture before it.
    return frames_[size_t(keyFrameOf_[size_t(n)])].time > sentUpTo_;
}

bool TMpegFrameReader::SeekBefore(int n)
{
    const int64_t target = frames_[n].time;
    int64_t seekTo = frames_[size_t(keyFrameOf_[size_t(n)])].time;
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
        positioned_ = packetWaiting_ = drained_ = false;
        sentUpTo_ = receivedUpTo_ = INT64_MIN;
        avcodec_flush_buffers(decoder_.get());
        if (av_seek_frame(input_.get(), video_->index, seekTo, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Decoding starts at the first keyframe there.
        do {
            if (!NextPacket())
                return false;
        } while (!(packet_->flags & AV_PKT_FLAG_KEY) || packet_->pts == AV_NOPTS_VALUE);
        if (packet_->pts <= target) {
            startTime_ = packet_->pts;
            positioned_ = packetWaiting_ = true;
            return true;
        }
        seekTo = (packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts) - 1;
    }
    return false;
}

bool TMpegFrameReader::NextPacket()
{
    return ReadVideoPacket(input_.get(), video_, packet_.get());
}

bool TMpegFrameReader::DecodeUpTo(int64_t target)
{
    for (;;) {
        // The decoder shows its pictures in display order, each with its own packet's time.
        for (int received;
             (received = avcodec_receive_frame(decoder_.get(), frame_.get())) != AVERROR(EAGAIN);) {
            if (received < 0 || frame_->pts == AV_NOPTS_VALUE)
                return false;
            const int64_t time = frame_->pts;
            receivedUpTo_ = std::max(receivedUpTo_, time);
            if (time == target && time >= startTime_)
                return true;
            av_frame_unref(frame_.get());
            if (time > target)
                return false;
        }
        if (drained_)
            return false;
        if (!packetWaiting_ && !NextPacket()) {
            // The last pictures leave the decoder once it knows the stream ended.
            drained_ = true;
            if (avcodec_send_packet(decoder_.get(), nullptr) < 0)
                return false;
            continue;
        }
        packetWaiting_ = false;
        const int64_t time = packet_->pts;
        // Pictures shown before the frame are decoded only where others refer to them: B pictures are
        // skipped. Their headers are still read, for what they set for the pictures after them.
        decoder_->skip_frame = time != AV_NOPTS_VALUE && time < target ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (time != AV_NOPTS_VALUE)
            sentUpTo_ = std::max(sentUpTo_, time);
        // A packet the decoder refuses (damaged data) yields no picture.
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        if (sent < 0 && sent != AVERROR_INVALIDDATA)
            return false;
    }
}

} // namespace kinemo::media
