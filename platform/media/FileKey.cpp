#include "platform/media/FileKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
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

bool ReadAt(int fd, char* buffer, qint64 bytes, qint64 offset)
{
    while (bytes > 0) {
        const ssize_t got = pread(fd, buffer, size_t(bytes), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        bytes -= got;
        offset += got;
    }
    return true;
}

// The first and the last MiB (the whole file when it is smaller than two).
std::optional<QByteArray> HashEnds(int fd, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(int(std::min(size, kHashedBytes)), Qt::Uninitialized);
    const qint64 tail = std::min(kHashedBytes, size - buffer.size());
    if (!ReadAt(fd, buffer.data(), buffer.size(), 0))
        return std::nullopt;
    hash.addData(buffer);
    if (tail > 0) {
        buffer.resize(int(tail));
        if (!ReadAt(fd, buffer.data(), tail, size - tail))
            return std::nullopt;
        hash.addData(buffer);
    }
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
