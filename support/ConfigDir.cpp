#include "support/ConfigDir.h"

#include "platform/os/FileSystem.h"
#include "platform/os/OsVersion.h"
#include "support/FolderAliases.h"
#include "support/TextUtils.h"

#include <cstdio>
#include <memory>

namespace {

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The per-user documents form: the documents folder, then subPath.
std::string DocumentsForm(const std::string& subPath)
{
    std::string folder = "%MYDOCUMENTS%";
    ExpandFolderAliases(folder);
    AddTrailingBackslash(folder);
    return folder + subPath + "/";
}

std::string ProgramFolder(std::string exeDir)
{
    if (exeDir.empty())
        exeDir = GetExeFolder();
    AddTrailingBackslash(exeDir);
    return exeDir;
}

} // namespace

bool ReadKeyValue(std::string file, std::string key, std::string& value)
{
    value.clear();
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        return false;
    char buffer[2023]; // at most 2022 bytes a line; the rest comes as a further line
    while (std::fgets(buffer, sizeof buffer, stream.get())) {
        std::string line(buffer);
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

    const std::string defaultFolder = !portable && IsVistaOrLater() ? DocumentsForm(subPath) : exeDir;
    configDir = defaultFolder;

    if (ReadKeyValue(keyFile, "CONFIGDIR", value)) {
        std::string folder = value;
        ExpandFolderAliases(folder);
        if (folder == ".")
            folder = exeDir;
        else if (folder.compare(0, 2, "./") == 0 || folder.compare(0, 2, ".\\") == 0)
            folder = exeDir + "/" + folder.substr(2);
        ReplaceAll(folder, "%EXEDIR%", exeDir);
        ReplaceAll(folder, "%APPDIR%", exeDir);
        if (!folder.empty()) {
            configDir = folder;
            AddTrailingBackslash(configDir);
            if (!value.empty() && value.back() == '%' && value.find("%EXEDIR%") == std::string::npos &&
                value.find("%APPDIR%") == std::string::npos && !appName.empty() &&
                configDir.find(appName) == std::string::npos)
                configDir += subPath + "/";
        }
    }

    if (!FolderExists(configDir) && createMissing) {
        CreateFolderPath(configDir);
        if (!FolderExists(configDir))
            configDir = defaultFolder;
    }

    AddTrailingBackslash(configDir);
    if (IsFolderWritable(configDir))
        return true;

    configDir = DocumentsForm(subPath);
    AddTrailingBackslash(configDir);
    return IsFolderWritable(configDir);
}

bool EnsureConfigFile(std::string exeDir, std::string fileName, std::string configDir, bool createMissing)
{
    exeDir = ProgramFolder(exeDir);
    const std::string source = exeDir + fileName;
    bool result = true;
    if (FileOrUncExists(source)) {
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
    for (const auto& item : os::ListFolder(sourceDir, "*.*")) {
        const std::string source = sourceDir + "/" + item.name;
        const std::string target = targetDir + "/" + item.name;
        if (item.isFolder)
            EnsureConfigSubfolder("", target, source);
        else if (!FileOrUncExists(target))
            CopyFilePath(source, target);
    }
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
    const std::string probe = folder + "/" + kConfigDirProbeFile;
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file)
        return false;
    std::fclose(file);
    DeleteFilePath(probe);
    return true;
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
