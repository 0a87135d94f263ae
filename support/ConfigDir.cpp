#include "support/ConfigDir.h"

#include "platform/os/FileIo.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsVersion.h"
#include "support/FolderAliases.h"
#include "support/TextUtils.h"

#include <QtGlobal>
#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace {

// "ConfigDir.ini" holds a few short lines: of a file far larger only the
// start is read.
constexpr int64_t kMaxKeyFileBytes = 1024 * 1024;
constexpr size_t kMaxKeyFileLine = 2022; // the rest of a longer line is read as a further line

// Configuration paths come from files written for Windows too: both
// separators separate. A relative one is taken from the program folder, never
// from whatever the current folder happens to be.
std::string ConfigPath(std::string path, const std::string& exeDir)
{
    UseForwardSlashes(path);
    if (!path.empty() && path.front() != '/')
        path = exeDir + path;
    return path;
}

// The per-user documents form: the documents folder, then subPath.
std::string DocumentsForm(const std::string& subPath, const std::string& exeDir)
{
    std::string folder = "%MYDOCUMENTS%";
    ExpandFolderAliases(folder);
    AddTrailingBackslash(folder);
    return ConfigPath(folder + subPath + "/", exeDir);
}

std::string ProgramFolder(std::string exeDir)
{
    if (exeDir.empty())
        exeDir = GetExeFolder();
    UseForwardSlashes(exeDir);
    AddTrailingBackslash(exeDir);
    return exeDir;
}

// The first-run copy takes a handful of sample files; these bounds keep a
// strange seed folder from filling the disk.
constexpr int kMaxCopyDepth = 16;

struct TreeCopy
{
    std::string sourceRoot; // both resolved, without links
    std::string targetRoot;
    int64_t bytesLeft = kMaxFolderCopyBytes;
};

std::string RealPath(const std::string& path)
{
    std::error_code error;
    const std::string real = std::filesystem::canonical(path, error).string();
    return error ? std::string() : real;
}

bool IsWithin(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path[folder.size()] == '/' || folder == "/");
}

// Nothing here may show a message, but a seed the copy leaves out is not
// left out silently.
void ReportLeftOut(const std::string& what, const std::string& why)
{
    qWarning("Kinemo: the first-run copy left out %s: %s", what.c_str(), why.c_str());
}

void CopyTree(const std::string& source, const std::string& target, int depth, TreeCopy& copy)
{
    for (const auto& item : os::ListFolder(source, "*.*")) {
        const std::string from = source + "/" + item.name;
        const std::string to = target + "/" + item.name;
        if (item.isLink) {
            // A linked folder may lead out of the seed or round in a loop; a
            // linked file is taken only from inside the seed.
            if (item.isFolder || !IsWithin(RealPath(from), copy.sourceRoot))
                continue;
        }
        if (item.isFolder) {
            // The target inside the source (a configuration folder below the
            // seed) must not be copied into itself.
            if (RealPath(from) == copy.targetRoot || FolderExists(to))
                continue;
            if (depth >= kMaxCopyDepth) {
                ReportLeftOut(from + " and everything in it",
                              "more than " + std::to_string(kMaxCopyDepth) + " folder levels deep");
                continue;
            }
            if (CreateFolderPath(to) && FolderExists(to))
                CopyTree(from, to, depth + 1, copy);
        } else if (!FileOrUncExists(to)) {
            std::error_code error;
            const auto size = static_cast<int64_t>(std::filesystem::file_size(from, error));
            if (error)
                continue;
            if (size > copy.bytesLeft) {
                ReportLeftOut(from,
                              "the copy takes at most " + std::to_string(kMaxFolderCopyBytes >> 20) + " MiB");
                continue;
            }
            if (CopyFilePath(from, to))
                copy.bytesLeft -= size;
        }
    }
}

} // namespace

bool ReadKeyValue(std::string file, std::string key, std::string& value)
{
    value.clear();
    std::string bytes;
    if (!os::ReadFileStart(file, kMaxKeyFileBytes, bytes))
        return false;
    size_t at = 0;
    std::string line;
    while (NextLine(bytes, at, kMaxKeyFileLine, line)) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
            line.pop_back();
        if (line.size() < 3 || line.compare(0, 2, "//") == 0)
            continue;
        std::string lineKey;
        SplitNextToken(line, lineKey, '=');
        if (lineKey == key) {
            value = line;
            return true;
        }
    }
    return false;
}

