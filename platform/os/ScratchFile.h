#pragma once

// A temporary file for what does not fit in memory: made exclusively, under a name nobody can guess, in a
// folder of the caller's choice, and removed with the object. It is read and written at offsets, and the
// disk space of a range the caller no longer needs goes back to the file system while the file stays open.
// Or the same in memory, with no name at all. Also the free disk space and the available memory a caller
// sizes such files by.

#include <QString>
#include <QtGlobal>
#include <memory>

class QTemporaryFile;

namespace os {

class TScratchFile
{
public:
    TScratchFile();
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    // Makes the file in `folder` (created when missing); false when the folder cannot take it.
    bool Open(const QString& folder);
    // Makes the file in memory (which the system may swap out like any other); false when it cannot.
    bool OpenInMemory();
    bool IsOpen() const { return fd_ >= 0; }
    QString FileName() const;

    // Whole ranges or nothing: false on a short write (a full disk) or read.
    bool Write(qint64 offset, const void* data, qint64 bytes);
    bool Read(qint64 offset, void* data, qint64 bytes) const;
    // Frees the disk blocks under the range; the file keeps its length, and the range reads as zeros until
    // it is written again. False where the file system cannot.
    bool GiveBack(qint64 offset, qint64 bytes);
    bool Truncate(qint64 length);

private:
    std::unique_ptr<QTemporaryFile> file_;
    int fd_ = -1;
};

// Bytes an unprivileged writer may still put in the file system of `folder` (or of its nearest existing
// parent); -1 when unknown.
qint64 FreeDiskBytes(const QString& folder);

// The memory the system can give without swapping (MemAvailable in `meminfo`), or less where a control
// group of the process (`cgroups`, its hierarchies mounted under `cgroupRoot`) limits it to less; -1 when
// unknown.
qint64 AvailableMemoryBytes(const QString& meminfo = QStringLiteral("/proc/meminfo"),
                            const QString& cgroups = QStringLiteral("/proc/self/cgroup"),
                            const QString& cgroupRoot = QStringLiteral("/sys/fs/cgroup"));

} // namespace os
