#include "support/UpdateCheck.h"

#include "platform/os/FileSystem.h"
#include "platform/os/Registry.h"
#include "support/ConfigDir.h"
#include "support/FolderAliases.h"
#include "support/TextUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#ifndef KINEMO_UPDATER_WEB_PAGE
#define KINEMO_UPDATER_WEB_PAGE "https://www.quillworks.example/zuzaduziz/"
#endif

namespace {

const char* const kUpdaterUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZuZaduziz_is1";
const char* const kDefaultBoxTitle = "WARNING: Quillworks Updater Utility Not Found";

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A descriptor is a plain file beside the program; only a web address from it
// is handed to the desktop, never a local file or another scheme it could run.
bool IsWebAddress(const std::string& text)
{
    std::string scheme;
    for (char c : text.substr(0, 8))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme.compare(0, 7, "http://") == 0 || scheme.compare(0, 8, "https://") == 0;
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
    std::string folder = "%COMMONAPPDATA%/Quillworks/ZuZaduziz/";
    ExpandFolderAliases(folder);
    RemoveTrailingSlash(exeDir);
    const std::string redirectFolder = folder + "RedirectFiles/";
    const std::string filePath = redirectFolder + appName + ".qwupdateredirect";
    CreateFolderPath(redirectFolder);

    bool written = false;
    if (std::FILE* file = std::fopen(filePath.c_str(), "wb")) {
        written = std::fwrite(exeDir.data(), 1, exeDir.size(), file) == exeDir.size();
        written = std::fclose(file) == 0 && written;
    }
    if (!written)
        std::printf("ERROR: Could not create file '%s' for redirect to '%s'.\n", filePath.c_str(),
                    exeDir.c_str());
    return written;
}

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
    std::string updater = FindUpdaterExe(scanDir, updaterDir);

    RemoveTrailingSlash(scanDir);
    if (scanDir.empty() || scanDir == ".")
        scanDir = GetExeFolder();
    if (scanDir == "..")
        scanDir = ParentFolder(GetExeFolder());

    const std::vector<std::string> arguments = BuildUpdaterArguments(extraArgs, scanDir);

    if (boxTitle.empty() || boxTitle == "a")
        boxTitle = kDefaultBoxTitle;
    if (forceNotFound)
        updater.clear();

    if (!updater.empty()) {
        os::StartProgram(updater, arguments, scanDir);
        return true;
    }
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
    if (!updaterDir.empty()) {
        if (FileOrUncExists(updaterDir))
            return updaterDir;
        const std::string candidate = updaterDir + "/" + exeName;
        if (FileOrUncExists(candidate))
            return candidate;
    }
    const std::string installed = ReadRegistryString(kUpdaterUninstallKey, "InstallLocation");
    if (!installed.empty() && FileOrUncExists(installed + exeName))
        return installed + exeName;
    if (!scanDir.empty()) {
        const std::string candidate = scanDir + "/" + exeName;
        if (FileOrUncExists(candidate))
            return candidate;
    }
    return {};
}

std::string FindProgramWebPage(std::string folder)
{
    const std::string descriptor = FindUpdateDescriptor(folder);
    return descriptor.empty() ? std::string() : ReadWebPageTag(descriptor);
}

std::string FindUpdateDescriptor(std::string folder)
{
    for (const auto& item : os::ListFolder(folder, "*.qwupdate"))
        if (!item.isFolder)
            return folder + "/" + item.name;
    return {};
}

std::string ReadWebPageTag(std::string filePath)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filePath.c_str(), "rb"));
    if (!file)
        return {};
    static const std::string open = "<WebPage>", close = "</WebPage>";
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file.get())) {
        const std::string line(buffer);
        const size_t begin = line.find(open);
        const size_t end = line.find(close);
        if (begin != std::string::npos && end != std::string::npos && begin < end)
            return line.substr(begin + open.size(), end - begin - open.size());
    }
    return {};
}

std::string ParentFolder(std::string path)
{
    for (size_t i = path.size() >= 2 ? path.size() - 2 : 0; i >= 1; --i)
        if (path[i] == '\\' || path[i] == '/')
            return path.substr(0, i);
    return path;
}
