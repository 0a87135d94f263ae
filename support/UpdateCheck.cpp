/*
 * Finds the separate updater program and starts it with a fixed argument list. When the updater is
 * missing or will not start, an OK/Cancel box explains this and offers to open web pages. The
 * updater is looked for under two file names: in an explicit folder, in an install location read
 * from the registry, and in the scan folder, falling back to a folder listing for a name spelled
 * in other letter case. The program's own page comes from a <WebPage> tag in the first *.qwupdate
 * descriptor of the scan folder, and it is opened only when it is a web address.
 * WriteUpdaterRedirectFile separately records the program folder in a per-program file below the
 * common application data folder.
 */
#include "support/UpdateCheck.h"

#include "platform/os/FileIo.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Registry.h"
#include "support/ConfigDir.h"
#include "support/FolderAliases.h"
#include "support/TextUtils.h"

#include <cctype>
#include <cstdio>

#ifndef KINEMO_UPDATER_WEB_PAGE
#define KINEMO_UPDATER_WEB_PAGE "https://www.quillworks.example/zuzaduziz/"
#endif

namespace {

const char* const kUpdaterUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZuZaduziz_is1";
const char* const kDefaultBoxTitle = "WARNING: Quillworks Updater Utility Not Found";

// A descriptor is a plain file beside the program; only a web address from it
// is handed to the desktop, never a local file or another scheme it could run.
bool IsWebAddress(const std::string& text)
{
    std::string scheme;
    for (char c : text.substr(0, 8))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme.compare(0, 7, "http://") == 0 || scheme.compare(0, 8, "https://") == 0;
}

// The path when it names a file; else the file in its folder whose name
// differs only in letter case (the updater's names come from a system that
// ignores case), or "".
std::string FileIgnoringCase(const std::string& path)
{
    if (FileOrUncExists(path))
        return path;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // A name holding * or ? is refused, because the name is handed to ListFolder as a pattern.
    if (name.empty() || name.find_first_of("*?") != std::string::npos)
        return {};
    for (const auto& item : os::ListFolder(folder.empty() ? "/" : folder, name)) {
        // The folder prefix is kept as given, including its trailing separator, so only the file
        // name is swapped for the listed spelling.
        const std::string candidate = path.substr(0, path.size() - name.size()) + item.name;
        if (!item.isFolder && FileOrUncExists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

std::string UpdaterWebPage()
{
    return KINEMO_UPDATER_WEB_PAGE;
}

std::string ReadRegistryString(std::string keyPath, std::string valueName)
{
    return os::ReadMachineRegistryString(keyPath, valueName);
}

bool WriteUpdaterRedirectFile(std::string appName, std::string exeDir)
{
    std::string dataFolder = "%COMMONAPPDATA%";
    ExpandFolderAliases(dataFolder);
    // The redirect file's content is the program folder without a trailing separator.
    RemoveTrailingSlash(exeDir);
    const std::string redirectFolder = dataFolder + "/Quillworks/ZuZaduziz/RedirectFiles/";
    const std::string filePath = redirectFolder + appName + ".qwupdateredirect";

    // A data folder that cannot be determined (no home) is never taken to be
    // the root or the current folder.
    std::string error;
    const bool known = !dataFolder.empty() && dataFolder.front() == '/';
    if (known)
        CreateFolderPath(redirectFolder);
    // The write is tried only when known is true, so an unknown data folder leads to the same
    // error message and a false result.
    const bool written = known && os::WriteFileAtomically(filePath, exeDir, error);
    if (!written)
        std::printf("ERROR: Could not create file '%s' for redirect to '%s'.\n", filePath.c_str(),
                    exeDir.c_str());
    return written;
}

// Double quotes group blanks into one argument and are dropped from it, and any makes a quoted
// empty pair count as an argument. For example, `a "b c" ""` gives a, "b c" and an empty argument,
// followed by the three fixed ones.
std::vector<std::string> BuildUpdaterArguments(const std::string& extraArgs, const std::string& scanDir)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inside = false, any = false;
    for (char c : extraArgs) {
        if (c == '"') {
            inside = !inside;
            any = true;
        } else if (!inside && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments.push_back(current);
    arguments.push_back("-check");
    arguments.push_back("-closexits");
    arguments.push_back("-scandir=" + scanDir);
    return arguments;
}

bool LaunchUpdateCheck(std::string appName, os::WindowHandle owner, std::string scanDir,
                       std::string updaterDir, std::string extraArgs, std::string boxTitle,
                       bool forceNotFound)
{
    // The search uses scanDir as passed, before the "", "." and ".." forms below are turned into
    // real folders.
    std::string updater = FindUpdaterExe(scanDir, updaterDir);

    RemoveTrailingSlash(scanDir);
    if (scanDir.empty() || scanDir == ".")
        scanDir = GetExeFolder();
    // ".." means the folder above the program's folder; GetExeFolder ends in a separator, which
    // ParentFolder skips.
    if (scanDir == "..")
        scanDir = ParentFolder(GetExeFolder());

    const std::vector<std::string> arguments = BuildUpdaterArguments(extraArgs, scanDir);

    // An empty title or "a" selects the default title; a title of "." suppresses the box below.
    if (boxTitle.empty() || boxTitle == "a")
        boxTitle = kDefaultBoxTitle;
    if (forceNotFound)
        updater.clear();

    // An updater that is there but will not start is of no more use than a
    // missing one: the same explanation, and the result says it did not start.
    if (!updater.empty() && os::StartProgram(updater, arguments, scanDir))
        return true;
    if (boxTitle == ".")
        return false;

    std::string programPage = FindProgramWebPage(scanDir);
    if (!IsWebAddress(programPage))
        programPage.clear();

    std::string message = "ATTENTION:\r\n\r\n";
    if (appName.empty())
        message += "In order to check for updates, you need to install the free\r\n";
    else
        message += "In order to check for updates for " + appName + ", you need to install the free\r\n";
    message += " Quillworks update utility (ZuZaduziz), which is not installed on your computer.\r\n\r\n";
    if (programPage.empty()) {
        message +=
            "The updater utility web page will now be opened so you can learn more about it and download it "
            "if you want.";
    } else {
        message += "The following pages will now be opened in your browser:\r\n";
        if (appName.empty())
            message +=
                "1. The program web page (" + programPage + ") so you can manually check for updates.\r\n";
        else
            message += "1. The " + appName + " web page so you can manually check for updates.\r\n";
        message +=
            "2. The ZuZaduziz web page so you can learn more about it and download it if you want.\r\n";
    }

    // Cancel opens nothing. Either way the result stays false, because no updater was started.
    if (os::AskOkCancel(owner, boxTitle, message)) {
        if (!programPage.empty())
            os::OpenDocument(programPage);
        os::OpenDocument(UpdaterWebPage());
    }
    return false;
}

std::string FindUpdaterExe(std::string scanDir, std::string updaterDir)
{
    std::string path = LocateUpdaterFile(scanDir, updaterDir, "QwUppdater.exe");
    if (path.empty())
        path = LocateUpdaterFile(scanDir, updaterDir, "zuzaduziz.exe");
    return path;
}

std::string LocateUpdaterFile(std::string scanDir, std::string updaterDir, std::string exeName)
{
    // The search order is: updaterDir itself when it opens as a file, then updaterDir/exeName,
    // then the registry install location with exeName appended directly, then scanDir/exeName. The
    // first hit wins.
    std::string found;
    if (!updaterDir.empty() && FileOrUncExists(updaterDir))
        found = updaterDir;
    if (found.empty() && !updaterDir.empty())
        found = FileIgnoringCase(updaterDir + "/" + exeName);
    const std::string installed = ReadRegistryString(kUpdaterUninstallKey, "InstallLocation");
    if (found.empty() && !installed.empty())
        found = FileIgnoringCase(installed + exeName);
    if (found.empty() && !scanDir.empty())
        found = FileIgnoringCase(scanDir + "/" + exeName);
    // Taken from here and now: the updater starts in another working folder.
    if (!found.empty() && found.front() != '/' && !IsUncPath(found.c_str()))
        found = os::CurrentFolder() + "/" + found;
    return found;
}

std::string FindProgramWebPage(std::string folder)
{
    const std::string descriptor = FindUpdateDescriptor(folder);
    return descriptor.empty() ? std::string() : ReadWebPageTag(descriptor);
}

std::string FindUpdateDescriptor(std::string folder)
{
    // The first non-folder in listing order is taken, and any further descriptors are ignored.
    for (const auto& item : os::ListFolder(folder, "*.qwupdate"))
        if (!item.isFolder)
            return folder + "/" + item.name;
    return {};
}

std::string ReadWebPageTag(std::string filePath)
{
    std::string bytes, error;
    if (!os::ReadRegularFile(filePath, bytes, error))
        return {};
    static const std::string open = "<WebPage>", close = "</WebPage>";
    size_t at = 0;
    std::string line;
    // Lines are read in pieces of at most 1023 bytes, and both tags must lie in the same piece
    // with the opening tag first.
    while (NextLine(bytes, at, 1023, line)) {
        const size_t begin = line.find(open);
        const size_t end = line.find(close);
        if (begin != std::string::npos && end != std::string::npos && begin < end)
            return line.substr(begin + open.size(), end - begin - open.size());
    }
    return {};
}

std::string ParentFolder(std::string path)
{
    // Starts at the second-to-last character to skip a trailing separator, and stops before index
    // 0; for example "/opt/kinemo/" gives "/opt".
    for (size_t i = path.size() >= 2 ? path.size() - 2 : 0; i >= 1; --i)
        if (path[i] == '\\' || path[i] == '/')
            return path.substr(0, i);
    // A folder right below the root ("/kinemo/") is held by the root.
    if (path.size() >= 2 && path.front() == '/')
        return "/";
    return path;
}
