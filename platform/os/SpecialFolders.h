#pragma once

// Environment variables and the special folders that the folder aliases stand
// for. The numbers are the Windows CSIDL numbers the aliases were designed
// with; SpecialFolderPath maps each to its Linux folder (the table is in
// SpecialFolders.cpp).

#include <string>

namespace os {

enum Csidl : int
{
    kCsidlPersonal = 0x05,      // the user's documents
    kCsidlFavorites = 0x06,     // no counterpart: ""
    kCsidlStartMenu = 0x0B,     // $XDG_DATA_HOME/applications
    kCsidlDrives = 0x11,        // a virtual folder: always ""
    kCsidlAppData = 0x1A,       // $XDG_CONFIG_HOME
    kCsidlCommonAppData = 0x23, // $XDG_DATA_HOME
    kCsidlSystem = 0x25,        // no counterpart: ""
    kCsidlProgramFiles = 0x26,  // /opt
    kCsidlMyPictures = 0x27,    // the user's pictures
    kCsidlProfile = 0x28,       // $HOME
};

// The value of an environment variable; "" when it is unset.
std::string EnvironmentValue(const std::string& name);

// Makes HOME name the user's home for all the process does (Qt's standard locations and the libraries' own
// files among them) when it is unset or empty: the password database's. Where that has none either, a new
// folder of the user's alone in the temporary folder stands in, so that nothing is written outside a
// folder of the user's own; `standIn` then names it and the result is false. Called at start, before any
// thread is started.
bool SettleHomeFolder(std::string& standIn);

// Removes `folder` with all it holds once this process has ended, however it ends: at exit (a return from
// main included) by this process itself, and when it is killed or crashes by a small watcher process that
// waits for it to go. Called at start, before any thread is started.
void RemoveFolderWhenProcessEnds(const std::string& folder);

// The folder a CSIDL number stands for, without a trailing separator (the
// root keeps its own); "" when it has no folder on this system.
std::string SpecialFolderPath(int csidl);

} // namespace os
