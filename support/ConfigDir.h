#pragma once

// The configuration folder: portable use, "ConfigDir.ini" in the program
// folder, the per-user documents form, and the first-run copies from the
// program folder (which never overwrite). Nothing here throws or shows anything.
// Configuration paths may use '/' or '\' as separators; a relative one is
// taken from the program folder.

#include <cstdint>
#include <string>

// Decides the configuration folder (always with a trailing separator) and
// whether "ConfigDir.ini" switches portable use on. An empty exeDir means the
// program folder. True when the final folder passed the writability probe.
bool ResolveConfigDir(std::string exeDir, std::string& configDir, bool createMissing, std::string appName,
                      std::string subPath, bool& portable);

// Copies exeDir + fileName into configDir when the source exists and the
// target does not. False only when configDir is missing or the copy failed.
bool EnsureConfigFile(std::string exeDir, std::string fileName, std::string configDir, bool createMissing);

// Makes targetDir/subFolder; when it had to be made, fills it with a copy of
// sourceDir/subFolder. True when the target folder exists at the end.
bool EnsureConfigSubfolder(std::string subFolder, std::string targetDir, std::string sourceDir);

// Copies the files and folders of sourceDir into targetDir, skipping what
// exists. No link is followed out of sourceDir and no linked folder at all; a
// target inside the source is not copied into itself; at most 16 levels deep
// and kMaxFolderCopyBytes altogether.
bool CopyFolderTree(std::string sourceDir, std::string targetDir);
inline constexpr int64_t kMaxFolderCopyBytes = 256 * 1024 * 1024;

// Reads one key of a "ConfigDir.ini"-style file; value is "" when not found.
bool ReadKeyValue(std::string file, std::string key, std::string& value);

bool CopyFilePath(std::string sourcePath, std::string targetPath);
bool DeleteFilePath(std::string path);
bool CreateFolderPath(std::string path);
bool IsFolderWritable(std::string folder);
bool IsVistaOrLater();
bool FolderExists(const char* path);
bool FolderExists(const std::string& path);

struct FILETIME
{
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};
void UnixTimeToFileTime(int32_t seconds, FILETIME& fileTime);

// The name of the writability probe file.
inline constexpr const char* kConfigDirProbeFile = "testing_configdir_writability.dat";
