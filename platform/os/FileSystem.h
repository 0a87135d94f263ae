#pragma once

// Files and folders for the support library. Every function returns a result
// and never throws; paths are POSIX paths and are passed to the system as given.

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// The full file name of the running executable (from /proc/self/exe), or "".
std::string ExecutablePath();

// The process's current folder, or "".
std::string CurrentFolder();

// True when the path names a regular file that can be opened for reading; a
// folder, a named pipe, a device, a missing file or one that cannot be opened
// gives false. Never blocks.
bool CanOpenForReading(const std::string& path);

// Reads at most maxBytes from the start of a regular file, without blocking (a
// named pipe or a device is refused). False when it cannot be opened or read.
bool ReadFileStart(const std::string& path, int64_t maxBytes, std::string& bytes);

// True when the path names an existing folder (symbolic links followed).
bool IsFolder(const std::string& path);

// Creates one folder (not its parents); true when it was created.
bool MakeFolder(const std::string& path);

// Copies a regular file, replacing an existing target; true when the whole
// file was copied. A failed copy leaves the old target as it was.
bool CopyFileReplacing(const std::string& sourcePath, const std::string& targetPath);

// Deletes a file (never a folder); true when it was deleted.
bool DeleteFile(const std::string& path);

struct FolderItem
{
    std::string name;
    bool isFolder = false; // also for a link to a folder
    bool isLink = false;
};

// The entries of a folder whose names match the pattern ('*' and '?', letter
// case ignored; "*.*" matches every name, as the Windows file search does), in
// name order. "." and ".." are never listed. An unreadable or missing folder
// gives an empty list.
std::vector<FolderItem> ListFolder(const std::string& folder, const std::string& pattern);

// Wildcard match of a file name against one pattern, letter case ignored.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

} // namespace os
