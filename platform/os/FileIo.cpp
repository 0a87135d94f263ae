#include "platform/os/FileIo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {
namespace {

const char* const kNotRegular = "Not a regular file";

std::string Reason(int error)
{
    return std::strerror(error);
}

// A descriptor closed with its scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    ~Descriptor() { Reset(); }

    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0 && fd_ != fd)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

Descriptor OpenFolderPath(int at, const char* name)
{
    return Descriptor(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Where a save lands: a name in a folder held open.
struct SaveTarget
{
    Descriptor folder;
    std::string name;
    bool throughLink = false; // a link at the path's own name was followed
};

// The kernel's limit on links in one path.
constexpr int kMaxLinks = 40;

// The kernel's protected_symlinks rule. Anyone can plant a link in a
// world-writable sticky folder, so there only the user's own links and the
// folder owner's are trusted; elsewhere only people the user trusts can write.
bool MayFollowLink(int folder, const struct stat& link)
{
    struct stat owner
    {
    };
    if (fstat(folder, &owner) != 0)
        return false;
    const bool shared = (owner.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == owner.st_uid;
}

// Pushes the components of a path onto a stack, the first one last. A trailing
// '/' keeps a "." so that the name before it must be a folder.
void PushComponents(const std::string& path, std::vector<std::string>& pending)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        const size_t slash = std::min(path.find('/', begin), path.size());
        if (slash > begin)
            parts.push_back(path.substr(begin, slash - begin));
        else if (slash == path.size() && !parts.empty())
            parts.push_back(".");
        begin = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::string ReadLinkAt(int folder, const std::string& name)
{
    std::string text(PATH_MAX, '\0');
    const ssize_t length = readlinkat(folder, name.c_str(), &text[0], text.size());
    text.resize(length > 0 && static_cast<size_t>(length) < text.size() ? static_cast<size_t>(length) : 0);
    return text;
}

// Walks the path one component at a time as the kernel would, holding each
// folder open, so the checks made on the way stay true up to the rename.
bool ResolveSaveTarget(const std::string& path, SaveTarget& target, std::string& error)
{
    std::vector<std::string> pending;
    PushComponents(path, pending);
    Descriptor folder = OpenFolderPath(AT_FDCWD, path[0] == '/' ? "/" : ".");
    std::string shown = path[0] == '/' ? "" : "."; // the folder, for messages
    SaveTarget ownLink;                            // the link at the path's own name
    int links = 0;
    const auto fail = [&](int code) {
        if (ownLink.folder.Get() < 0) {
            error = Reason(code);
            return false;
        }
        target = std::move(ownLink); // a link that leads nowhere is replaced itself
        return true;
    };
    if (folder.Get() < 0)
        return fail(errno);
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        const bool last = pending.empty();
        struct stat info
        {
        };
        if (fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last || ownLink.folder.Get() >= 0)
                return fail(errno);
            info.st_mode = S_IFREG; // a new file
        }
        if (S_ISLNK(info.st_mode)) {
            if (!MayFollowLink(folder.Get(), info)) {
                error = "\"" + shown + "/" + part +
                        "\" is a symbolic link of another user in a shared folder; it is not followed";
                return false;
            }
            if (++links > kMaxLinks)
                return fail(ELOOP);
            if (last && ownLink.folder.Get() < 0) {
                ownLink.folder = Descriptor(fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
                ownLink.name = part;
            }
            const std::string text = ReadLinkAt(folder.Get(), part);
            if (text.empty())
                return fail(EINVAL);
            PushComponents(text, pending);
            if (text[0] == '/') {
                folder = OpenFolderPath(AT_FDCWD, "/");
                if (folder.Get() < 0)
                    return fail(errno);
                shown.clear();
            }
            continue;
        }
        if (last) {
            target.folder = std::move(folder);
            target.name = part;
            target.throughLink = ownLink.folder.Get() >= 0;
            return true;
        }
        if (!S_ISDIR(info.st_mode))
            return fail(ENOTDIR);
        folder = OpenFolderPath(folder.Get(), part.c_str());
        if (folder.Get() < 0)
            return fail(errno);
        shown += "/" + part;
    }
    error = Reason(EISDIR); // the path names a folder
    return false;
}

std::string TemporaryPrefix(const std::string& name)
{
    return "." + name + ".";
}

// The process that wrote a temporary file of the named file, from its name;
// 0 for any other name.
pid_t WriterOf(const char* entry, const std::string& prefix)
{
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0)
        return 0;
    const char* rest = entry + prefix.size();
    if (!std::isdigit(static_cast<unsigned char>(rest[0])))
        return 0;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(rest, &end, 10);
    if (*end != '-' || !std::isdigit(static_cast<unsigned char>(end[1])) || pid > INT_MAX)
        return 0;
    std::strtoul(end + 1, &end, 10);
    return std::strcmp(end, ".tmp") == 0 ? static_cast<pid_t>(pid) : 0;
}

// A writer keeps its temporary file locked until it closes it. The lock also
// speaks for a writer this process cannot see: in another pid namespace, or on
// another machine sharing the folder.
bool LockedByAWriter(int folder, const char* name)
{
    const Descriptor file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return file.Get() >= 0 && flock(file.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A save killed half-way leaves its temporary file, and nothing else would
// ever remove it. Only the user's own files of this one name are touched, and
// only when the process that wrote them is gone and no one holds them locked.
void RemoveAbandonedTemporaries(int folder, const std::string& name)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return;
    }
    const std::string prefix = TemporaryPrefix(name);
    std::vector<std::string> abandoned;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = WriterOf(entry->d_name, prefix);
        if (writer > 0 && writer != getpid() && kill(writer, 0) != 0 && errno == ESRCH)
            abandoned.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& entry : abandoned) {
        struct stat info
        {
        };
        if (fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid() && !LockedByAWriter(folder, entry.c_str()))
            unlinkat(folder, entry.c_str(), 0);
    }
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
        unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (folder_ >= 0)
        close(folder_);
    folder_ = -1;
}

