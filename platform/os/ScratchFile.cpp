#include "platform/os/ScratchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace os {

TScratchFile::TScratchFile() = default;

TScratchFile::~TScratchFile()
{
    if (fd_ >= 0)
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
    if (folder.isEmpty())
        return false;
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder);
    fd_ = open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Anything but a file system (or a kernel) without O_TMPFILE: the folder cannot take the file.
    if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd_ >= 0;
    // mkostemp creates exclusively with mode 0600.
    QByteArray name = path + "/frames-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0 && unlink(name.constData()) != 0) {
        close(fd_);
        fd_ = -1;
    }
    return fd_ >= 0;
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

namespace {

// The lines of a small system file; /proc and /sys files report no size, so QFile finds their end only by
// reading to it.
QList<QByteArray> SystemFileLines(const QString& path)
{
    QList<QByteArray> lines;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        for (QByteArray line; !(line = file.readLine(4096)).isEmpty();)
            lines.append(line.simplified());
    return lines;
}

// The value of the line "key value [unit]"; -1 when there is none.
qint64 KeyedNumber(const QList<QByteArray>& lines, const QByteArray& key)
{
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || fields[0] != key)
            continue;
        bool ok = false;
        const qint64 value = fields[1].toLongLong(&ok);
        return ok && value >= 0 ? value : -1;
    }
    return -1;
}

// A file that holds one number of bytes; -1 for "max" (no limit) or anything else.
qint64 BytesIn(const QString& path)
{
    const QList<QByteArray> lines = SystemFileLines(path);
    bool ok = false;
    const qint64 value = lines.isEmpty() ? -1 : lines.front().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

// Where a hierarchy of control groups keeps a group's memory limit and usage.
struct TCgroupFiles
{
    const char* limit;
    const char* usage;
    const char* reclaimable; // the key in memory.stat
};

// What a control group's limit leaves to take: the limit less the usage, where the files that were read
// and not changed since count as free, as the system gives them up first; -1 when it has no limit.
qint64 CgroupHeadroom(const QString& folder, const TCgroupFiles& names)
{
    const qint64 limit = BytesIn(folder + QLatin1Char('/') + QLatin1String(names.limit));
    const qint64 usage = BytesIn(folder + QLatin1Char('/') + QLatin1String(names.usage));
    if (limit < 0 || usage < 0)
        return -1;
    const qint64 reclaimable =
        KeyedNumber(SystemFileLines(folder + QStringLiteral("/memory.stat")), names.reclaimable);
    return std::clamp<qint64>(limit - usage + std::clamp<qint64>(reclaimable, 0, usage), 0, limit);
}

// The least that the memory limits of the process's control group and of the groups above it leave;
// -1 when none limits it. Both hierarchies are read: the unified one (version 2, "0::PATH") and the
// memory controller's own (version 1, "N:memory:PATH").
qint64 CgroupAvailableBytes(const QString& cgroups, const QString& cgroupRoot)
{
    qint64 least = -1;
    for (const QByteArray& line : SystemFileLines(cgroups)) {
        const int first = line.indexOf(':');
        const int second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const bool unified = line.left(first) == "0" && controllers.isEmpty();
        if (!unified && !controllers.split(',').contains("memory"))
            continue;
        const QString hierarchy = unified ? cgroupRoot : cgroupRoot + QStringLiteral("/memory");
        const TCgroupFiles names =
            unified ? TCgroupFiles{"memory.max", "memory.current", "inactive_file"}
                    : TCgroupFiles{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};
        // From the group up to the hierarchy's top; in a container the group's own path may not be
        // there, its top standing for it.
        QString path = QDir::cleanPath(QString::fromUtf8(line.mid(second + 1)));
        for (;;) {
            const qint64 headroom = CgroupHeadroom(QDir::cleanPath(hierarchy + path), names);
            if (headroom >= 0)
                least = least < 0 ? headroom : std::min(least, headroom);
            if (path.isEmpty() || path == QLatin1String("/"))
                break;
            path = QFileInfo(path).path();
        }
    }
    return least;
}

} // namespace

qint64 AvailableMemoryBytes(const QString& meminfo, const QString& cgroups, const QString& cgroupRoot)
{
    const qint64 kib = KeyedNumber(SystemFileLines(meminfo), "MemAvailable:");
    const qint64 system = kib < 0 ? -1 : kib * 1024;
    const qint64 group = CgroupAvailableBytes(cgroups, cgroupRoot);
    if (system < 0 || group < 0)
        return std::max(system, group);
    return std::min(system, group);
}

} // namespace os
