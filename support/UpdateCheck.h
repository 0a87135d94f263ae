#pragma once

// The update check: the updater's redirect file, finding and starting the
// separate updater program, and the one registry value it needs.

#include "platform/os/Shell.h"

#include <string>
#include <vector>

std::string ReadRegistryString(std::string keyPath, std::string valueName);
bool WriteUpdaterRedirectFile(std::string appName, std::string exeDir);
// True when the updater was found and started; otherwise explains (unless
// boxTitle is ".") and offers the web pages.
bool LaunchUpdateCheck(std::string appName, os::WindowHandle owner, std::string scanDir,
                       std::string updaterDir, std::string extraArgs, std::string boxTitle,
                       bool forceNotFound);
std::string FindUpdaterExe(std::string scanDir, std::string updaterDir);
std::string LocateUpdaterFile(std::string scanDir, std::string updaterDir, std::string exeName);
std::string FindProgramWebPage(std::string folder);
std::string FindUpdateDescriptor(std::string folder);
std::string ReadWebPageTag(std::string filePath);
std::string ParentFolder(std::string path);

// The updater's argument list: extraArgs split at blanks outside double
// quotes, then "-check", "-closexits" and "-scandir=" + scanDir as one argument.
std::vector<std::string> BuildUpdaterArguments(const std::string& extraArgs, const std::string& scanDir);

// The updater's web page (a build setting).
std::string UpdaterWebPage();
