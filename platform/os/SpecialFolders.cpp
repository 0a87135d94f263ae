#include "platform/os/SpecialFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace os {

// The folder aliases keep their Windows names; on Linux they stand for these folders:
//
//   alias                      CSIDL  folder on this system
//   "%SystemRoot%","%WinDir%"  -      the environment variable of that name (normally unset: "")
//   "%SystemDirectory%"        0x25   none: ""
//   "%MyDocuments%"/"%MYDOCUMENTS%" 5 the XDG documents folder (see UserDirectory)
//   "%MyPictures%"/"%MYPICTURES%" 0x27 the XDG pictures folder
//   "%ProgramFiles%"           0x26   /opt, where add-on programs are installed
//   "%StartMenu%"              0x0B   $XDG_DATA_HOME/applications (the menu's desktop entries)
//   "%Favorites%"              6      none: ""
//   "%APPDATA%"                0x1A   $XDG_CONFIG_HOME (default ~/.config); documents when unknown
//   "%PROFILE%"                0x28   $HOME; documents when unset (the program sets it at start,
//                                     see SettleHomeFolder)
//   "%COMMONAPPDATA%"          0x23   $XDG_DATA_HOME (default ~/.local/share): the machine-wide
//                                     data folders are not writable by a normal user, and every
//                                     program the user runs (the updater too) reads this one
//   "%Drives%"                 0x11   none, as on Windows: ""
//
// The fallbacks to the documents folder are applied by the alias expansion, not here.

std::string EnvironmentValue(const std::string& name)
{
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

namespace {

std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string PasswordDatabaseHome()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return error == 0 && found && found->pw_dir && found->pw_dir[0] == '/' ? std::string(found->pw_dir)
                                                                           : std::string();
}

std::string Home()
{
    return WithoutTrailingSeparator(EnvironmentValue("HOME"));
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string XdgBase(const char* variable, const char* belowHome)
{
    const std::string value = EnvironmentValue(variable);
    if (!value.empty() && value.front() == '/')
        return WithoutTrailingSeparator(value);
    const std::string home = Home();
    return home.empty() ? std::string() : home + belowHome;
}

// An XDG user folder ("DOCUMENTS", "PICTURES"): the XDG_<NAME>_DIR variable,
// then the line of user-dirs.dirs in the configuration home, then ~/<fallback>
// as Qt and most desktops do.
std::string UserDirectory(const std::string& name, const char* fallback)
{
    const std::string variable = "XDG_" + name + "_DIR";
    std::string value = EnvironmentValue(variable);
    if (value.empty() || value.front() != '/') {
        value.clear();
        const std::string configHome = XdgBase("XDG_CONFIG_HOME", "/.config");
        std::ifstream file(configHome.empty() ? std::string() : configHome + "/user-dirs.dirs");
        std::string line;
        while (value.empty() && std::getline(file, line)) {
            if (line.compare(0, variable.size() + 1, variable + "=") != 0)
                continue;
            std::string path = line.substr(variable.size() + 1);
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
                path = path.substr(1, path.size() - 2);
            if (path.compare(0, 5, "$HOME") == 0) {
                const std::string home = Home();
                if (home.empty())
                    continue;
                path = home + path.substr(5);
            }
            if (!path.empty() && path.front() == '/')
                value = path;
        }
    }
    if (value.empty()) {
        const std::string home = Home();
        if (!home.empty())
            value = home + "/" + fallback;
    }
    return WithoutTrailingSeparator(value);
}

} // namespace

bool SettleHomeFolder(std::string& standIn)
{
    standIn.clear();
    if (!EnvironmentValue("HOME").empty())
        return true;
    std::string home = PasswordDatabaseHome();
    const bool known = !home.empty();
    if (!known) {
        // Without HOME every library falls back to the root of the file system.
        std::string temporary = EnvironmentValue("TMPDIR");
        if (temporary.empty() || temporary.front() != '/')
            temporary = "/tmp";
        std::string pattern = WithoutTrailingSeparator(temporary) + "/kinemo-home-XXXXXX";
        if (mkdtemp(pattern.data()))
            home = standIn = pattern;
    }
    if (!home.empty())
        setenv("HOME", home.c_str(), 1);
    return known;
}

namespace {

// Plain memory, not a std::string: static objects may be gone when the exit handlers run.
char* folderRemovedAtExit = nullptr;

void RemoveFolderAtExit()
{
    std::error_code ignored;
    std::filesystem::remove_all(folderRemovedAtExit, ignored);
}

// The watcher: in a session of its own, so that a signal to the program's process group (Ctrl+C in a
// terminal) does not end it too, holding nothing of the program's open but the read end of `ended`,
// which reads its end once the last process holding the write end, the program, has gone.
[[noreturn]] void WatchForTheEnd(int ended, const char* folder)
{
    setsid();
    const int nothing = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(nothing, fd);
    dup2(ended, 3);
    close_range(4, ~0u, 0);
    char byte;
    while (read(3, &byte, 1) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    _exit(0);
}

} // namespace

void RemoveFolderWhenProcessEnds(const std::string& folder)
{
    if (folder.empty() || folderRemovedAtExit)
        return;
    folderRemovedAtExit = strdup(folder.c_str());
    if (!folderRemovedAtExit)
        return;
    std::atexit(RemoveFolderAtExit);
    // The write end is closed on exec, so that no program this one starts keeps the watcher waiting.
    int ended[2];
    if (pipe2(ended, O_CLOEXEC) != 0)
        return;
    // Forked twice, so that the watcher is no child of the program's, which never waits for it.
    const pid_t middle = fork();
    if (middle == 0) {
        close(ended[1]);
        if (fork() == 0)
            WatchForTheEnd(ended[0], folderRemovedAtExit);
        _exit(0);
    }
    close(ended[0]);
    if (middle > 0)
        waitpid(middle, nullptr, 0);
    else
        close(ended[1]);
    // Otherwise the write end stays open as long as this process lives.
}

std::string SpecialFolderPath(int csidl)
{
    switch (csidl) {
    case kCsidlPersonal:
        return UserDirectory("DOCUMENTS", "Documents");
    case kCsidlMyPictures:
        return UserDirectory("PICTURES", "Pictures");
    case kCsidlProgramFiles:
        return "/opt";
    case kCsidlStartMenu: {
        const std::string data = XdgBase("XDG_DATA_HOME", "/.local/share");
        return data.empty() ? data : data + "/applications";
    }
    case kCsidlAppData:
        return XdgBase("XDG_CONFIG_HOME", "/.config");
    case kCsidlCommonAppData:
        return XdgBase("XDG_DATA_HOME", "/.local/share");
    case kCsidlProfile:
        return Home();
    default: // system folder, favourites, drives and anything unknown
        return {};
    }
}

} // namespace os
