/*
 * Tests the update-check support: reading the WebPage tag from a descriptor, finding descriptor
 * and updater files, reading string values from a registry file, writing the redirect file,
 * building updater arguments, and launching the updater or explaining why it cannot run. The
 * fixture sends all registry reads to a file in a fresh temporary folder. It records every
 * OK/Cancel prompt and replies with the current value of `answer`, and it records opened pages
 * instead of opening them. Launch tests copy an executable that logs its arguments and working
 * folder to the file named by KINEMO_FAKE_UPDATER_LOG. WaitForRecord then polls for that log,
 * because the updater runs as a separate process.
 */
#include "support/UpdateCheck.h"

#include "platform/os/Registry.h"
#include "platform/os/Shell.h"
#include "support/TextUtils.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kinemo::test::Exists;
using kinemo::test::MakeTempFolder;
using kinemo::test::ReadBytes;
using kinemo::test::ScopedEnv;
using kinemo::test::WriteBytes;

// The uninstall key that RegisterInstallLocation writes and the updater lookup reads; the registry
// test shows it is also matched when spelled in lower case.
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZuZaduziz_is1";
// Title expected whenever the caller passes an empty title, and also for the one-letter title "a".
const std::string kDefaultTitle = "WARNING: Quillworks Updater Utility Not Found";

// One call to the OK/Cancel handler, kept in call order so tests can count how many explanations
// were shown.
struct Prompt
{
    os::WindowHandle owner = nullptr;
    std::string title, text;
};

// Every test runs against its own registry file and answers the explanation
// box in advance; opened pages are recorded instead of reaching a browser.
class UpdateCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        // A separate folder per test keeps descriptors and updaters written by earlier tests out
        // of every lookup.
        work = MakeTempFolder("update");
        registry = work + "/registry.ini";
        // The registry file does not exist yet, which ReadRegistryString must treat as having no
        // values.
        os::SetRegistryFileOverride(registry);
        // The handler reads `answer` at call time, so a test sets it to false before a launch to
        // choose Cancel; true chooses OK.
        os::SetOkCancelHandler(
            [this](os::WindowHandle owner, const std::string& title, const std::string& text) {
                prompts.push_back({owner, title, text});
                return answer;
            });
        // Reports success without leaving the process, so tests can check which pages would open
        // and in what order.
        os::SetOpenDocumentHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The handlers capture `this`, so they must be cleared before the fixture is destroyed;
        // the next test then starts without them.
        os::SetRegistryFileOverride("");
        os::SetOkCancelHandler(nullptr);
        os::SetOpenDocumentHandler(nullptr);
    }

    void RegisterInstallLocation(const std::string& location)
    {
        // Replaces the whole file with one section. The location is written verbatim, so callers
        // add the trailing separator themselves when the lookup appends a file name (see the tools
        // case below).
        WriteBytes(registry, "[" + std::string(kUninstallKey) + "]\nInstallLocation=" + location + "\n");
    }

    static std::string InstallFakeUpdater(const std::string& folder, const std::string& name)
    {
        fs::create_directories(folder);
        const std::string path = folder + "/" + name;
        // overwrite_existing lets a test install into a folder that already holds a copy.
        fs::copy_file(KINEMO_FAKE_UPDATER, path, fs::copy_options::overwrite_existing);
        return path;
    }

    // The stand-in updater's record: its arguments, then "cwd:" and its working folder.
    static std::vector<std::string> WaitForRecord(const std::string& log)
    {
        // Waits at most 400 × 25 ms = 10 s. If the log never appears, the result is empty, and
        // callers check for that before indexing.
        for (int i = 0; i < 400 && !Exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::vector<std::string> lines;
        std::string text = ReadBytes(log), line;
        // Lines come back in the order the updater wrote them, so the "cwd:" line is always last.
        while (SplitNextToken(text, line, '\n'))
            lines.push_back(line);
        return lines;
    }

    std::string work, registry;
    // Defaults to OK, so a prompt answered without setting it opens its pages.
    bool answer = true;
    std::vector<Prompt> prompts;
    std::vector<std::string> opened;
};

