#include "platform/media/ExactFrameReader.h"

#include <algorithm>

namespace kinemo::media {

namespace {

// Keyframes tried before the frame's own one, before starting from the movie's start.
constexpr int kEarlierKeys = 2;
// Frames a run of equal pictures may be placed at; the earliest are kept, which is enough to tell when
// decoding has passed a frame.
constexpr size_t kMaxCandidates = 256;
// Pictures a seek may give beyond the frames between its keyframe and the frame asked for, before it counts
// as failed: pictures shown before the keyframe that cannot be decoded after a seek, and decoder delay.
constexpr int kSlackPictures = 64;
// Bytes a seek by position lands before the keyframe: a parser that starts reading in the packet holding
// the keyframe's start joins the end of the picture before to it, so that its bytes are not known again.
// Past any one packet of a program stream.
constexpr int64_t kPositionSlack = 65536 + 4096;

int64_t TimeOf(const TFrameCensus::KeyPoint& key)
{
    return key.dts != INT64_MIN ? key.dts : key.pts;
}

} // namespace

int KeyframeBefore(const TFrameCensus& census, int n)
{
    const std::vector<TFrameCensus::KeyPoint>& keys = census.Keys();
    const auto after = std::upper_bound(keys.begin(), keys.end(), n,
                                        [](int frame, const auto& key) { return frame < key.framesBefore; });
    return int(after - keys.begin()) - 1;
}

TExactFrameReader::TExactFrameReader(const QString& movie, const TFrameCensus& census, int threads,
                                     const std::atomic<bool>* stop)
    : movie_(movie), census_(census), threads_(threads), stop_(stop)
{
}

std::optional<DecodedPicture> TExactFrameReader::Read(int n)
{
    if (n < 0 || n >= census_.Frames() || !Opened())
        return std::nullopt;
    if (Holds(n))
        return PictureOf(*held_);
    const int key = KeyframeBefore(census_, n);
    if (Continues(n, key) && DecodeTo(n))
        return PictureOf(*held_);
    for (int k = key, tried = 0; k >= 0 && tried <= kEarlierKeys; --k, ++tried) {
        if (StartAt(k) && DecodeTo(n))
            return PictureOf(*held_);
    }
    if (StartAt(kFromStart) && DecodeTo(n))
        return PictureOf(*held_);
    started_ = false;
    return std::nullopt;
}

bool TExactFrameReader::Opened()
{
    if (!tried_) {
        tried_ = true;
        decoder_ = OpenMovie() ? OpenDecoder(video_, threads_) : nullptr;
    }
    return decoder_ && packet_ && frame_ && held_;
}

bool TExactFrameReader::OpenMovie()
{
    input_ = OpenInput(movie_);
    video_ = input_ ? FirstVideoStream(input_.get()) : nullptr;
    return video_ != nullptr;
}

int TExactFrameReader::KeyOf(const AVPacket& packet, int near) const
{
    const TFrameCensus::Numbers keys = census_.KeysWithBytes(FingerprintOf(packet.data, size_t(packet.size)));
    if (keys.empty())
        return -1;
    const auto after = std::upper_bound(keys.begin(), keys.end(), near);
    return after == keys.begin() ? *keys.begin() : *(after - 1);
}

// Going on costs no more than starting over when decoding has not passed the frame and has reached the
// frame's keyframe or the one before it.
bool TExactFrameReader::Continues(int n, int key) const
{
    if (!started_ || drained_ || (!candidates_.empty() && candidates_.front() >= n))
        return false;
    if (fromStart_ && key == kFromStart)
        return true;
    return lastKeySent_ >= 0 && (lastKeySent_ == key || lastKeySent_ + 1 == key);
}

bool TExactFrameReader::StartAt(int key)
{
    ++restarts_;
    started_ = packetWaiting_ = drained_ = false;
    candidates_.clear();
    av_frame_unref(held_.get());
    decoded_ = 0;
    lastKeySent_ = -1;
    avcodec_flush_buffers(decoder_.get());
    fromStart_ = key == kFromStart;
    if (fromStart_) {
        // The census's own reading, which no seek can fall short of: the movie opened anew. A movie that no
        // longer opens leaves nothing to seek in: the reader reads nothing from then on.
        if (!OpenMovie()) {
            decoder_.reset();
            return false;
        }
        floor_ = 0;
        started_ = true;
        return true;
    }
    const TFrameCensus::KeyPoint& target = census_.Keys()[size_t(key)];
    // Where times may repeat or jump, a seek by time can land in another part of the movie: the keyframe's
    // position finds it wherever its times lie.
    const bool byPosition = target.pos >= 0 && (input_->iformat->flags & AVFMT_TS_DISCONT) &&
                            !(input_->iformat->flags & AVFMT_NO_BYTE_SEEK);
    const int64_t time = TimeOf(target);
    const bool sought =
        byPosition ? av_seek_frame(input_.get(), video_->index,
                                   std::max<int64_t>(target.pos - kPositionSlack, 0), AVSEEK_FLAG_BYTE) >= 0
                   : time != INT64_MIN &&
                         av_seek_frame(input_.get(), video_->index, time, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!sought)
        return false;
    // Decoding starts at the first keyframe there that the census knows (by position, the one sought),
    // unless that lies after the one sought.
    while (NextVideoPacket()) {
        if (!(packet_->flags & AV_PKT_FLAG_KEY))
            continue;
        const int found = KeyOf(*packet_, key);
        if (found > key)
            return false;
        if (byPosition && found >= 0 && found < key)
            continue;
        if (found < 0) {
            // A keyframe the census does not know, past the place sought: the one sought is not there.
            const int64_t at = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            if (byPosition ? packet_->pos > target.pos : at != AV_NOPTS_VALUE && at > time)
                return false;
            continue;
        }
        floor_ = census_.Keys()[size_t(found)].framesBefore;
        lastKeySent_ = found;
        started_ = packetWaiting_ = true;
        return true;
    }
    return false;
}

bool TExactFrameReader::NextVideoPacket()
{
    return ReadVideoPacket(input_.get(), video_, packet_.get());
}

bool TExactFrameReader::DecodeTo(int n)
{
    const int budget = fromStart_ ? n + 1 : n - floor_ + 1 + kSlackPictures;
    for (;;) {
        if (stop_ && *stop_)
            return false;
        while (avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
            av_frame_unref(held_.get());
            av_frame_move_ref(held_.get(), frame_.get());
            ++decoded_;
            if (onPicture_)
                onPicture_();
            Place(FingerprintOf(PictureOf(*held_)));
            if (Holds(n))
                return true;
            // Past the frame (decoding from the start knows its place exactly), or too far from it.
            if ((!candidates_.empty() && candidates_.front() > n) || decoded_ > budget)
                return false;
        }
        if (drained_)
            return false;
        const bool known = packetWaiting_;
        if (!packetWaiting_ && !NextVideoPacket()) {
            drained_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        packetWaiting_ = false;
        // A keyframe the census did not keep leaves the last one sent as it was.
        if (!known && (packet_->flags & AV_PKT_FLAG_KEY) &&
            KeyOf(*packet_, lastKeySent_ + 1) == lastKeySent_ + 1)
            ++lastKeySent_;
        // A packet the decoder refuses (damaged data) yields no picture, as in the census.
        avcodec_send_packet(decoder_.get(), packet_.get());
    }
}

void TExactFrameReader::Place(uint64_t fingerprint)
{
    heldFingerprint_ = fingerprint;
    if (fromStart_) {
        candidates_.assign(1, decoded_ - 1);
        return;
    }
    std::vector<int> next;
    for (const int frame : candidates_) {
        if (frame + 1 < census_.Frames() && census_.Fingerprint(frame + 1) == fingerprint)
            next.push_back(frame + 1);
    }
    if (next.empty()) {
        // Not yet placed, or the pictures before it were not the movie's (leading pictures of an open group
        // decoded without their references): placed afresh among the frames after the last place.
        const int from = candidates_.empty() ? floor_ : candidates_.front() + 1;
        const TFrameCensus::Numbers with = census_.FramesWith(fingerprint);
        for (auto frame = std::lower_bound(with.begin(), with.end(), from);
             frame != with.end() && next.size() < kMaxCandidates; ++frame)
            next.push_back(*frame);
    }
    candidates_ = std::move(next);
}

bool TExactFrameReader::Holds(int n) const
{
    return started_ && held_->data[0] && heldFingerprint_ == census_.Fingerprint(n) &&
           std::binary_search(candidates_.begin(), candidates_.end(), n);
}

} // namespace kinemo::media
