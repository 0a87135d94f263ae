/*
 * Thin POSIX wrappers for the support library. Every read goes through OpenRegularFileForReading,
 * so only regular files are opened and no open waits on a pipe. The copy writes through
 * AtomicFileWriter, so a failed copy leaves the old target in place. The folder listing filters
 * names with a case-insensitive wildcard matcher and sorts them. No state is shared between the
 * functions, so each call stands alone.
 */
#include "platform/os/FileSystem.h"

#include "platform/os/FileIo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

std::string ExecutablePath()
{
    std::string buffer(PATH_MAX, '\0');
    // readlink writes no terminating null, so the string is cut to the length it returns.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0)
        return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

std::string CurrentFolder()
{
    // getcwd given no buffer allocates one of the needed size, which the unique_ptr frees.
    std::unique_ptr<char, decltype(&std::free)> folder(getcwd(nullptr, 0), &std::free);
    return folder ? std::string(folder.get()) : std::string();
}

bool CanOpenForReading(const std::string& path)
{
    std::string error;
    const int fd = OpenRegularFileForReading(path, error);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool ReadFileStart(const std::string& path, int64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    std::string error;
    const int fd = OpenRegularFileForReading(path, error);
    if (fd < 0)
        return false;
    // A negative maxBytes becomes 0, so nothing is read and any openable regular file gives true
    // with no bytes.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(maxBytes, 0)));
    size_t got = 0;
    bool ok = true;
    // A short read is not the end: the loop runs until the buffer is full or read returns 0. For
    // example, maxBytes 100 on a 40-byte file gives 40 bytes. On a read error the bytes are
    // emptied.
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(ok ? got : 0);
    return ok;
}

bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolder(const std::string& path)
{
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool CopyFileReplacing(const std::string& sourcePath, const std::string& targetPath)
{
    std::string error;
    const int input = OpenRegularFileForReading(sourcePath, error);
    if (input < 0)
        return false;
    struct stat source
    {
    }, existing{};
    // stat follows links and device plus inode are compared, so a hard or symbolic link to the
    // source also counts as the same file.
    if (fstat(input, &source) == 0 && stat(targetPath.c_str(), &existing) == 0 &&
        source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) {
        close(input); // a file copied onto itself: nothing to do, and nothing done
        return false;
    }
    AtomicFileWriter target(targetPath);
    // When Open fails the loop never runs and Commit is skipped; the writer's destructor removes
    // its temporary file on any failure.
    bool ok = target.Open();
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = target.Write(buffer, static_cast<size_t>(got));
    }
    close(input);
    return ok && target.Commit();
}

bool DeleteFile(const std::string& path)
{
    // IsFolder follows links, so a symbolic link to a folder is refused as well.
    if (path.empty() || IsFolder(path))
        return false;
    return unlink(path.c_str()) == 0;
}

namespace {

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool Match(const char* name, const char* pattern)
{
    // Iterative matcher with one backtrack point for the last '*'.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    // A '*' records where to resume. On a mismatch the star takes one more character of the name.
    // For example, "a*c" against "abxc" retries at "xc", then at "c", and matches.
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

} // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern)
{
    // Match alone would need a '.' in the name, so names without one are let through here.
    if (pattern == "*.*")
        return true;
    return Match(name.c_str(), pattern.c_str());
}

std::vector<FolderItem> ListFolder(const std::string& folder, const std::string& pattern)
{
    std::vector<FolderItem> items;
    if (folder.empty())
        return items;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return items;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !MatchesWildcard(name, pattern))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info
        {
        };
        // lstat does not follow the link but IsFolder does, so a link to a folder sets both flags.
        const bool isLink = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        items.push_back({name, IsFolder(path), isLink});
    }
    closedir(dir);
    // Names are ordered ignoring letter case; ties fall back to byte order, so "A" always comes
    // before "a".
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) {
        const auto less = [](char x, char y) { return Lower(x) < Lower(y); };
        if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), less))
            return true;
        if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), less))
            return false;
        return a.name < b.name;
    });
    return items;
}

} // namespace os
