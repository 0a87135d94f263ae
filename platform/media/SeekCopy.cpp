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
// planted link) for writing.
int WriteToFile(void* fd, uint8_t* data, int size)
{
    for (int done = 0; done < size;) {
        const ssize_t written = write(*static_cast<int*>(fd), data + done, size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return AVERROR(written < 0 ? errno : EIO);
        done += int(written);
    }
    return size;
}

int64_t SeekInFile(void* fd, int64_t offset, int whence)
{
    const int file = *static_cast<int*>(fd);
    if (whence & AVSEEK_SIZE) {
        struct stat status;
        return fstat(file, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = lseek(file, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

std::unique_ptr<AVIOContext, FileOutputCloser> FileOutput(int& fd)
{
    constexpr int kBufferBytes = 256 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (!buffer)
        return nullptr;
    AVIOContext* output = avio_alloc_context(buffer, kBufferBytes, 1, &fd, nullptr, WriteToFile, SeekInFile);
    if (!output)
        av_free(buffer);
    return std::unique_ptr<AVIOContext, FileOutputCloser>(output);
}

bool CopyPackets(AVFormatContext* input, AVStream* video, int targetFd, const CopyProgress& progress)
{
    AVFormatContext* rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", nullptr) < 0 || !rawOutput)
        return false;
    std::unique_ptr<AVFormatContext, OutputCloser> output(rawOutput);
    std::unique_ptr<AVIOContext, FileOutputCloser> file = FileOutput(targetFd);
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
    if (av_write_trailer(output.get()) != 0)
        return false;
    avio_flush(file.get());
    return file->error == 0;
}

} // namespace

bool CopyVideoToMp4(const QString& movie, int targetFd, const CopyProgress& progress)
{
    const InputPointer input = OpenInput(movie);
    AVStream* video = input ? FirstVideoStream(input.get()) : nullptr;
    return video && CopyPackets(input.get(), video, targetFd, progress);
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

QString TSeekCopies::CopyName(const QString& movie) const
{
    // Nothing is kept in, or taken from, a folder that someone else could have filled.
    if (!PreparePrivateFolder(folder_))
        return {};
    const std::optional<TFileKey> key = TFileKey::Of(movie);
    return key ? QDir(folder_).filePath(key->Digest() + QStringLiteral(".mp4")) : QString();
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
    return part.Descriptor() >= 0 && CopyVideoToMp4(movie, part.Descriptor(), progress) && part.Publish();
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

void TSeekCopies::MarkUsed(const QString& index)
{
    // The index's modification time: any new time of the copy itself would tell a player that has it open
    // that it changed.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, QFile::encodeName(index).constData(), times, AT_SYMLINK_NOFOLLOW);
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
    struct Movie
    {
        QStringList files;
        qint64 bytes = 0;
        QDateTime used; // when an index was last written or marked
    };
    std::map<QString, Movie> movies;
    // Halves of files left by a program that stopped while writing them; a day old, none is still written.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    const QDir folder(folder_);
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString name = file.fileName();
        if (name.contains(TNewCacheFile::PartMark())) {
            if (file.lastModified() < dayAgo)
                QFile::remove(file.filePath());
            continue;
        }
        Movie& movie = movies[MovieOf(name)];
        movie.files << file.filePath();
        movie.bytes += file.size();
        if (name.endsWith(QStringLiteral(".ffindex")))
            movie.used = std::max(movie.used, file.lastModified());
    }
    std::vector<std::pair<QString, Movie>> order(movies.begin(), movies.end());
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    qint64 total = 0;
    for (const auto& entry : order)
        total += entry.second.bytes;
    const QString kept = keep.isEmpty() ? QString() : MovieOf(QFileInfo(keep).fileName());
    for (const auto& [name, movie] : order) {
        const QString lockName = folder.filePath(name + QStringLiteral(".lock"));
        // A lock file alone is left from a movie whose files are gone.
        const bool lockAlone = movie.files == QStringList{lockName};
        if ((total <= limitBytes_ && !lockAlone) || name == kept)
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
}

} // namespace kinemo::media
