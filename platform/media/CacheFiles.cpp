#include "platform/media/CacheFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kinemo::media {

bool PreparePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder);
    const QFileInfo parent(QFileInfo(folder).absolutePath());
    if (!parent.isDir() && !QDir().mkpath(parent.filePath()))
        return false;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    const bool ours = fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
                      ((status.st_mode & 0777) == 0700 || fchmod(fd, 0700) == 0);
    close(fd);
    return ours;
}

std::optional<QByteArray> ReadCacheFile(const QString& file, qint64 limit)
{
    const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        QByteArray read(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < read.size()) {
            const ssize_t got = ::read(fd, read.data() + done, size_t(read.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        if (done == read.size())
            bytes = std::move(read);
    }
    close(fd);
    return bytes;
}

bool WriteCacheFile(const QString& file, const QByteArray& bytes)
{
    TNewCacheFile part(file);
    return part.Write(bytes) && part.Publish();
}

TNewCacheFile::TNewCacheFile(const QString& target) : target_(target)
{
    // O_EXCL and O_NOFOLLOW: nothing already there, a link included, is ever written through.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        name_ = target + PartMark() + QString::number(QRandomGenerator::system()->generate64(), 36);
        fd_ = open(QFile::encodeName(name_).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
}

TNewCacheFile::~TNewCacheFile()
{
    if (fd_ >= 0) {
        close(fd_);
        unlink(QFile::encodeName(name_).constData());
    }
}

bool TNewCacheFile::Write(const QByteArray& bytes)
{
    if (fd_ < 0)
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

bool TNewCacheFile::Publish()
{
    if (fd_ < 0)
        return false;
    const QByteArray name = QFile::encodeName(name_);
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (closed && std::rename(name.constData(), QFile::encodeName(target_).constData()) == 0)
        return true;
    unlink(name.constData());
    return false;
}

TFileLock::TFileLock(TFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TFileLock::~TFileLock()
{
    if (fd_ >= 0)
        close(fd_);
}

TFileLock TFileLock::Wait(const QString& file, const std::atomic<bool>& cancel)
{
    const QByteArray name = QFile::encodeName(file);
    while (!cancel) {
        TFileLock lock(open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat held, named;
        if (!lock.Held() || fstat(lock.fd_, &held) != 0 || !S_ISREG(held.st_mode))
            return {};
        // Polled, so that a cancel is seen while another program holds it.
        while (!cancel && flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!cancel && lstat(name.constData(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            return lock;
    }
    return {};
}

TFileLock TFileLock::Try(const QString& file, Kind kind)
{
    TFileLock lock(open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock.Held() && flock(lock.fd_, (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return {};
    return lock;
}

} // namespace kinemo::media
