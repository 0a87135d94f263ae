#include "platform/media/FileKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinemo::media {

namespace {

constexpr qint64 kHashedBytes = 1024 * 1024;

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The first and the last MiB (the whole file when it is smaller than two). Read in small pieces, so that no
// fresh memory is faulted in for them, and hashed with BLAKE2b, in less than half the time SHA-256 takes:
// every opening hashes them twice, and an open movie once a second.
std::optional<QByteArray> HashEnds(int fd, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    char buffer[64 * 1024];
    const auto addRange = [&](qint64 offset, qint64 bytes) {
        while (bytes > 0) {
            const ssize_t got = pread(fd, buffer, size_t(std::min<qint64>(bytes, sizeof(buffer))), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            hash.addData(QByteArrayView(buffer, got));
            bytes -= got;
            offset += got;
        }
        return true;
    };
    const qint64 head = std::min(size, kHashedBytes);
    const qint64 tail = std::min(kHashedBytes, size - head);
    if (!addRange(0, head) || !addRange(size - tail, tail))
        return std::nullopt;
    return hash.result();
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
