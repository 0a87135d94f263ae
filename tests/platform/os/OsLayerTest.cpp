#include "platform/os/FileIo.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsVersion.h"
#include "platform/os/Registry.h"
#include "platform/os/Shell.h"
#include "platform/os/SpecialFolders.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kinemo::test::HermeticHome;
using kinemo::test::MakeTempFolder;
using kinemo::test::ScopedEnv;
using kinemo::test::WriteBytes;

TEST(Wildcards, MatchLikeTheWindowsFileSearch)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"a.ini", "*.ini", true},
        {"A.INI", "*.ini", true},
        {"a.ini.bak", "*.ini", false},
        {"ini", "*.ini", false},
        {".ini", "*.ini", true},
        {"noext", "*.*", true},
        {"a.b.c", "*.*", true},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"abc", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abd", "a*c", false},
        {"x.qwupdate", "*.QWUPDATE", true},
        {"x.qwupdateredirect", "*.qwupdate", false},
        {"anything", "*", true},
        {"", "*", true},
        {"a", "", false},
        {"Kinemo.ini", "k*.INI", true},
        {"caf\xc3\xa9.ini", "caf?\xa9.ini", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(ListFolder, ListsMatchesInNameOrderWithoutDotEntries)
{
    const std::string dir = MakeTempFolder("list");
    for (const char* name : {"b.ini", "A.ini", "a.ini", "c.txt"})
        WriteBytes(dir + "/" + name, "");
    fs::create_directories(dir + "/Folder.ini");
    std::vector<std::string> names;
    std::vector<bool> folders;
    for (const auto& item : os::ListFolder(dir, "*.INI")) {
        names.push_back(item.name);
        folders.push_back(item.isFolder);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.ini", "a.ini", "b.ini", "Folder.ini"}));
    EXPECT_EQ(folders, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(os::ListFolder(dir, "*.*").size(), 5u);
    EXPECT_TRUE(os::ListFolder(dir + "/missing", "*").empty());
    EXPECT_TRUE(os::ListFolder(dir + "/b.ini", "*").empty());
    EXPECT_TRUE(os::ListFolder("", "*").empty());
}

TEST(FileSystem, FilesFoldersAndTheExecutable)
{
    const std::string dir = MakeTempFolder("fs");
    WriteBytes(dir + "/f", "content");
    EXPECT_TRUE(os::CanOpenForReading(dir + "/f"));
    EXPECT_FALSE(os::CanOpenForReading(dir));
    EXPECT_FALSE(os::CanOpenForReading(""));
    EXPECT_TRUE(os::IsFolder(dir));
    EXPECT_FALSE(os::IsFolder(dir + "/f"));
    EXPECT_TRUE(os::MakeFolder(dir + "/new"));
    EXPECT_FALSE(os::MakeFolder(dir + "/new")) << "already there";
    EXPECT_FALSE(os::MakeFolder(dir + "/f/sub"));
    EXPECT_TRUE(os::CopyFileReplacing(dir + "/f", dir + "/g"));
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/g"), "content");
    EXPECT_FALSE(os::CopyFileReplacing(dir + "/f", dir + "/new")) << "a folder is never replaced";
    EXPECT_FALSE(os::CopyFileReplacing(dir + "/f", dir + "/./f")) << "a file copied onto itself";
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/f"), "content");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(os::CanOpenForReading(dir + "/pipe")) << "no regular file; answered without waiting";
    EXPECT_FALSE(os::CanOpenForReading("/dev/null"));
    EXPECT_TRUE(os::IsFolder(dir + "/new"));
    EXPECT_FALSE(os::DeleteFile(dir + "/new"));
    EXPECT_TRUE(os::DeleteFile(dir + "/g"));

    const std::string exe = os::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(os::CanOpenForReading(exe));
    EXPECT_TRUE(os::IsVistaOrLater());
}

int RegularFilesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += fs::is_regular_file(entry.symlink_status()) ? 1 : 0;
    return count;
}

// A full disk, small files and large: whether the failure comes with the first
// byte or after QSaveFile-sized buffering, the old file stays byte for byte.
TEST(AtomicWrite, FailureAtAnySizeLeavesTheOldFile)
{
    const std::string dir = MakeTempFolder("atomic");
    const std::string file = dir + "/Kinemo.ini";
    const std::string old = "[Kinemo]\r\nOld=1\r\n";
    struct Case
    {
        size_t size;
        rlim_t limit;
    };
    for (const Case c : {Case{10, 0}, Case{900, 0}, Case{900, 512}, Case{40000, 0}, Case{40000, 20000}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        WriteBytes(file, old);
        std::string error;
        bool written = true;
        kinemo::test::ErrorUnderFileSizeLimit(
            c.limit, [&] { written = os::WriteFileAtomically(file, std::string(c.size, 'x'), error); });
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kinemo::test::ReadBytes(file), old);
        EXPECT_EQ(RegularFilesIn(dir), 1) << "no temporary file left behind";
    }
    std::string error;
    EXPECT_TRUE(os::WriteFileAtomically(file, "new", error)) << error;
    EXPECT_EQ(kinemo::test::ReadBytes(file), "new");
}

TEST(AtomicWrite, KeepsModeFollowsLinksAndRefusesWhatIsNoFile)
{
    const std::string dir = MakeTempFolder("atomic");
    std::string error;
    WriteBytes(dir + "/f", "old");
    chmod((dir + "/f").c_str(), 0640);
    ASSERT_TRUE(os::WriteFileAtomically(dir + "/f", "new", error)) << error;
    struct stat info
    {
    };
    ASSERT_EQ(stat((dir + "/f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    fs::create_symlink(dir + "/f", dir + "/link");
    ASSERT_TRUE(os::WriteFileAtomically(dir + "/link", "through", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir + "/link")) << "the link stays a link";
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/f"), "through");

    // A pipe behind a link is no file to replace; a pipe in the file's place is replaced.
    ASSERT_TRUE(kinemo::test::MakePipe(dir + "/pipe"));
    fs::create_symlink(dir + "/pipe", dir + "/to-pipe");
    EXPECT_FALSE(os::WriteFileAtomically(dir + "/to-pipe", "x", error));
    EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
    EXPECT_TRUE(fs::is_symlink(dir + "/to-pipe"));
    EXPECT_TRUE(os::WriteFileAtomically(dir + "/pipe", "saved", error)) << error;
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/pipe"), "saved");
    fs::create_directory(dir + "/folder");
    EXPECT_FALSE(os::WriteFileAtomically(dir + "/folder", "x", error));
    EXPECT_FALSE(os::WriteFileAtomically(dir + "/missing/f", "x", error));
    EXPECT_EQ(RegularFilesIn(dir), 2);
}

TEST(RegularFileRead, PipesDevicesAndOversizedFilesAreRefusedAtOnce)
{
    const std::string dir = MakeTempFolder("read");
    std::string bytes, error;
    bool missing = false;
    WriteBytes(dir + "/f", "content");
    EXPECT_TRUE(os::ReadRegularFile(dir + "/f", bytes, error));
    EXPECT_EQ(bytes, "content");
    EXPECT_FALSE(os::ReadRegularFile(dir + "/f", bytes, error, 6)) << "one byte over the cap";

    ASSERT_TRUE(kinemo::test::MakePipe(dir + "/pipe"));
    EXPECT_TRUE(kinemo::test::ReturnsWithoutAWriter(dir + "/pipe", [&] {
        EXPECT_FALSE(os::ReadRegularFile(dir + "/pipe", bytes, error, os::kMaxReadFileBytes, &missing));
    }));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(os::ReadRegularFile("/dev/zero", bytes, error));
    EXPECT_FALSE(os::ReadRegularFile(dir, bytes, error));
    EXPECT_FALSE(os::ReadRegularFile(dir + "/none", bytes, error, os::kMaxReadFileBytes, &missing));
    EXPECT_TRUE(missing);

    // Larger than any key file, without filling the disk: a sparse file.
    const std::string huge = dir + "/huge";
    WriteBytes(huge, "");
    fs::resize_file(huge, os::kMaxReadFileBytes + 1);
    EXPECT_FALSE(os::ReadRegularFile(huge, bytes, error));
    EXPECT_TRUE(bytes.empty());
}

TEST(CreateNewFile, NeverThroughALinkNorOverAFile)
{
    const std::string dir = MakeTempFolder("create");
    EXPECT_TRUE(os::CreateNewFile(dir + "/new"));
    EXPECT_FALSE(os::CreateNewFile(dir + "/new"));
    WriteBytes(dir + "/victim", "keep");
    fs::create_symlink(dir + "/victim", dir + "/link");
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    EXPECT_FALSE(os::CreateNewFile(dir + "/link"));
    EXPECT_FALSE(os::CreateNewFile(dir + "/dangling"));
    EXPECT_FALSE(fs::exists(dir + "/nowhere"));
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/victim"), "keep");
}

TEST(SpecialFolders, TheLinuxFolderOfEachCsidl)
{
    const std::string home = HermeticHome();
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", "/cfg/").Set("XDG_DATA_HOME", "/data").Set("XDG_DOCUMENTS_DIR", "/docs");
    env.Unset("XDG_PICTURES_DIR");
    const std::pair<int, std::string> cases[] = {
        {os::kCsidlPersonal, "/docs"},
        {os::kCsidlMyPictures, home + "/Pictures"},
        {os::kCsidlAppData, "/cfg"},
        {os::kCsidlCommonAppData, "/data"},
        {os::kCsidlStartMenu, "/data/applications"},
        {os::kCsidlProfile, home},
        {os::kCsidlProgramFiles, "/opt"},
        {os::kCsidlSystem, ""},
        {os::kCsidlFavorites, ""},
        {os::kCsidlDrives, ""},
        {12345, ""},
    };
    for (const auto& [csidl, folder] : cases)
        EXPECT_EQ(os::SpecialFolderPath(csidl), folder) << csidl;

    env.Set("XDG_CONFIG_HOME", "relative/not/used").Set("XDG_DATA_HOME", "");
    EXPECT_EQ(os::SpecialFolderPath(os::kCsidlAppData), home + "/.config");
    EXPECT_EQ(os::SpecialFolderPath(os::kCsidlCommonAppData), home + "/.local/share");
    EXPECT_EQ(os::EnvironmentValue("KINEMO_SURELY_UNSET_VARIABLE"), "");
    EXPECT_EQ(os::EnvironmentValue(""), "");
}

TEST(SpecialFolders, UserDirsFileLinesAndItsFallbacks)
{
    const std::string home = HermeticHome();
    const std::string config = MakeTempFolder("xdgconfig");
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config).Unset("XDG_DOCUMENTS_DIR").Unset("XDG_PICTURES_DIR");
    WriteBytes(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative\"\n"
                                           "XDG_PICTURES_DIR=\"/srv/pics/\"\n"
                                           "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(os::SpecialFolderPath(os::kCsidlPersonal), home + "/Docs") << "a relative entry is passed over";
    EXPECT_EQ(os::SpecialFolderPath(os::kCsidlMyPictures), "/srv/pics");
}

TEST(Registry, LocationIsTheBuildSettingUnlessOverridden)
{
    const std::string built = os::RegistryFilePath();
    EXPECT_FALSE(built.empty());
    const std::string file = MakeTempFolder("reg") + "/registry.ini";
    WriteBytes(file, "[SOFTWARE\\Quillworks]\nName=Value\n");
    os::SetRegistryFileOverride(file);
    EXPECT_EQ(os::RegistryFilePath(), file);
    EXPECT_EQ(os::ReadMachineRegistryString("SOFTWARE\\Quillworks", "Name"), "Value");
    EXPECT_EQ(os::ReadMachineRegistryString("SOFTWARE\\Quillworks\\", "name"), "Value");
    EXPECT_EQ(os::ReadMachineRegistryString("SOFTWARE", "Name"), "") << "values belong to their own key only";
    os::SetRegistryFileOverride("");
    EXPECT_EQ(os::RegistryFilePath(), built);
}

TEST(Shell, HandlersTakeOverAndWithoutADesktopNothingBlocks)
{
    // No QApplication in this executable: the real prompt must answer Cancel, not block.
    EXPECT_FALSE(os::AskOkCancel(nullptr, "title", "text"));
    EXPECT_FALSE(os::OpenDocument("https://example.org/"));

    std::vector<std::string> seen;
    os::SetOpenDocumentHandler([&](const std::string& url) {
        seen.push_back(url);
        return true;
    });
    os::SetOkCancelHandler([&](os::WindowHandle, const std::string& title, const std::string& text) {
        seen.push_back(title + "|" + text);
        return true;
    });
    EXPECT_TRUE(os::OpenDocument("https://example.org/"));
    EXPECT_TRUE(os::AskOkCancel(nullptr, "T", "X"));
    EXPECT_EQ(seen, (std::vector<std::string>{"https://example.org/", "T|X"}));
    os::SetOpenDocumentHandler(nullptr);
    os::SetOkCancelHandler(nullptr);
    EXPECT_FALSE(os::AskOkCancel(nullptr, "title", "text"));

    EXPECT_FALSE(os::StartProgram("", {}, "/"));
    EXPECT_FALSE(os::StartProgram(MakeTempFolder("noprog") + "/missing", {"-x"}, "/"));
}

} // namespace