bool ResolveConfigDir(std::string exeDir, std::string& configDir, bool createMissing, std::string appName,
                      std::string subPath, bool& portable)
{
    exeDir = ProgramFolder(exeDir);
    const std::string keyFile = exeDir + "ConfigDir.ini";

    portable = false;
    std::string value;
    if (ReadKeyValue(keyFile, "PORTABLE", value) && value != "false" && value != "FALSE")
        portable = true;

    const std::string defaultFolder = !portable && IsVistaOrLater() ? DocumentsForm(subPath, exeDir) : exeDir;
    configDir = defaultFolder;

    // Key files are written for Windows too, where no folder name holds a
    // double quote: such a folder is taken when it exists, but never made.
    bool canBeMade = true;
    if (ReadKeyValue(keyFile, "CONFIGDIR", value)) {
        std::string folder = value;
        ExpandFolderAliases(folder);
        UseForwardSlashes(folder);
        if (folder == ".")
            folder = exeDir;
        else if (folder.compare(0, 2, "./") == 0)
            folder = exeDir + "/" + folder.substr(2);
        ReplaceAll(folder, "%EXEDIR%", exeDir);
        ReplaceAll(folder, "%APPDIR%", exeDir);
        if (!folder.empty()) {
            AddTrailingBackslash(folder);
            // Looked for in the folder as the value gives it, so that where the
            // program is installed does not decide.
            if (value.back() == '%' && value.find("%EXEDIR%") == std::string::npos &&
                value.find("%APPDIR%") == std::string::npos && !appName.empty() &&
                folder.find(appName) == std::string::npos)
                folder += subPath + "/";
            configDir = ConfigPath(folder, exeDir);
            canBeMade = value.find('"') == std::string::npos;
        }
    }

    if (createMissing && !FolderExists(configDir)) {
        if (canBeMade)
            CreateFolderPath(configDir);
        if (!FolderExists(configDir))
            configDir = defaultFolder;
    }

    AddTrailingBackslash(configDir);
    if (IsFolderWritable(configDir))
        return true;

    configDir = DocumentsForm(subPath, exeDir);
    AddTrailingBackslash(configDir);
    return IsFolderWritable(configDir);
}

bool EnsureConfigFile(std::string exeDir, std::string fileName, std::string configDir, bool createMissing)
{
    exeDir = ProgramFolder(exeDir);
    const std::string source = exeDir + fileName;
    bool result = true;
    if (FileOrUncExists(source)) {
        configDir = ConfigPath(configDir, exeDir);
        AddTrailingBackslash(configDir);
        if (configDir != exeDir) {
            if (!FolderExists(configDir) && createMissing)
                CreateFolderPath(configDir);
            if (!FolderExists(configDir)) {
                result = false;
            } else {
                const std::string target = configDir + fileName;
                if (!FileOrUncExists(target))
                    result = CopyFilePath(source, target);
            }
        }
    }
    DeleteVirtualStoreCopy(source);
    return result;
}

bool EnsureConfigSubfolder(std::string subFolder, std::string targetDir, std::string sourceDir)
{
    UseForwardSlashes(subFolder);
    UseForwardSlashes(targetDir);
    UseForwardSlashes(sourceDir);
    AddTrailingBackslash(targetDir);
    const std::string target = targetDir + subFolder;
    if (FolderExists(target))
        return true;
    CreateFolderPath(target);
    if (!FolderExists(target))
        return false;
    if (sourceDir.empty())
        return true;
    AddTrailingBackslash(sourceDir);
    const std::string source = sourceDir + subFolder;
    if (FolderExists(source))
        CopyFolderTree(source, target);
    return true;
}

bool CopyFolderTree(std::string sourceDir, std::string targetDir)
{
    TreeCopy copy;
    copy.sourceRoot = RealPath(sourceDir);
    copy.targetRoot = RealPath(targetDir);
    if (!copy.sourceRoot.empty() && !copy.targetRoot.empty() && FolderExists(copy.sourceRoot))
        CopyTree(sourceDir, targetDir, 0, copy);
    return true;
}

bool CopyFilePath(std::string sourcePath, std::string targetPath)
{
    return os::CopyFileReplacing(sourcePath, targetPath);
}

bool DeleteFilePath(std::string path)
{
    return os::DeleteFile(path);
}

bool CreateFolderPath(std::string path)
{
    UseForwardSlashes(path);
    // A leading separator survives the split so an absolute path stays absolute.
    std::string built = !path.empty() && path.front() == '/' ? "/" : "";
    std::string part;
    while (SplitNextToken(path, part, '/')) {
        if (part.empty())
            continue;
        built += part + "/";
        if (!os::IsFolder(built) && !os::MakeFolder(built))
            return false;
    }
    return true;
}

bool IsFolderWritable(std::string folder)
{
    if (folder.empty())
        return false;
    // Only a file this probe made itself is ever removed: never one that was
    // there before, and never through a symbolic link planted under the name.
    // Something already under the probe's name says nothing about the folder,
    // so a name of this process's own is tried next.
    for (const std::string& probe : {folder + "/" + kConfigDirProbeFile,
                                     folder + "/" + kConfigDirProbeFile + "." + std::to_string(getpid())}) {
        if (os::CreateNewFile(probe)) {
            DeleteFilePath(probe);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool IsVistaOrLater()
{
    return os::IsVistaOrLater();
}

bool FolderExists(const char* path)
{
    return path && os::IsFolder(path);
}

bool FolderExists(const std::string& path)
{
    return os::IsFolder(path);
}

void UnixTimeToFileTime(int32_t seconds, FILETIME& fileTime)
{
    const int64_t ticks = int64_t(seconds) * 10000000 + 116444736000000000LL;
    fileTime.dwLowDateTime = static_cast<uint32_t>(ticks & 0xFFFFFFFF);
    fileTime.dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}
