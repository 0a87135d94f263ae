#include "platform/media/FileKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/murmur3.h>
}

namespace kinemo::media {

namespace {

constexpr qint64 kHashedBytes = 1024 * 1024;

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The first and the last MiB (the whole file when it is smaller than two). Read in small pieces, so that no
// fresh memory is faulted in for them, and hashed with 128-bit MurmurHash3, fifteen times as fast as
// BLAKE2b: the hash tells a changed file from the one the key was taken of, which needs no cryptographic
// strength (whoever can rewrite the movie decides what it shows anyway), and every opening and an open
// movie once a second wait for it.
std::optional<QByteArray> HashEnds(int fd, qint64 size)
{
    const std::unique_ptr<AVMurMur3, void (*)(void*)> hash(av_murmur3_alloc(), av_free);
    if (!hash)
        return std::nullopt;
    av_murmur3_init(hash.get());
    uint8_t buffer[64 * 1024];
    const auto addRange = [&](qint64 offset, qint64 bytes) {
        while (bytes > 0) {
            const ssize_t got = pread(fd, buffer, size_t(std::min<qint64>(bytes, sizeof(buffer))), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            av_murmur3_update(hash.get(), buffer, size_t(got));
            bytes -= got;
            offset += got;
        }
        return true;
    };
    const qint64 head = std::min(size, kHashedBytes);
    const qint64 tail = std::min(kHashedBytes, size - head);
    if (!addRange(0, head) || !addRange(size - tail, tail))
        return std::nullopt;
    QByteArray digest(16, Qt::Uninitialized);
    av_murmur3_final(hash.get(), reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

} // namespace

std::optional<TFileKey> TFileKey::Of(const QString& file, Content content)
{
    if (file.isEmpty())
        return std::nullopt;
    // Status and contents from one open file, so that they describe the same one.
    const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<TFileKey> key;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        key =
            TFileKey{QFileInfo(file).absoluteFilePath(), qint64(status.st_size), Nanoseconds(status.st_mtim),
                     Nanoseconds(status.st_ctim),        quint64(status.st_ino), {}};
        if (content == Content::Read) {
            const std::optional<QByteArray> hash = HashEnds(fd, key->size);
            if (hash)
                key->content = *hash;
            else
                key.reset();
        }
    }
    close(fd);
    return key;
}

bool TFileKey::SameFile(const TFileKey& other) const
{
    return path == other.path && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs && inode == other.inode &&
           (content.isEmpty() || other.content.isEmpty() || content == other.content);
}

QString TFileKey::Digest() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QFile::encodeName(path) + '\n');
    for (const qint64 field : {size, modifiedNs, changedNs, qint64(inode)})
        hash.addData(QByteArray::number(field) + '\n');
    hash.addData(content);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace kinemo::media