bool AtomicFileWriter::Open()
{
    Discard();
    if (path_.empty())
        return Fail(Reason(ENOENT));
    SaveTarget target;
    std::string reason;
    if (!ResolveSaveTarget(path_, target, reason))
        return Fail(reason);
    folder_ = target.folder.Release();
    name_ = target.name;
    struct stat old
    {
    };
    bool exists = fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Fail(Reason(EISDIR));
    if (exists && !S_ISREG(old.st_mode)) {
        // A link to a pipe or a device names no file to replace. A pipe or a
        // device node standing in the file's own place holds nothing to keep:
        // the new file takes its place, so settings can be saved again. So
        // does a link that leads nowhere.
        if (target.throughLink && !S_ISLNK(old.st_mode))
            return Fail(kNotRegular);
        exists = false;
    }
    RemoveAbandonedTemporaries(folder_, name_);

    // A hidden name beside the target, so the rename stays within one file system.
    static std::atomic<unsigned> counter{0};
    const std::string stem = TemporaryPrefix(name_) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string candidate = stem + std::to_string(counter++) + ".tmp";
        // 0666 lets the user's umask decide for a new file, as any other created file.
        fd_ = openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            temporary_ = candidate;
        else if (errno != EEXIST)
            return Fail(Reason(errno));
    }
    if (fd_ < 0)
        return Fail(Reason(EEXIST));
    // Tells a later save that this file is still being written. Where the
    // file system has no locks, the process id alone speaks for the writer.
    flock(fd_, LOCK_EX | LOCK_NB);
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
    if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
        return Fail(Reason(errno));
    temporary_.clear();
    // Makes the rename itself durable. Some file systems cannot sync a folder;
    // the new file is in place either way.
    const Descriptor folder(openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        fsync(folder.Get());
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
