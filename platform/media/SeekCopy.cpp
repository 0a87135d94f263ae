#include "platform/media/SeekCopy.h"

#include "platform/media/FfmpegInput.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace kinemo::media {

namespace {

struct OutputCloser
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

bool CopyPackets(AVFormatContext* input, AVStream* video, const QByteArray& target,
                 const CopyProgress& progress)
{
    AVFormatContext* rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", target.constData()) < 0 || !rawOutput)
        return false;
    std::unique_ptr<AVFormatContext, OutputCloser> output(rawOutput);
    if (avformat_query_codec(output->oformat, video->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
        return false;
    AVStream* copy = avformat_new_stream(output.get(), nullptr);
    if (!copy || avcodec_parameters_copy(copy->codecpar, video->codecpar) < 0)
        return false;
    copy->codecpar->codec_tag = 0;
    copy->time_base = video->time_base;
    copy->avg_frame_rate = video->avg_frame_rate;
    copy->r_frame_rate = video->r_frame_rate;
    copy->sample_aspect_ratio = video->sample_aspect_ratio;
    if (avio_open(&output->pb, target.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output.get(), nullptr) < 0)
        return false;

    // The movie's start becomes time 0, as a stream copy by the ffmpeg tool does.
    const int64_t offset = input->start_time == AV_NOPTS_VALUE
                               ? 0
                               : av_rescale_q(input->start_time, AV_TIME_BASE_Q, video->time_base);
    const int64_t total = input->pb ? avio_size(input->pb) : -1;
    int lastPercent = -1;
    int64_t lastDts = AV_NOPTS_VALUE;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet)
        return false;
    while (av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index != video->index) {
            av_packet_unref(packet.get());
            continue;
        }
        // Demuxing with generated timestamps gives every frame a presentation time; the decoding time is
        // kept rising, as the muxer needs.
        if (packet->dts == AV_NOPTS_VALUE)
            packet->dts = lastDts == AV_NOPTS_VALUE ? packet->pts : lastDts + 1;
        if (packet->pts == AV_NOPTS_VALUE)
            packet->pts = packet->dts;
        if (packet->dts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->dts -= offset;
        packet->pts -= offset;
        if (lastDts != AV_NOPTS_VALUE && packet->dts <= lastDts)
            packet->dts = lastDts + 1;
        packet->pts = std::max(packet->pts, packet->dts);
        lastDts = packet->dts;
        av_packet_rescale_ts(packet.get(), video->time_base, copy->time_base);
        packet->stream_index = copy->index;
        packet->pos = -1;
        // Writing does not take the packet: its data is let go here, or every frame's would stay.
        const bool written = av_write_frame(output.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (!written)
            return false;
        if (total > 0 && progress) {
            const int percent =
                static_cast<int>(std::clamp<int64_t>(avio_tell(input->pb) * 100 / total, 0, 100));
            if (percent != lastPercent) {
                lastPercent = percent;
                if (!progress(percent))
                    return false;
            }
        }
    }
    if (lastDts == AV_NOPTS_VALUE)
        return false;
    return av_write_trailer(output.get()) == 0 && output->pb->error == 0;
}

} // namespace

bool CopyVideoToMp4(const QString& movie, const QString& target, const CopyProgress& progress)
{
    const InputPointer input = OpenInput(movie);
    AVStream* video = input ? FirstVideoStream(input.get()) : nullptr;
    const bool copied = video && CopyPackets(input.get(), video, QFile::encodeName(target), progress);
    if (!copied)
        QFile::remove(target);
    return copied;
}

TSeekCopies::TSeekCopies(const QString& folder, qint64 limitBytes) : folder_(folder), limitBytes_(limitBytes)
{
}

QString TSeekCopies::CopyName(const QString& movie) const
{
    const QFileInfo info(movie);
    if (folder_.isEmpty() || !info.isFile())
        return {};
    const QByteArray key = QFile::encodeName(info.absoluteFilePath()) + '\n' +
                           QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    return QDir(folder_).filePath(QString::fromLatin1(digest) + QStringLiteral(".mp4"));
}

bool TSeekCopies::SeeksLikelyMiss(const QString& movie)
{
    // The container is known once its header is read, long before the streams are probed.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(movie).constData(), nullptr, nullptr) < 0 || !raw)
        return false;
    const InputPointer input(raw);
    return qstrcmp(input->iformat->name, "mpeg") == 0;
}

QString TSeekCopies::IndexName(const QString& copy)
{
    return copy + QStringLiteral(".ffindex");
}

bool TSeekCopies::Make(const QString& movie, const QString& copy, const CopyProgress& progress) const
{
    if (copy.isEmpty() || !QDir().mkpath(folder_))
        return false;
    Remove(copy);
    // Unique per process and call: two programs copying the same movie never write the same file.
    static std::atomic<int> serial{0};
    const QString part =
        QStringLiteral("%1.part%2-%3").arg(copy).arg(QCoreApplication::applicationPid()).arg(++serial);
    if (!CopyVideoToMp4(movie, part, progress))
        return false;
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(copy).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

void TSeekCopies::Touch(const QString& copy)
{
    // The access time: a player that has the copy open takes a new modification time for a changed file.
    QFile file(copy);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileAccessTime);
}

void TSeekCopies::Remove(const QString& copy)
{
    QFile::remove(IndexName(copy));
    QFile::remove(copy);
}

void TSeekCopies::Trim(const QString& keep) const
{
    if (folder_.isEmpty())
        return;
    // Halves of copies left by a program that stopped while copying; a day old, no copy is still running.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo& part : QDir(folder_).entryInfoList({QStringLiteral("*.part*")}, QDir::Files)) {
        if (part.lastModified() < dayAgo)
            QFile::remove(part.filePath());
    }
    QFileInfoList copies = QDir(folder_).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files);
    std::sort(copies.begin(), copies.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastRead() < b.lastRead(); });
    qint64 total = 0;
    for (const QFileInfo& copy : copies)
        total += copy.size() + QFileInfo(IndexName(copy.filePath())).size();
    const QString kept = QFileInfo(keep).absoluteFilePath();
    for (const QFileInfo& copy : copies) {
        if (total <= limitBytes_)
            break;
        if (copy.absoluteFilePath() == kept)
            continue;
        total -= copy.size() + QFileInfo(IndexName(copy.filePath())).size();
        Remove(copy.filePath());
    }
}

} // namespace kinemo::media