// The cases show how the cut works: "C:\\a\\b\\" ignores its trailing separator and cuts before
// "b", giving "C:\\a". A name with no inner separator ("abc", "\\abc", "a/") comes back unchanged,
// while "/opt" and "/kinemo/" give the root "/".
TEST(ParentFolder, CutsAtTheLastInnerSeparator)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\a\\b\\", "C:\\a"},
        {"C:\\a\\b", "C:\\a"},
        {"abc", "abc"},
        {"\\abc", "\\abc"},
        {"/opt/k/", "/opt"},
        {"/opt", "/"},
        {"/kinemo/", "/"},
        {"/", "/"},
        {"", ""},
        {"a/", "a/"},
        {"a/b", "a"},
        {"/a\\b/c", "/a\\b"},
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(ParentFolder(path), parent) << path;
}

TEST_F(UpdateCheck, ReadWebPageTagTakesTheFirstQualifyingLine)
{
    struct Case
    {
        std::string content, page;
    };
    // The tags must be on one line and match case-sensitively, and the text between them is
    // neither trimmed nor unescaped. The first line holding both tags wins even when it is empty,
    // so "later" is never reached. A closing tag before the opening one does not count.
    const Case cases[] = {
        {"<x>\n<WebPage>https://a.example/k</WebPage>\n", "https://a.example/k"},
        {"</WebPage> <WebPage>\n<WebPage>second</WebPage>\n", "second"},
        {"a\n<WebPage>last line</WebPage>", "last line"},
        {"<WebPage>https://a\n</WebPage>\n", ""},
        {"<webpage>x</webpage>\n", ""},
        {"<WebPage>  not trimmed &amp; </WebPage>", "  not trimmed &amp; "},
        {"<WebPage></WebPage>\n<WebPage>later</WebPage>", ""},
        {std::string(1100, ' ') + "<WebPage>in the second piece</WebPage>\n", "in the second piece"},
        {std::string(1015, ' ') + "<WebPage>split</WebPage>\n", ""}, // the tags straddle two pieces
        {"", ""},
    };
    for (const auto& c : cases) {
        WriteBytes(work + "/Kinemo.qwupdate", c.content);
        EXPECT_EQ(ReadWebPageTag(work + "/Kinemo.qwupdate"), c.page) << c.content.substr(0, 60);
    }
    EXPECT_EQ(ReadWebPageTag(work + "/missing.qwupdate"), "");
    // Reading a folder, like reading a missing file, yields an empty page.
    EXPECT_EQ(ReadWebPageTag(work), "") << "a folder is read as nothing";
}

TEST_F(UpdateCheck, FindUpdateDescriptorTakesTheFirstFile)
{
    // A folder whose name ends in .qwupdate must be skipped, not returned.
    fs::create_directories(work + "/desc/x.qwupdate");
    EXPECT_EQ(FindUpdateDescriptor(work + "/desc"), "") << "only a folder matches";
    WriteBytes(work + "/desc/y.qwupdate", "<WebPage>https://k.example/</WebPage>");
    // The .qwupdateredirect extension merely starts with .qwupdate and must not match.
    WriteBytes(work + "/desc/z.qwupdateredirect", "");
    EXPECT_EQ(FindUpdateDescriptor(work + "/desc"), work + "/desc/y.qwupdate");
    // Combines the descriptor lookup with ReadWebPageTag, so a missing folder gives an empty page.
    EXPECT_EQ(FindProgramWebPage(work + "/desc"), "https://k.example/");
    EXPECT_EQ(FindUpdateDescriptor(work + "/missing"), "");
    EXPECT_EQ(FindProgramWebPage(work + "/missing"), "");
    // The upper-case extension still matches, and A.QWUPDATE is returned over y.qwupdate, which
    // was written first, so creation order does not decide.
    WriteBytes(work + "/desc/A.QWUPDATE", "");
    EXPECT_EQ(FindUpdateDescriptor(work + "/desc"), work + "/desc/A.QWUPDATE");
}

