#pragma once

// Files kept in a cache folder that others may try to trick: the folder is private to the user, every
// file is written under a new name no one can guess, created exclusively, and then renamed over its final
// name, which replaces whatever is there (a planted link too) without following it. A reader therefore
// sees a whole file or none.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace kinemo::media {

// Makes `folder` (and its parents) and keeps it to the user alone (mode 0700). False when it cannot be
// made, belongs to someone else, or is a symbolic link; the mode of a folder reached through a link on the
// way is never changed (it may be a folder elsewhere that others use), so such a folder is taken only when
// it is private already.
bool PreparePrivateFolder(const QString& folder);

// The contents of `file` when it is a regular file (not a link) of at most `limit` bytes.
std::optional<QByteArray> ReadCacheFile(const QString& file, qint64 limit);

// Writes `bytes` as `file` through a file of its own.
bool WriteCacheFile(const QString& file, const QByteArray& bytes);

// A file on its way to `target`, open for writing (and reading) under a name of its own beside it; removed
// unless published. Its name holds the process id of its maker, which keeps it locked (flock) until it is
// published or removed, so that a file left by a maker that was killed can be told from one being written.
class TNewCacheFile
{
public:
    explicit TNewCacheFile(const QString& target);
    ~TNewCacheFile();
    TNewCacheFile(const TNewCacheFile&) = delete;
    TNewCacheFile& operator=(const TNewCacheFile&) = delete;

    // -1 when the file could not be made.
    int Descriptor() const { return fd_; }
    bool Write(const QByteArray& bytes);
    // Closes the file and renames it to the target.
    bool Publish();

    // The names these files have until they are published: the target's name, this, the maker's process id,
    // '-' and a random part.
    static QString PartMark() { return QStringLiteral(".part-"); }
    // Whether the file `file`, named as these are, was left by a maker that is gone: its process has ended
    // and no one holds the file locked (a maker in another pid namespace, or on another machine sharing
    // the folder, holds the lock). A file named without the maker's process id (by an earlier version) is
    // taken as left once it is a day old.
    static bool Abandoned(const QString& file);

private:
    int fd_ = -1;
    QString target_;
    QString name_;
};

// A lock (flock) on a file in a cache folder, held until destroyed. Locks are advisory: they order the
// programs that take them, here every copy of this one.
class TFileLock
{
public:
    enum class Kind
    {
        Exclusive,
        Shared
    };

    TFileLock() = default;
    TFileLock(TFileLock&& other) noexcept;
    TFileLock& operator=(TFileLock&& other) noexcept;
    ~TFileLock();

    // Waits for the exclusive lock on the lock file `file` (made when missing, never through a link), until
    // it is held or `cancel` is set. A lock file removed by its last holder locks nothing, so the one at
    // the name once locked is the one taken.
    static TFileLock Wait(const QString& file, const std::atomic<bool>& cancel);
    // The lock on the existing file `file` when no other holder is in the way now.
    static TFileLock Try(const QString& file, Kind kind);

    bool Held() const { return fd_ >= 0; }

private:
    explicit TFileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace kinemo::media
