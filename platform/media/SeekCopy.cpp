#include "platform/media/SeekCopy.h"

#include "platform/media/CacheFiles.h"
#include "platform/media/FfmpegInput.h"
#include "platform/media/FileKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace kinemo::media {

namespace {

struct OutputCloser
{
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

struct FileOutputCloser
{
    void operator()(AVIOContext* output) const
    {
        av_freep(&output->buffer);
        avio_context_free(&output);
    }
};

// Output into a file this program created itself, so that FFmpeg never opens a name (that could be a
// planted link) for writing; the file never grows past the room made for it.
struct TargetFile
{
    int fd;
    const CopyRoom& room;
    qint64 maxBytes = room ? room(0) : -1;
};

int WriteToFile(void* opaque, uint8_t* data, int size)
{
    TargetFile& target = *static_cast<TargetFile*>(opaque);
    if (target.room) {
        const off_t at = lseek(target.fd, 0, SEEK_CUR);
        if (at < 0)
            return AVERROR(errno);
        if (qint64(at) + size > target.maxBytes)
            target.maxBytes = target.room(qint64(at) + size);
        if (qint64(at) + size > target.maxBytes)
            return AVERROR(ENOSPC);
    }
    for (int done = 0; done < size;) {
        const ssize_t written = write(target.fd, data + done, size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return AVERROR(written < 0 ? errno : EIO);
        done += int(written);
    }
    return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    const int file = static_cast<TargetFile*>(opaque)->fd;
    if (whence & AVSEEK_SIZE) {
        struct stat status;
        return fstat(file, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = lseek(file, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

std::unique_ptr<AVIOContext, FileOutputCloser> FileOutput(TargetFile& target)
{
    constexpr int kBufferBytes = 256 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (!buffer)
        return nullptr;
    AVIOContext* output =
        avio_alloc_context(buffer, kBufferBytes, 1, &target, nullptr, WriteToFile, SeekInFile);
    if (!output)
        av_free(buffer);
    return std::unique_ptr<AVIOContext, FileOutputCloser>(output);
}

// Hands packets to the MP4 file in decoding order, with their presentation times.
class PacketWriter
{
public:
    PacketWriter(AVFormatContext* output, AVStream* copy, AVRational inputTimeBase)
        : output_(output), copy_(copy), inputTimeBase_(inputTimeBase)
    {
    }

    // Takes the packet's data.
    bool Write(AVPacket* packet)
    {
        av_packet_rescale_ts(packet, inputTimeBase_, copy_->time_base);
        packet->stream_index = copy_->index;
        packet->pos = -1;
        // Writing does not take the packet: its data is let go here, or every frame's would stay.
        const bool written = av_write_frame(output_, packet) >= 0;
        av_packet_unref(packet);
        return written;
    }

private:
    AVFormatContext* output_;
    AVStream* copy_;
    AVRational inputTimeBase_;
};

// Whether an MPEG-1/2 picture is a B picture, from its picture header: B pictures are shown as they are
// decoded, all others once the next picture that is no B picture is decoded.
bool IsMpegBPicture(const AVPacket& packet)
{
    constexpr int kBPicture = 3;
    for (int i = 0; i + 5 < packet.size; ++i) {
        const uint8_t* bytes = packet.data + i;
        if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0)
            return ((bytes[5] >> 3) & 7) == kBPicture;
    }
    return false;
}

// MPEG-1/2 presentation times made from the decoding order and the picture types, the order the decoder
// shows the pictures in: a B picture's time is its decoding time, any other picture's the decoding time of
// the next picture that is no B picture. The presentation times a program stream carries cannot be
// trusted: FFmpeg's DVD muxer, for one, can give a keyframe the time of the B picture after it, and two
// frames with one time make FFMS2 take one for the other after a seek. The packets come with rising
// decoding times; a picture that is no B picture waits, with the B pictures after it, for the next one.
class MpegDisplayTimes
{
public:
    explicit MpegDisplayTimes(PacketWriter& writer) : writer_(writer) {}

    bool Add(AVPacket* packet)
    {
        packet->pts = packet->dts;
        lastEnd_ = packet->dts + std::max<int64_t>(packet->duration, 1);
        const bool bPicture = IsMpegBPicture(*packet);
        // B pictures before the first other picture (a stream cut inside a group) are shown as decoded.
        if (bPicture && waiting_.empty())
            return writer_.Write(packet);
        if (!bPicture && !Release(packet->dts))
            return false;
        waiting_.emplace_back(av_packet_alloc());
        if (!waiting_.back())
            return false;
        av_packet_move_ref(waiting_.back().get(), packet);
        return true;
    }

    // The last picture that is no B picture is shown after all others.
    bool Finish() { return Release(lastEnd_); }

private:
    bool Release(int64_t shownAt)
    {
        if (waiting_.empty())
            return true;
        waiting_.front()->pts = shownAt;
        bool written = true;
        for (const auto& packet : waiting_)
            written = written && writer_.Write(packet.get());
        waiting_.clear();
        return written;
    }

    PacketWriter& writer_;
    std::vector<std::unique_ptr<AVPacket, PacketFreer>> waiting_;
    int64_t lastEnd_ = 0;
};

bool CopyPackets(AVFormatContext* input, AVStream* video, TargetFile& target, const CopyProgress& progress)
{
    AVFormatContext* rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", nullptr) < 0 || !rawOutput)
        return false;
    std::unique_ptr<AVFormatContext, OutputCloser> output(rawOutput);
    std::unique_ptr<AVIOContext, FileOutputCloser> file = FileOutput(target);
    if (!file)
        return false;
    output->pb = file.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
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
    if (avformat_write_header(output.get(), nullptr) < 0)
        return false;

    PacketWriter writer(output.get(), copy, video->time_base);
    const AVCodecID codec = video->codecpar->codec_id;
    std::optional<MpegDisplayTimes> mpegTimes;
    if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO)
        mpegTimes.emplace(writer);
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
        if (!(mpegTimes ? mpegTimes->Add(packet.get()) : writer.Write(packet.get())))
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
    if (lastDts == AV_NOPTS_VALUE || (mpegTimes && !mpegTimes->Finish()))
        return false;
    if (av_write_trailer(output.get()) != 0)
        return false;
    avio_flush(file.get());
    return file->error == 0;
}

} // namespace

bool CopyVideoToMp4(const QString& movie, int targetFd, const CopyProgress& progress, const CopyRoom& room)
{
    const InputPointer input = OpenInput(movie);
    AVStream* video = input ? FirstVideoStream(input.get()) : nullptr;
    TargetFile target{targetFd, room};
    return video && target.maxBytes != 0 && CopyPackets(input.get(), video, target, progress);
}

namespace {

// Every file kept for one movie starts with its key's digest.
QString MovieOf(const QString& fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// The file named `suffix` kept for the movie whose copy is `copy`.
QString KeptBeside(const QString& copy, const QString& suffix)
{
    const QFileInfo info(copy);
    return info.dir().filePath(MovieOf(info.fileName()) + suffix);
}

} // namespace

TSeekCopies::TSeekCopies(const QString& folder, qint64 limitBytes) : folder_(folder), limitBytes_(limitBytes)
{
}

QString TSeekCopies::CopyName(const TFileKey& movie) const
{
    // Nothing is kept in, or taken from, a folder that someone else could have filled.
    if (!PreparePrivateFolder(folder_))
        return {};
    // The version of how copies are made and proved: raised when what an earlier version kept can no
    // longer be trusted, so that it is never read again (and trimmed as any movie not used). Version 2:
    // copies of MPEG-1/2 movies get presentation times from the picture order. Version 3: a movie's frames
    // are its in-order decoding's, told by the census kept beside. Version 4: the census's fingerprints
    // are XXH3's and its keyframes carry their place in the file.
    const QString version = QStringLiteral("-4");
    return QDir(folder_).filePath(movie.Digest() + version + QStringLiteral(".mp4"));
}

QString TSeekCopies::CensusName(const QString& copy)
{
    return KeptBeside(copy, QStringLiteral(".frames"));
}

QString TSeekCopies::ExactIndexName(const QString& copy)
{
    return KeptBeside(copy, QStringLiteral(".seeks-exact.ffindex"));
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
    if (copy.isEmpty() || !PreparePrivateFolder(folder_))
        return false;
    Remove(copy);
    TNewCacheFile part(copy);
    if (part.Descriptor() < 0)
        return false;
    // Room is made before a byte is written: the movie's size, as the copy holds its video stream without
    // the rest of its container. The copy's tables take some bytes for every frame, which for small
    // pictures can be more than the program stream's headers took: a copy that outgrows its room asks for
    // more.
    qint64 room = 0;
    const CopyRoom makeRoom = [&](qint64 needed) {
        const qint64 wanted = room == 0 ? QFileInfo(movie).size() : std::max(needed, room + room / 16);
        struct stat written;
        if (wanted > 0 && fstat(part.Descriptor(), &written) == 0 &&
            Trim(copy, wanted - qint64(written.st_size)))
            room = wanted;
        return room;
    };
    return CopyVideoToMp4(movie, part.Descriptor(), progress, makeRoom) && part.Publish();
}

TFileLock TSeekCopies::LockMovie(const QString& copy, const std::atomic<bool>& cancel) const
{
    if (copy.isEmpty() || !PreparePrivateFolder(folder_))
        return {};
    return TFileLock::Wait(KeptBeside(copy, QStringLiteral(".lock")), cancel);
}

TFileLock TSeekCopies::UseCopy(const QString& copy)
{
    return TFileLock::Try(copy, TFileLock::Kind::Shared);
}

void TSeekCopies::MarkUsed(const QString& file)
{
    // The index's or census's modification time: any new time of the copy itself would tell a player that
    // has it open that it changed.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void TSeekCopies::Remove(const QString& copy)
{
    QFile::remove(IndexName(copy));
    QFile::remove(copy);
}

void TSeekCopies::RemoveLockOfNothing(const QString& copy)
{
    if (!copy.isEmpty() && !QFileInfo::exists(CensusName(copy)) && !QFileInfo::exists(copy))
        QFile::remove(KeptBeside(copy, QStringLiteral(".lock")));
}

bool TSeekCopies::Trim(const QString& keep, qint64 room) const
{
    if (folder_.isEmpty())
        return false;
    struct Movie
    {
        QStringList files;
        qint64 bytes = 0;
        QDateTime used; // when an index or the census was last written or marked
    };
    std::map<QString, Movie> movies;
    // Files still being written count against the limit as well; halves of files left by a program that
    // was stopped while writing them go.
    qint64 beingWritten = 0;
    const QDir folder(folder_);
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString name = file.fileName();
        if (name.contains(TNewCacheFile::PartMark())) {
            if (!TNewCacheFile::Abandoned(file.filePath()) || !QFile::remove(file.filePath()))
                beingWritten += file.size();
            continue;
        }
        Movie& movie = movies[MovieOf(name)];
        movie.files << file.filePath();
        movie.bytes += file.size();
        if (name.endsWith(QStringLiteral(".ffindex")) || name.endsWith(QStringLiteral(".frames")))
            movie.used = std::max(movie.used, file.lastModified());
    }
    std::vector<std::pair<QString, Movie>> order(movies.begin(), movies.end());
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    qint64 total = beingWritten + room;
    for (const auto& entry : order)
        total += entry.second.bytes;
    const QString kept = keep.isEmpty() ? QString() : MovieOf(QFileInfo(keep).fileName());
    // Nothing goes for room that even an empty folder would not have.
    const bool possible = room <= limitBytes_;
    for (const auto& [name, movie] : order) {
        const QString lockName = folder.filePath(name + QStringLiteral(".lock"));
        // A lock file alone is left from a movie whose files are gone.
        const bool lockAlone = movie.files == QStringList{lockName};
        if (((total <= limitBytes_ || !possible) && !lockAlone) || name == kept)
            continue;
        const TFileLock making = TFileLock::Try(lockName, TFileLock::Kind::Exclusive);
        const QString copy = folder.filePath(name + QStringLiteral(".mp4"));
        const TFileLock reading = TFileLock::Try(copy, TFileLock::Kind::Exclusive);
        if ((QFileInfo::exists(lockName) && !making.Held()) || (QFileInfo::exists(copy) && !reading.Held()))
            continue;
        // The lock file goes last, while held: a program waiting for it then takes a new one.
        for (const QString& file : movie.files) {
            if (file != lockName)
                QFile::remove(file);
        }
        QFile::remove(lockName);
        total -= movie.bytes;
    }
    return possible && total <= limitBytes_;
}

} // namespace kinemo::media