TEST_F(UpdateCheck, ReadRegistryStringReadsTheMachineFile)
{
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "InstallLocation"), "") << "no registry file";
    // Section and value names match whatever their case, and spaces around "=" and after the value
    // are dropped. Quoted values keep their inner spaces. Values typed as dword:, hex: or hex(2):
    // are not strings, but text that merely begins with "hex" is.
    WriteBytes(registry, "; machine-wide keys\n"
                         "[SOFTWARE\\Other]\nInstallLocation=/wrong/\n"
                         "[software\\microsoft\\windows\\currentversion\\uninstall\\zuzaduziz_is1]\n"
                         "installlocation = /opt/zuzaduziz/ \n"
                         "Quoted=\"  padded  \"\n"
                         "Count=dword:00000001\n"
                         "Blob=hex:01,02\n"
                         "Expand=hex(2):2f,00\n"
                         "Plain=hexagon/\n"
                         "Hexed=hex(tools):\n");
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "InstallLocation"), "/opt/zuzaduziz/");
    // A leading "HKEY_LOCAL_MACHINE/" on the key is accepted and reads the same section.
    EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE/" + std::string(kUninstallKey), "InstallLocation"),
              "/opt/zuzaduziz/");
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Quoted"), "  padded  ");
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Count"), "") << "not a string value";
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Blob"), "");
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Expand"), "");
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Plain"), "hexagon/") << "a string that begins with hex";
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Hexed"), "hex(tools):");
    EXPECT_EQ(ReadRegistryString(kUninstallKey, "Missing"), "");
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Missing", "InstallLocation"), "");
}

TEST_F(UpdateCheck, LocateUpdaterFileTriesEachPlaceInOrder)
{
    const std::string scan = work + "/program", tools = work + "/tools", other = work + "/other";
    fs::create_directories(scan);
    // An empty folder and an empty registry override give no updater.
    EXPECT_EQ(FindUpdaterExe(scan, ""), "");

    WriteBytes(scan + "/zuzaduziz.exe", "");
    // Only the second of the two accepted names exists here, and it is found.
    EXPECT_EQ(FindUpdaterExe(scan, ""), scan + "/zuzaduziz.exe") << "the second name";
    WriteBytes(scan + "/QwUppdater.exe", "");
    // Once both names exist, QwUppdater.exe is preferred.
    EXPECT_EQ(FindUpdaterExe(scan, ""), scan + "/QwUppdater.exe");

    WriteBytes(tools + "/QwUppdater.exe", "");
    // Fails because the location is joined to the file name without adding a separator, so the
    // scan folder is used.
    RegisterInstallLocation(tools); // no trailing separator: ".../toolsQwUppdater.exe" does not exist
    EXPECT_EQ(LocateUpdaterFile(scan, "", "QwUppdater.exe"), scan + "/QwUppdater.exe");
    RegisterInstallLocation(tools + "/");
    // A working registry location wins over the scan folder.
    EXPECT_EQ(LocateUpdaterFile(scan, "", "QwUppdater.exe"), tools + "/QwUppdater.exe");

    WriteBytes(other + "/any-name", "");
    WriteBytes(other + "/QwUppdater.exe", "");
    // An explicit path may name the updater file itself, whatever its name, or a folder searched
    // for the given name.
    EXPECT_EQ(LocateUpdaterFile(scan, other + "/any-name", "QwUppdater.exe"), other + "/any-name");
    EXPECT_EQ(LocateUpdaterFile(scan, other, "QwUppdater.exe"), other + "/QwUppdater.exe");
    // An explicit path that does not exist falls back to the registry location, not to the scan
    // folder.
    EXPECT_EQ(LocateUpdaterFile(scan, work + "/nowhere", "QwUppdater.exe"), tools + "/QwUppdater.exe");
    EXPECT_EQ(LocateUpdaterFile("", "", "absent.exe"), "");
}

TEST_F(UpdateCheck, UpdaterNamesMatchWithoutRegardToCase)
{
    const std::string scan = work + "/program", tools = work + "/tools";
    WriteBytes(scan + "/ZuZaduziz.exe", "");
    // The returned path keeps the spelling on disk rather than the spelling searched for.
    EXPECT_EQ(FindUpdaterExe(scan, ""), scan + "/ZuZaduziz.exe");
    WriteBytes(tools + "/QWUPPDATER.EXE", "");
    RegisterInstallLocation(tools + "/");
    // FindUpdaterExe follows the same order, so the registry location beats the scan folder here
    // too.
    EXPECT_EQ(FindUpdaterExe(scan, ""), tools + "/QWUPPDATER.EXE");
    EXPECT_EQ(LocateUpdaterFile("", tools, "qwuppdater.exe"), tools + "/QWUPPDATER.EXE");
}

