#pragma once

// Folder aliases ("%MYDOCUMENTS%", "%APPDATA%", ...) and the removal of the
// per-user copy of a file below the programs folder. Which Linux folder each
// alias gives is decided in platform/os/SpecialFolders.cpp.

#include <string>

// Replaces every known alias; true when some alias was replaced.
bool ExpandFolderAliases(std::string& text);
bool ExpandEnvironmentAlias(std::string& text, const char* alias);
bool ExpandSpecialFolderAlias(std::string& text, const char* alias, int csidl, int fallbackCsidl);
std::string GetSpecialFolder(int csidl, std::string suffix);
// Windows keeps a per-user "VirtualStore" copy of a file that a program wrote
// below its programs folder without the right to. Linux has no such copies, so
// this deletes nothing and always gives false.
bool DeleteVirtualStoreCopy(std::string path);
