#pragma once

// A temporary file for what does not fit in memory, in a folder of the caller's choice. It never has a
// name there, so that nothing is left behind however the program ends (killed, crashed, out of power): its
// disk space goes back to the file system when the last descriptor closes. It is read and written at
// offsets, and the disk space of a range the caller no longer needs goes back while the file stays open.
// Or the same in memory. Also the free disk space and the available memory a caller sizes such files by.

#include <QString>
#include <QtGlobal>

namespace os {

class TScratchFile
{
public:
    TScratchFile();
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    // Makes the file in `folder` (created when missing); false when the folder cannot take it. The file is
    // made without a name (O_TMPFILE) where the file system can, else removed from the folder right after
    // it was made exclusively under a name nobody can guess.
    bool Open(const QString& folder);
    // Makes the file in memory (which the system may swap out like any other); false when it cannot.
    bool OpenInMemory();
    bool IsOpen() const { return fd_ >= 0; }
    // The file's descriptor, for a writer of its own; -1 when it is not open.
    int Descriptor() const { return fd_; }

    // Whole ranges or nothing: false on a short write (a full disk) or read.
    bool Write(qint64 offset, const void* data, qint64 bytes);
    bool Read(qint64 offset, void* data, qint64 bytes) const;
    // Frees the disk blocks under the range; the file keeps its length, and the range reads as zeros until
    // it is written again. False where the file system cannot.
    bool GiveBack(qint64 offset, qint64 bytes);
    bool Truncate(qint64 length);

private:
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
