#pragma once

// The machine-wide registry, read only. On this platform it is an INI-style
// text file whose location the build sets (CMake cache KINEMO_REGISTRY_FILE):
//
//   [SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ZuZaduziz_is1]
//   InstallLocation=/opt/zuzaduziz/
//
// A section is a key path below HKEY_LOCAL_MACHINE; a line "name=value" is a
// value. Key paths and value names are matched without regard to letter case
// ('/' and '\' both separate key names). A value in double quotes keeps its
// blanks; a value beginning "dword:" or "hex" is not a string value.
// Lines beginning ';' or '#' are comments.

#include <string>

namespace os {

// The string value, or "" for a missing file, key or value, or a value that
// is not a string.
std::string ReadMachineRegistryString(const std::string& keyPath, const std::string& valueName);

// The registry file that is read.
std::string RegistryFilePath();

// For tests only: read this file in place of the built-in location ("" restores it).
void SetRegistryFileOverride(const std::string& path);

} // namespace os
