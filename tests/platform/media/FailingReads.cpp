/*
 * Arms a process-wide read() replacement that fails with EIO for one file, matched by device and
 * inode, from a byte offset on. Constructing a FailingReads arms it; destroying it disarms it.
 */
#include "tests/platform/media/FailingReads.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> armed{false};
dev_t failingDevice = 0;
ino_t failingInode = 0;
off_t failingFrom = 0;

} // namespace

namespace kinemo::test {

FailingReads::FailingReads(const QString& file, qint64 from)
{
    struct stat status = {};
    // A file that cannot be stat'ed leaves reads unarmed.
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return;
    failingDevice = status.st_dev;
    failingInode = status.st_ino;
    failingFrom = off_t(from);
    armed = true;
}

FailingReads::~FailingReads()
{
    armed = false;
}

} // namespace kinemo::test

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    if (armed) {
        struct stat status = {};
        if (::fstat(fd, &status) == 0 && status.st_dev == failingDevice && status.st_ino == failingInode) {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            // A read that only overlaps the limit fails too: with from at 1000, a 200-byte read at
            // 900 reaches 1100.
            if (at >= 0 && at + off_t(count) > failingFrom) {
                errno = EIO;
                return -1;
            }
        }
    }
    // Calling the kernel directly avoids entering this function again.
    return ::syscall(SYS_read, fd, buffer, count);
}
