#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

std::string ExecutablePath()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0)
        return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

bool CanOpenForReading(const std::string& path)
{
    if (path.empty())
        return false;
    // Non-blocking, so a named pipe answers at once instead of waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // A folder opens for reading on Linux; it is not a file.
    const bool isFile = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    close(fd);
    return isFile;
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

namespace {

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool CopyFileReplacing(const std::string& sourcePath, const std::string& targetPath)
{
    if (!CanOpenForReading(sourcePath) || IsFolder(targetPath))
        return false;
    struct stat source
    {
    }, target{};
    // Opening the target for writing would empty a source that is the same file.
    if (stat(sourcePath.c_str(), &source) == 0 && stat(targetPath.c_str(), &target) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino)
        return false;
    FilePtr input(std::fopen(sourcePath.c_str(), "rb"));
    if (!input)
        return false;
    std::FILE* rawTarget = std::fopen(targetPath.c_str(), "wb");
    if (!rawTarget)
        return false;
    char buffer[65536];
    bool ok = true;
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, input.get())) > 0) {
        if (std::fwrite(buffer, 1, got, rawTarget) != got) {
            ok = false;
            break;
        }
    }
    if (std::ferror(input.get()))
        ok = false;
    if (std::fclose(rawTarget) != 0)
        ok = false;
    if (!ok)
        unlink(targetPath.c_str()); // a half-copied target would look like a real one next time
    return ok;
}

bool DeleteFile(const std::string& path)
{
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
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

} // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern)
{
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
        items.push_back({name, IsFolder(folder + "/" + name)});
    }
    closedir(dir);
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
