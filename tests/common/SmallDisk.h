#pragma once

// A folder on a small disk, for runs that must not fill it: a tmpfs of its own where the test may mount
// one (as root, or with the right to mount), otherwise a folder in which no file may grow past the size
// (RLIMIT_FSIZE for the time of the test, its signal ignored), which a writer meets as a full disk.

#include <QString>
#include <QtGlobal>
#include <sys/resource.h>

namespace kinemo::test {

class TSmallDisk
{
public:
    enum class Kind
    {
        TmpfsWherePossible,
        FileSizeLimit // always, so that a test may try both
    };
    explicit TSmallDisk(qint64 bytes, Kind kind = Kind::TmpfsWherePossible);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    const QString& Folder() const { return folder_; }
    // A file system of its own, whose free space is the size; false for the file size limit.
    bool Mounted() const { return mounted_; }
    // The most one file in the folder may take: the whole disk, or the file size limit.
    qint64 Bytes() const { return bytes_; }

private:
    QString folder_;
    qint64 bytes_;
    bool mounted_ = false;
    bool limited_ = false;
    struct rlimit savedLimit_ = {};
    void (*savedSignal_)(int) = nullptr;
};

// The largest size, and the most disk blocks, of the files this process has open in a folder now.
struct FolderFiles
{
    qint64 largestSize = 0;
    qint64 largestOnDisk = 0;
    int count = 0;
};
FolderFiles LookAtFiles(const QString& folder);

} // namespace kinemo::test