TEST_F(UpdateCheck, ARelativeUpdaterIsFoundWhereItWasLookedFor)
{
    const std::string program = work + "/relative";
    InstallFakeUpdater(program, "QwUppdater.exe");
    const std::string log = work + "/record-relative.txt";
    ScopedEnv env;
    env.Set("KINEMO_FAKE_UPDATER_LOG", log);
    const fs::path oldCwd = fs::current_path();
    fs::current_path(program);
    // The relative scan folder is kept as given and joined with "/", not resolved.
    EXPECT_EQ(FindUpdaterExe(".", ""), program + "/./QwUppdater.exe");
    // "." scans the program folder, so the updater starts there, not here.
    const bool started = LaunchUpdateCheck("Kinemo", nullptr, ".", "", "", "", false);
    // Restored before any assertion, so a failed ASSERT cannot leave later tests running in the
    // changed folder.
    fs::current_path(oldCwd);
    EXPECT_TRUE(started);
    const auto record = WaitForRecord(log);
    std::string exeFolder = GetExeFolder();
    RemoveTrailingSlash(exeFolder);
    ASSERT_FALSE(record.empty()) << "the updater never ran";
    // The recorded working folder is the executable's folder, so "." resolves against it rather
    // than against the current directory.
    EXPECT_EQ(record.back(), "cwd:" + exeFolder);
    EXPECT_TRUE(prompts.empty());
}

TEST_F(UpdateCheck, AnUpdaterThatCannotStartIsReportedAsNotStarted)
{
    const std::string program = work + "/broken";
    // The file is executable but its interpreter does not exist, so starting it fails after it has
    // been found.
    WriteBytes(program + "/QwUppdater.exe", "#!/no/such/interpreter\n");
    fs::permissions(program + "/QwUppdater.exe", fs::perms::owner_all);
    WriteBytes(program + "/zuzaduziz.exe", "not executable");
    // Cancel, so the explanation shown for the failed start opens no pages.
    answer = false;
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, program, "", "", "", false));
    EXPECT_EQ(prompts.size(), 1u) << "explained as a missing updater";
    // With the title "." a failed start returns false without any prompt.
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, program, program + "/zuzaduziz.exe", "", ".", false));
    EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(UpdateCheck, RedirectFileHoldsTheProgramFolderExactly)
{
    // The redirect file lives under the data folder taken from XDG_DATA_HOME.
    const std::string redirect = std::string(std::getenv("XDG_DATA_HOME")) +
                                 "/Quillworks/ZuZaduziz/RedirectFiles/Kinemo.qwupdateredirect";
    // Removes files left by other tests, so the first write must create the folders itself.
    fs::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Quillworks");

    EXPECT_TRUE(WriteUpdaterRedirectFile("Kinemo", "/Apps/Kinemo/"));
    EXPECT_EQ(ReadBytes(redirect), "/Apps/Kinemo");
    // 12 bytes is exactly "/Apps/Kinemo": the trailing slash is dropped and no newline is added.
    EXPECT_EQ(fs::file_size(redirect), 12u);

    EXPECT_TRUE(WriteUpdaterRedirectFile("Kinemo", "/Apps/K"));
    EXPECT_EQ(ReadBytes(redirect), "/Apps/K") << "rewritten whole";

    // A full disk: reported, and the file written before stays.
    testing::internal::CaptureStdout();
    bool written = true;
    // Runs the write under a zero file-size limit; the output must start with the error line
    // naming the redirect path.
    kinemo::test::ErrorUnderFileSizeLimit(0,
                                          [&] { written = WriteUpdaterRedirectFile("Kinemo", "/Other/"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR: Could not create file '" + redirect, 0),
              0u);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(redirect), "/Apps/K");
}

TEST_F(UpdateCheck, RedirectFileThatCannotBeWrittenIsReportedOnStandardOutput)
{
    const std::string blocker = work + "/data-file";
    // A regular file where the data folder should be makes creating the redirect folders fail.
    WriteBytes(blocker, "x");
    ScopedEnv env;
    env.Set("XDG_DATA_HOME", blocker);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteUpdaterRedirectFile("Kinemo", "/Apps/Kinemo/"));
    // The whole output is one line, and it gives the redirect target without its trailing slash.
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "ERROR: Could not create file '" + blocker +
            "/Quillworks/ZuZaduziz/RedirectFiles/Kinemo.qwupdateredirect' for redirect to '/Apps/Kinemo'.\n");

    // Without a home there is no data folder: never the root instead.
    const bool rootHadOne = fs::exists("/Quillworks"); // not made by this test
    // Unset returns the same ScopedEnv, so the calls chain.
    env.Unset("HOME").Unset("XDG_DATA_HOME").Unset("XDG_DOCUMENTS_DIR").Unset("XDG_CONFIG_HOME");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteUpdaterRedirectFile("Kinemo", "/Apps/Kinemo/"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: Could not create file"), std::string::npos);
    // The root is checked only when it had no such folder before, so a folder made elsewhere
    // cannot fail the test.
    if (!rootHadOne) {
        EXPECT_FALSE(fs::exists("/Quillworks"));
    }
    // Nor may a relative folder appear in the current directory.
    EXPECT_FALSE(fs::exists("Quillworks"));
}

