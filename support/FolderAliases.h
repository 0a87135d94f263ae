#pragma once

// Folder aliases ("%MYDOCUMENTS%", "%APPDATA%", ...) and the removal of the
// per-user VirtualStore copy of a file below the programs folder. Which Linux
// folder each alias gives is decided in platform/os/SpecialFolders.cpp.

#include <string>

// Replaces every known alias; true when some alias was replaced.
bool ExpandFolderAliases(std::string& text);
bool ExpandEnvironmentAlias(std::string& text, const char* alias);
bool ExpandSpecialFolderAlias(std::string& text, const char* alias, int csidl, int fallbackCsidl);
std::string GetSpecialFolder(int csidl, std::string suffix);
// True when a per-user copy of path existed (it is then deleted).
bool DeleteVirtualStoreCopy(std::string path);
