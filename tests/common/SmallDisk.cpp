/*
 * Gives a folder where files cannot grow past a size. It mounts a tmpfs of that size there when it
 * can; otherwise it lowers the process's file size limit and ignores SIGXFSZ. The destructor
 * undoes whichever was done. LookAtFiles measures the files the process holds open in a folder.
 */
#include "tests/common/SmallDisk.h"

#include "tests/common/HermeticEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>

namespace kinemo::test {

TSmallDisk::TSmallDisk(qint64 bytes, Kind kind)
    : folder_(QString::fromStdString(MakeTempFolder("small-disk"))), bytes_(bytes)
{
    // For 1 MiB this reads "size=1048576,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ =
        kind == Kind::TmpfsWherePossible && mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs",
                                                  MS_NOSUID | MS_NODEV, options.constData()) == 0;
    if (mounted_)
        return;
    getrlimit(RLIMIT_FSIZE, &savedLimit_);
    struct rlimit limit = savedLimit_;
    limit.rlim_cur = rlim_t(bytes);
    limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    // With the signal ignored, an oversized write fails with an error instead of the signal ending
    // the process.
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
}

TSmallDisk::~TSmallDisk()
{
    if (mounted_)
        umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    if (limited_)
        setrlimit(RLIMIT_FSIZE, &savedLimit_);
    if (!mounted_)
        std::signal(SIGXFSZ, savedSignal_);
}

FolderFiles LookAtFiles(const QString& folder)
{
    // Through the process's open files: a temporary file may have no name in the folder until asked for.
    FolderFiles files;
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString path = descriptors.filePath(fd);
        struct stat status;
        // The symlink target of each descriptor is matched against the folder's absolute path, and
        // only regular files count.
        if (!QFileInfo(path).symLinkTarget().startsWith(prefix) ||
            stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        ++files.count;
        files.largestSize = std::max(files.largestSize, qint64(status.st_size));
        // st_blocks counts 512-byte units, so a sparse file may take fewer bytes on disk than its
        // size.
        files.largestOnDisk = std::max(files.largestOnDisk, qint64(status.st_blocks) * 512);
    }
    return files;
}

} // namespace kinemo::test
