#include "platform/media/FrameCensus.h"

#include "platform/media/FfmpegInput.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <malloc.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/murmur3.h>
#include <libavutil/pixdesc.h>
}

namespace kinemo::media {

namespace {

struct MurmurFreer
{
    void operator()(AVMurMur3* context) const { av_free(context); }
};

constexpr quint32 kMagic = 0x4b4e4d43; // "KNMC"
constexpr quint32 kVersion = 3;
constexpr uint64_t kSeed = 0x6b696e656d6fULL;

// The calling thread's hash, started afresh; null when memory runs out.
AVMurMur3* FreshHash()
{
    static thread_local std::unique_ptr<AVMurMur3, MurmurFreer> hash(av_murmur3_alloc());
    if (hash)
        av_murmur3_init_seeded(hash.get(), kSeed);
    return hash.get();
}

uint64_t Digest(AVMurMur3& hash)
{
    uint8_t digest[16];
    av_murmur3_final(&hash, digest);
    uint64_t fingerprint = 0;
    for (int i = 0; i < 8; ++i)
        fingerprint = fingerprint << 8 | digest[i];
    // 0 stands for "none".
    return fingerprint ? fingerprint : 1;
}

constexpr qsizetype kHeaderBytes = 6 * 4 + 8, kFrameBytes = 8, kKeyBytes = 4 * 8 + 4;

} // namespace

uint64_t FingerprintOf(const DecodedPicture& picture)
{
    const auto format = AVPixelFormat(picture.pixelFormat);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || !picture.planes || !picture.planes[0] || picture.width <= 0 || picture.height <= 0)
        return 0;
    AVMurMur3* hash = FreshHash();
    if (!hash)
        return 0;
    const int planes = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < planes && plane < 4; ++plane) {
        if (!picture.planes[plane])
            continue;
        const bool palette = (descriptor->flags & AV_PIX_FMT_FLAG_PAL) && plane == 1;
        const int rowBytes = palette ? 256 * 4 : av_image_get_linesize(format, picture.width, plane);
        const int rows = palette ? 1
                         : (plane == 1 || plane == 2)
                             ? AV_CEIL_RSHIFT(picture.height, int(descriptor->log2_chroma_h))
                             : picture.height;
        for (int y = 0; y < rows && rowBytes > 0; ++y)
            av_murmur3_update(hash, picture.planes[plane] + qsizetype(y) * picture.strides[plane],
                              size_t(rowBytes));
    }
    return Digest(*hash);
}

uint64_t FingerprintOf(const uint8_t* bytes, size_t size)
{
    AVMurMur3* hash = FreshHash();
    if (!hash)
        return 0;
    av_murmur3_update(hash, bytes, size);
    return Digest(*hash);
}

std::optional<TFrameCensus> TFrameCensus::Take(const QString& movie, int threads,
                                               const std::function<bool(int percent)>& keepGoing)
{
    InputPointer input = OpenInput(movie);
    AVStream* video = input ? FirstVideoStream(input.get()) : nullptr;
    DecoderPointer decoder = video ? OpenDecoder(video, threads) : nullptr;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!decoder || !packet || !frame)
        return std::nullopt;
    TFrameCensus census;
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    census.fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const DecodedPicture picture = PictureOf(*frame);
            if (census.fingerprints_.empty()) {
                census.width_ = picture.width;
                census.height_ = picture.height;
            }
            census.fingerprints_.push_back(FingerprintOf(picture));
            av_frame_unref(frame.get());
        }
    };
    const int64_t size = input->pb ? avio_size(input->pb) : -1;
    bool going = true;
    // A parser that joins a picture from several packets may tell no position: the last one told comes
    // before it.
    int64_t lastPos = -1;
    while (going && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video->index) {
            lastPos = packet->pos >= 0 ? packet->pos : lastPos;
            if (packet->flags & AV_PKT_FLAG_KEY)
                census.keys_.push_back({FingerprintOf(packet->data, size_t(packet->size)),
                                        packet->dts == AV_NOPTS_VALUE ? INT64_MIN : packet->dts,
                                        packet->pts == AV_NOPTS_VALUE ? INT64_MIN : packet->pts,
                                        census.Frames(), lastPos});
            // A packet the decoder refuses (damaged data) yields no picture, as in any in-order decoding;
            // the pictures ready are taken all the same.
            avcodec_send_packet(decoder.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
        const int64_t read = size > 0 && input->pb ? avio_tell(input->pb) : 0;
        going = keepGoing(int(std::clamp<int64_t>(size > 0 ? read * 100 / size : 0, 0, 100)));
    }
    if (!going)
        return std::nullopt;
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    // The decoders' threads leave their heaps behind otherwise, for as long as the program runs.
    decoder.reset();
    malloc_trim(0);
    if (census.fingerprints_.empty() || census.width_ <= 0 || census.height_ <= 0)
        return std::nullopt;
    census.Catalogue();
    return census;
}

QByteArray TFrameCensus::Serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kMagic << kVersion << qint32(width_) << qint32(height_) << double(fps_)
        << quint32(fingerprints_.size()) << quint32(keys_.size());
    for (const uint64_t fingerprint : fingerprints_)
        out << quint64(fingerprint);
    for (const KeyPoint& key : keys_)
        out << quint64(key.bytes) << qint64(key.dts) << qint64(key.pts) << qint32(key.framesBefore)
            << qint64(key.pos);
    // A damaged census would make frames it misdescribes unreadable for good: it is checked whole.
    out << quint64(FingerprintOf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    return bytes;
}

std::optional<TFrameCensus> TFrameCensus::Parse(const QByteArray& bytes)
{
    QDataStream in(bytes);
    quint32 magic = 0, version = 0, frames = 0, keys = 0;
    qint32 width = 0, height = 0;
    double fps = 0;
    in >> magic >> version >> width >> height >> fps >> frames >> keys;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || width <= 0 ||
        height <= 0 || frames == 0 ||
        bytes.size() != kHeaderBytes + qsizetype(frames) * kFrameBytes + qsizetype(keys) * kKeyBytes + 8)
        return std::nullopt;
    const qsizetype body = bytes.size() - 8;
    quint64 check = 0;
    QDataStream(bytes.mid(body)) >> check;
    if (check != FingerprintOf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(body)))
        return std::nullopt;
    TFrameCensus census;
    census.fps_ = std::isfinite(fps) && fps > 0 ? fps : 0;
    census.width_ = width;
    census.height_ = height;
    census.fingerprints_.resize(frames);
    for (uint64_t& fingerprint : census.fingerprints_) {
        quint64 value = 0;
        in >> value;
        fingerprint = value;
    }
    census.keys_.resize(keys);
    int previous = 0;
    for (KeyPoint& key : census.keys_) {
        quint64 bytes = 0;
        qint64 dts = 0, pts = 0, pos = -1;
        qint32 before = 0;
        in >> bytes >> dts >> pts >> before >> pos;
        if (before < previous || before > qint32(frames))
            return std::nullopt;
        key = {bytes, dts, pts, previous = before, pos};
    }
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    census.Catalogue();
    return census;
}

void TFrameCensus::Catalogue()
{
    framesWith_.clear();
    for (int n = 0; n < Frames(); ++n)
        framesWith_[fingerprints_[size_t(n)]].push_back(n);
}

const std::vector<int>& TFrameCensus::FramesWith(uint64_t fingerprint) const
{
    static const std::vector<int> none;
    const auto found = framesWith_.find(fingerprint);
    return found == framesWith_.end() ? none : found->second;
}

} // namespace kinemo::media