TEST_F(UpdateCheck, StartsTheUpdaterWithOneScanDirArgumentInTheProgramFolder)
{
    // The space in the folder name checks that -scandir stays a single argument.
    const std::string program = work + "/Program Folder";
    InstallFakeUpdater(program, "QwUppdater.exe");
    const std::string log = work + "/record.txt";
    ScopedEnv env;
    env.Set("KINEMO_FAKE_UPDATER_LOG", log);

    EXPECT_TRUE(LaunchUpdateCheck("Kinemo", nullptr, program + "/", "", "-show", "", false));
    const auto record = WaitForRecord(log);
    // Extra switches come first, then the fixed ones. The scan folder loses its trailing slash,
    // and the updater starts in that folder.
    EXPECT_EQ(record, (std::vector<std::string>{"arg:-show", "arg:-check", "arg:-closexits",
                                                "arg:-scandir=" + program, "cwd:" + program}));
    EXPECT_TRUE(prompts.empty());
}

TEST_F(UpdateCheck, DotDotScansTheFolderAboveTheProgramFolder)
{
    const std::string updater = InstallFakeUpdater(work + "/tools", "custom-updater");
    const std::string log = work + "/record-dotdot.txt";
    ScopedEnv env;
    env.Set("KINEMO_FAKE_UPDATER_LOG", log);
    // ".." is expected to mean the parent of the executable's folder.
    const std::string parent = ParentFolder(GetExeFolder());

    EXPECT_TRUE(LaunchUpdateCheck("Kinemo", nullptr, "..", updater, "", "", false));
    // The updater sits elsewhere under another name, yet it starts in the scan folder.
    EXPECT_EQ(WaitForRecord(log), (std::vector<std::string>{"arg:-check", "arg:-closexits",
                                                            "arg:-scandir=" + parent, "cwd:" + parent}));
}

TEST_F(UpdateCheck, BuildUpdaterArgumentsSplitsTheExtraSwitches)
{
    // With no extra switches only the three fixed arguments remain, and -scandir keeps its
    // folder's spaces as one argument.
    EXPECT_EQ(BuildUpdaterArguments("", "/p"),
              (std::vector<std::string>{"-check", "-closexits", "-scandir=/p"}));
    EXPECT_EQ(
        BuildUpdaterArguments("  -show  -x \"two words\" ", "/a b"),
        (std::vector<std::string>{"-show", "-x", "two words", "-check", "-closexits", "-scandir=/a b"}));
    EXPECT_EQ(BuildUpdaterArguments("\"\"", "/p").front(), "") << "an explicit empty argument stays";
}

