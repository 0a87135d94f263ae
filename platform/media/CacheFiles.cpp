/*
 * Keeps cache files in a private folder. Reads take a whole regular file up to a size limit,
 * without following links. Writes go through TNewCacheFile, which creates a part file named from
 * the target, a part mark, the process id and a random suffix, locks it, and renames it over the
 * target on Publish. Abandoned reads that name pattern back to find parts whose maker is gone, and
 * TFileLock wraps flock for waiting on or trying a lock file.
 */
#include "platform/media/CacheFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kinemo::media {

// Returns true only when the folder exists without a link in its own place, belongs to the
// effective user and ends with mode 0700. Missing parents are created.
bool PreparePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo parent(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    if (name.isEmpty() || (!parent.isDir() && !QDir().mkpath(parent.filePath())))
        return false;
    const int parentFd =
        open(QFile::encodeName(parent.filePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    // A link in the folder's place is never followed: its target is someone else's business.
    const bool made = mkdirat(parentFd, name.constData(), 0700) == 0 || errno == EEXIST;
    // EEXIST counts as made, so an existing folder is checked rather than refused.
    const int fd =
        made ? openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    close(parentFd);
    if (fd < 0)
        return false;
    struct stat status;
    bool ours = fstat(fd, &status) == 0 && status.st_uid == geteuid();
    if (ours && (status.st_mode & 0777) != 0700) {
        // Reached through a link further up, the folder may be one that others use.
        const bool linked = QFileInfo(path).canonicalFilePath() != path;
        ours = !linked && fchmod(fd, 0700) == 0;
    }
    close(fd);
    return ours;
}

std::optional<QByteArray> ReadCacheFile(const QString& file, qint64 limit)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO put in the file's place, and the S_ISREG
    // check then refuses it.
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
        // A file that is too large, not regular or shorter than its stated size gives nothing. An
        // empty regular file gives an empty array.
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
    const QString stem = target + PartMark() + QString::number(getpid()) + QLatin1Char('-');
    // Only a name collision earns another try, up to eight in all. Any other error leaves the part
    // without a descriptor, and Write and Publish then fail.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        name_ = stem + QString::number(QRandomGenerator::system()->generate64(), 36);
        fd_ = open(QFile::encodeName(name_).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    // Where the file system has no locks, the process id alone speaks for the maker.
    if (fd_ >= 0)
        flock(fd_, LOCK_EX | LOCK_NB);
}

TNewCacheFile::~TNewCacheFile()
{
    if (fd_ >= 0) {
        close(fd_);
        unlink(QFile::encodeName(name_).constData());
    }
}

// Loops over partial writes and retries after EINTR. A write of nothing, or an error, fails the
// call; empty bytes succeed.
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
    // A second descriptor keeps the file locked until it has its final name, while the close of the first
    // reports a write that failed late (a full disk, a network file system).
    const int locked = dup(fd_);
    const bool closed = close(fd_) == 0;
    // The descriptor is cleared before the rename, so the destructor neither closes it again nor
    // deletes the name.
    fd_ = -1;
    const bool published =
        closed && std::rename(name.constData(), QFile::encodeName(target_).constData()) == 0;
    if (!published)
        unlink(name.constData());
    if (locked >= 0)
        close(locked);
    return published;
}

bool TNewCacheFile::Abandoned(const QString& file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const int mark = name.lastIndexOf(PartMark());
    if (mark < 0)
        return false;
    const QString rest = name.mid(mark + PartMark().size());
    const int dash = rest.indexOf(QLatin1Char('-'));
    bool named = false;
    // The digits between the mark and the first dash are taken as the maker's id, so a rest of
    // "4242-k9" gives 4242. Without such digits, a file modified within the last day is kept.
    const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&named) : 0;
    if (named) {
        // Still there (EPERM: another user's process of that number) or this very process.
        if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == getpid() ||
            kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            return false;
    } else if (info.lastModified() >= QDateTime::currentDateTime().addDays(-1)) {
        return false;
    }
    const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    // A shared lock is refused while a live maker holds its exclusive one. Only a regular file
    // owned by this user qualifies.
    const bool left = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
                      flock(fd, LOCK_SH | LOCK_NB) == 0;
    close(fd);
    return left;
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

// Polls every 20 ms until an exclusive lock on file is held or cancel is set. The file is created
// with mode 0600 when missing. An empty lock means cancelled or failed.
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
        // The name must still lead to the locked file. If it was removed or replaced while
        // waiting, the lock would guard nothing others open, so the loop starts again with a fresh
        // open.
        if (!cancel && lstat(name.constData(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            return lock;
    }
    return {};
}

// Takes a shared or exclusive lock without waiting and without creating the file. A lock held
// elsewhere gives an empty lock.
TFileLock TFileLock::Try(const QString& file, Kind kind)
{
    TFileLock lock(open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock.Held() && flock(lock.fd_, (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return {};
    return lock;
}

} // namespace kinemo::media
