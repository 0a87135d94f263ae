#include "platform/os/FileIo.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

const char* const kNotRegular = "Not a regular file";

std::string Reason(int error)
{
    return std::strerror(error);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save really replaces: a symbolic link's target when it names one.
std::string ResolvedTarget(const std::string& path)
{
    struct stat info
    {
    };
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path; // a dangling link is replaced itself
}

} // namespace

int OpenRegularFileForReading(const std::string& path, std::string& error, bool* missing)
{
    if (missing)
        *missing = false;
    // Non-blocking: a named pipe would otherwise wait in open() for a writer that never comes.
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = path.empty() ? ENOENT : errno;
        if (missing)
            *missing = code == ENOENT;
        error = Reason(code);
        return -1;
    }
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = kNotRegular;
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error, int64_t maxBytes,
                     bool* missing)
{
    bytes.clear();
    const int fd = OpenRegularFileForReading(path, error, missing);
    if (fd < 0)
        return false;
    bool ok = true;
    char buffer[65536];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = Reason(errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // The size on disk is not trusted: a file may grow while it is read.
        if (static_cast<int64_t>(bytes.size()) + got > maxBytes) {
            error = Reason(EFBIG);
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

bool AtomicFileWriter::Fail(const std::string& reason)
{
    error_ = reason;
    Discard();
    return false;
}

void AtomicFileWriter::Discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFileWriter::Open()
{
    Discard();
    if (path_.empty())
        return Fail(Reason(ENOENT));
    target_ = ResolvedTarget(path_);
    struct stat old
    {
    };
    bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Fail(Reason(EISDIR));
    if (exists && !S_ISREG(old.st_mode)) {
        // A link to a pipe or a device names no file to replace. A pipe or a
        // device node standing in the file's own place holds nothing to keep:
        // the new file takes its place, so settings can be saved again.
        if (target_ != path_)
            return Fail(kNotRegular);
        exists = false;
    }

    // A hidden name beside the target, so the rename stays within one file system.
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(target_) + "/." + NameOf(target_) + ".";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string candidate =
            stem + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        // 0666 lets the user's umask decide for a new file, as any other created file.
        fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            temporary_ = candidate;
        else if (errno != EEXIST)
            return Fail(Reason(errno));
    }
    if (fd_ < 0)
        return Fail(Reason(EEXIST));
    if (exists) {
        // The new file takes the old one's place, so it keeps its permissions and owner.
        fchmod(fd_, old.st_mode & 07777);
        if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Only the super-user may give a file away; others keep their own.
        }
    }
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (fd_ < 0)
        return Fail(error_.empty() ? Reason(EBADF) : error_);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Fail(Reason(written < 0 ? errno : ENOSPC));
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (fd_ < 0)
        return Fail(error_.empty() ? Reason(EBADF) : error_);
    // A full disk may only show when the data is flushed or the file closed.
    if (fsync(fd_) != 0)
        return Fail(Reason(errno));
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0)
        return Fail(Reason(errno));
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(Reason(errno));
    temporary_.clear();
    // Makes the rename itself durable. Some file systems cannot sync a folder;
    // the new file is in place either way.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error)
{
    AtomicFileWriter writer(path);
    const bool ok = writer.Open() && writer.Write(data, size) && writer.Commit();
    if (!ok)
        error = writer.Error();
    return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

bool CreateNewFile(const std::string& path)
{
    const int fd =
        path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace os