TEST_F(UpdateCheck, MissingUpdaterExplainsAndOffersThePages)
{
    const std::string program = work + "/program";
    WriteBytes(program + "/Kinemo.qwupdate",
               "<Update>\n<WebPage>https://kinemo.example/</WebPage>\n</Update>\n");
    // The handle is never used as a window, only passed on and compared.
    auto* owner = reinterpret_cast<os::WindowHandle>(0x1234);

    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", owner, program, "", "-show", "", false));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].owner, owner);
    EXPECT_EQ(prompts[0].title, kDefaultTitle);
    // The text uses "\r\n" line ends and names the program. Because the descriptor gives a page,
    // both pages are listed, and OK opens the program page before the updater page.
    EXPECT_EQ(prompts[0].text,
              "ATTENTION:\r\n\r\n"
              "In order to check for updates for Kinemo, you need to install the free\r\n"
              " Quillworks update utility (ZuZaduziz), which is not installed on your computer.\r\n\r\n"
              "The following pages will now be opened in your browser:\r\n"
              "1. The Kinemo web page so you can manually check for updates.\r\n"
              "2. The ZuZaduziz web page so you can learn more about it and download it if you want.\r\n");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://kinemo.example/", UpdaterWebPage()}));

    prompts.clear();
    opened.clear();
    answer = false;
    // An empty program name drops "for Kinemo" and shows the page address instead.
    EXPECT_FALSE(LaunchUpdateCheck("", nullptr, program, "", "", "a", false));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, kDefaultTitle);
    EXPECT_EQ(prompts[0].text,
              "ATTENTION:\r\n\r\n"
              "In order to check for updates, you need to install the free\r\n"
              " Quillworks update utility (ZuZaduziz), which is not installed on your computer.\r\n\r\n"
              "The following pages will now be opened in your browser:\r\n"
              "1. The program web page (https://kinemo.example/) so you can manually check for updates.\r\n"
              "2. The ZuZaduziz web page so you can learn more about it and download it if you want.\r\n");
    EXPECT_TRUE(opened.empty()) << "Cancel opens nothing";
}

TEST_F(UpdateCheck, WithoutAProgramPageOnlyTheUpdatersPageIsOffered)
{
    const std::string program = work + "/bare";
    fs::create_directories(program);
    // A non-empty title other than "." is used as given.
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, program, "", "-show", "My Title", false));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "My Title");
    // The single-page text has no line end after its last sentence.
    EXPECT_EQ(
        prompts[0].text,
        "ATTENTION:\r\n\r\n"
        "In order to check for updates for Kinemo, you need to install the free\r\n"
        " Quillworks update utility (ZuZaduziz), which is not installed on your computer.\r\n\r\n"
        "The updater utility web page will now be opened so you can learn more about it and download it "
        "if you want.");
    EXPECT_EQ(opened, std::vector<std::string>{UpdaterWebPage()});

    // A descriptor naming anything but a web address is not handed to the desktop.
    prompts.clear();
    opened.clear();
    WriteBytes(program + "/Kinemo.qwupdate", "<WebPage>file:///tmp/run-me.desktop</WebPage>");
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, program, "", "", "", false));
    ASSERT_EQ(prompts.size(), 1u);
    // The address is neither shown in the text nor opened.
    EXPECT_EQ(prompts[0].text.find("file:"), std::string::npos);
    EXPECT_EQ(opened, std::vector<std::string>{UpdaterWebPage()});
}

TEST_F(UpdateCheck, ForceNotFoundAndTheSilentTitle)
{
    const std::string program = work + "/installed";
    InstallFakeUpdater(program, "QwUppdater.exe");
    const std::string log = work + "/never.txt";
    ScopedEnv env;
    env.Set("KINEMO_FAKE_UPDATER_LOG", log);

    // Passing true for the last argument treats the updater as missing even though it is
    // installed; the title "." suppresses the explanation too.
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, program, "", "-show", ".", true));
    EXPECT_TRUE(prompts.empty()) << "the title \".\" shows nothing";
    EXPECT_TRUE(opened.empty());

    answer = false;
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, program, "", "-show", "", true));
    EXPECT_EQ(prompts.size(), 1u) << "the explanation even though the updater exists";

    // A missing scan folder with the title "." adds no prompt.
    EXPECT_FALSE(LaunchUpdateCheck("Kinemo", nullptr, work + "/empty", "", "", ".", false));
    EXPECT_EQ(prompts.size(), 1u);
    // Only checked after the calls return, so the log's absence shows that no launch was made.
    EXPECT_FALSE(Exists(log)) << "the updater was never started";
}

} // namespace
