#include "platform/os/ScratchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace os {

TScratchFile::TScratchFile() = default;

TScratchFile::~TScratchFile()
{
    // A file on disk closes with its QTemporaryFile.
    if (!file_ && fd_ >= 0)
        close(fd_);
}

bool TScratchFile::OpenInMemory()
{
    if (IsOpen())
        return true;
    fd_ = memfd_create("kinemo-frames", MFD_CLOEXEC);
    return fd_ >= 0;
}

bool TScratchFile::Open(const QString& folder)
{
    if (IsOpen())
        return true;
    QDir().mkpath(folder);
    // QTemporaryFile creates with O_EXCL and mode 0600 under a random name.
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("frames-XXXXXX")));
    if (!file->open())
        return false;
    fd_ = file->handle();
    file_ = std::move(file);
    return fd_ >= 0;
}

QString TScratchFile::FileName() const
{
    return file_ ? file_->fileName() : QString();
}

namespace {

// pread and pwrite may move fewer bytes than asked for: on until the whole range has gone.
template <typename Byte, typename Call>
bool WholeRange(Call call, int fd, Byte* data, qint64 bytes, qint64 offset)
{
    while (bytes > 0) {
        const ssize_t moved = call(fd, data, size_t(bytes), off_t(offset));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        data += moved;
        offset += moved;
        bytes -= moved;
    }
    return true;
}

} // namespace

bool TScratchFile::Write(qint64 offset, const void* data, qint64 bytes)
{
    return IsOpen() && WholeRange(pwrite, fd_, static_cast<const char*>(data), bytes, offset);
}

bool TScratchFile::Read(qint64 offset, void* data, qint64 bytes) const
{
    return IsOpen() && WholeRange(pread, fd_, static_cast<char*>(data), bytes, offset);
}

bool TScratchFile::GiveBack(qint64 offset, qint64 bytes)
{
    return IsOpen() &&
           fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(bytes)) == 0;
}

bool TScratchFile::Truncate(qint64 length)
{
    return IsOpen() && ftruncate(fd_, off_t(length)) == 0;
}

qint64 FreeDiskBytes(const QString& folder)
{
    QString path = QDir(folder).absolutePath();
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return -1;
        path = parent;
    }
    struct statvfs status;
    if (statvfs(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

qint64 AvailableMemoryBytes(const QString& meminfo)
{
    QFile file(meminfo);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report no size, so QFile finds their end only by reading to it.
    for (QByteArray line; !(line = file.readLine(256)).isEmpty();) {
        line = line.simplified();
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        bool ok = false;
        const qint64 kib = fields.size() == 3 && fields[2] == "kB" ? fields[1].toLongLong(&ok) : -1;
        return ok && kib >= 0 ? kib * 1024 : -1;
    }
    return -1;
}

} // namespace os
