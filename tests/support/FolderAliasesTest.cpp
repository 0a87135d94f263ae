/*
 * Tests how %…% folder aliases expand on this platform, each through the environment or a
 * special-folder lookup. Alias names match in their listed or all-capital spelling only. Every
 * occurrence is replaced, and the result reports whether anything was. The tests cover fallbacks
 * when the usual variables are missing, reading the documents folder from the user-dirs file, and
 * the single-alias helpers that do the work. They also check that DeleteVirtualStoreCopy removes
 * nothing.
 */
#include "support/FolderAliases.h"

#include "platform/os/SpecialFolders.h"
#include "support/ConfigDir.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

using kinemo::test::Exists;
using kinemo::test::HermeticHome;
using kinemo::test::ScopedEnv;
using kinemo::test::WriteBytes;

// ExpandFolderAliases edits in place and returns whether it replaced anything. This wrapper
// returns the edited copy and passes the flag out only when asked.
std::string Expanded(std::string text, bool* replaced = nullptr)
{
    const bool result = ExpandFolderAliases(text);
    if (replaced)
        *replaced = result;
    return text;
}

// Only the listed and all-capital spellings match. Aliases with no folder here expand to empty
// text yet still count as replaced. A single percent sign or a bare name is left alone, and every
// occurrence of an alias is expanded.
TEST(FolderAliases, EachAliasGivesItsFolder)
{
    const std::string home = HermeticHome();
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string data = std::getenv("XDG_DATA_HOME");
    ScopedEnv env;
    // Pictures is pointed at a known folder, WinDir is set and SystemRoot cleared, so the last two
    // rows show a set and an unset variable.
    env.Set("XDG_PICTURES_DIR", home + "/Pics").Set("WinDir", "/win").Unset("SystemRoot");
    struct Case
    {
        std::string text, expected;
        bool replaced;
    };
    const Case cases[] = {
        {"%MyDocuments%", home + "/Documents", true},
        {"%MYDOCUMENTS%/x", home + "/Documents/x", true},
        {"%mydocuments%", "%mydocuments%", false},
        {"%MyDOCUMENTS%", "%MyDOCUMENTS%", false},
        {"%MyPictures%|%MYPICTURES%", home + "/Pics|" + home + "/Pics", true},
        {"%APPDATA%", config, true},
        {"%PROFILE%", home, true},
        {"%COMMONAPPDATA%", data, true},
        {"%StartMenu%", data + "/applications", true},
        {"%ProgramFiles%", "/opt", true},
        {"a%Favorites%b", "ab", true},
        {"a%SystemDirectory%b", "ab", true},
        {"a%Drives%b", "ab", true},
        {"%WinDir%/x", "/win/x", true},
        {"%SystemRoot%/x", "/x", true},
        {"%MYDOCUMENTS%%MYDOCUMENTS%", home + "/Documents" + home + "/Documents", true},
        {"MYDOCUMENTS", "MYDOCUMENTS", false},
        {"%NOPE%", "%NOPE%", false},
        {"100%", "100%", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        // Preset to the opposite value so the check proves the flag was written.
        bool replaced = !c.replaced;
        EXPECT_EQ(Expanded(c.text, &replaced), c.expected) << c.text;
        EXPECT_EQ(replaced, c.replaced) << c.text;
    }
}

TEST(FolderAliases, AnAliasBroughtInByAnEarlierRowIsExpandedToo)
{
    ScopedEnv env;
    // An alias inside a value substituted by an earlier row is expanded by a later row.
    env.Set("SystemRoot", "%MYDOCUMENTS%/win");
    EXPECT_EQ(Expanded("%SystemRoot%"), HermeticHome() + "/Documents/win");
}

TEST(FolderAliases, ApplicationDataAndProfileFallBackToDocuments)
{
    ScopedEnv env;
    env.Unset("HOME").Unset("XDG_CONFIG_HOME").Unset("XDG_DATA_HOME").Unset("XDG_PICTURES_DIR");
    env.Set("XDG_DOCUMENTS_DIR", "/srv/docs/");
    // Without HOME or XDG folders, these three fall back to the documents folder with its trailing
    // slash dropped. Pictures and the start menu give empty text.
    EXPECT_EQ(Expanded("%APPDATA%|%PROFILE%|%COMMONAPPDATA%"), "/srv/docs|/srv/docs|/srv/docs");
    EXPECT_EQ(Expanded("[%MyPictures%][%StartMenu%]"), "[][]");

    env.Unset("XDG_DOCUMENTS_DIR");
    bool replaced = false;
    // With no documents folder at all the alias becomes empty, but it still counts as replaced.
    EXPECT_EQ(Expanded("%MYDOCUMENTS%/Quillworks", &replaced), "/Quillworks");
    EXPECT_TRUE(replaced);
}

TEST(FolderAliases, DocumentsComeFromTheUserDirsFile)
{
    const std::string home = HermeticHome();
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    ScopedEnv env;
    env.Unset("XDG_DOCUMENTS_DIR");
    // $HOME in the file's value is replaced by the home folder. Removing the file brings back the
    // home Documents default.
    WriteBytes(config + "/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(Expanded("%MYDOCUMENTS%"), home + "/Papers");
    fs::remove(config + "/user-dirs.dirs");
    EXPECT_EQ(Expanded("%MYDOCUMENTS%"), home + "/Documents");
}

TEST(FolderAliases, SingleAliasOperations)
{
    ScopedEnv env;
    env.Set("KINEMO_ALIAS_TEST", "value");
    std::string text = "a%KINEMO_ALIAS_TEST%b";
    // The alias is replaced by the variable's value. A second call returns false because the alias
    // no longer appears.
    EXPECT_TRUE(ExpandEnvironmentAlias(text, "%KINEMO_ALIAS_TEST%"));
    EXPECT_EQ(text, "avalueb");
    EXPECT_FALSE(ExpandEnvironmentAlias(text, "%KINEMO_ALIAS_TEST%")) << "no longer in the text";

    text = "%%x";
    // The alias and value rules follow from the rows: a two-character alias is rejected. A very
    // long alias is rejected with the text unchanged. A 3000-character value gives empty text.
    EXPECT_FALSE(ExpandEnvironmentAlias(text, "%%")) << "two characters are too short";
    const std::string longAlias = "%" + std::string(2022, 'A') + "%";
    text = longAlias;
    EXPECT_FALSE(ExpandEnvironmentAlias(text, longAlias.c_str()));
    EXPECT_EQ(text, longAlias);

    env.Set("KINEMO_ALIAS_TEST", std::string(3000, 'v'));
    text = "%KINEMO_ALIAS_TEST%";
    EXPECT_TRUE(ExpandEnvironmentAlias(text, "%KINEMO_ALIAS_TEST%"));
    EXPECT_EQ(text, "") << "a value longer than the buffer gives the empty text";

    text = "[%X%]";
    // The first id has no folder here, so the second id supplies the documents folder. With -1 as
    // second id the alias becomes empty. An alias absent from the text returns false.
    EXPECT_TRUE(ExpandSpecialFolderAlias(text, "%X%", os::kCsidlDrives, os::kCsidlPersonal));
    EXPECT_EQ(text, "[" + HermeticHome() + "/Documents]");
    text = "[%X%]";
    EXPECT_TRUE(ExpandSpecialFolderAlias(text, "%X%", os::kCsidlDrives, -1));
    EXPECT_EQ(text, "[]");
    EXPECT_FALSE(ExpandSpecialFolderAlias(text, "%Y%", os::kCsidlPersonal, -1));

    // The suffix is appended to the folder; an id with no folder here gives the suffix alone.
    EXPECT_EQ(GetSpecialFolder(os::kCsidlProfile, "/sub"), HermeticHome() + "/sub");
    EXPECT_EQ(GetSpecialFolder(os::kCsidlDrives, "/sub"), "/sub");
}

// Linux keeps no per-user copies of program files: whatever lies at the place
// Windows would use is someone's own file.
TEST(DeleteVirtualStoreCopy, DeletesNothing)
{
    // Every file placed under the store path must survive both DeleteVirtualStoreCopy and
    // EnsureConfigFile. Each delete returns false.
    const std::string store = HermeticHome() + "/AppData/Local/VirtualStore/Program Files/";
    for (const char* rest : {"Quillworks/Kinemo/Sub/Kinemo.ini", "Kinemo.ini", "KinemoTest/Kinemo.ini"})
        WriteBytes(store + rest, "mine");
    EXPECT_FALSE(DeleteVirtualStoreCopy("/opt/Quillworks/Kinemo/Sub/Kinemo.ini"));
    EXPECT_FALSE(DeleteVirtualStoreCopy("/opt/Kinemo.ini"));
    EXPECT_FALSE(DeleteVirtualStoreCopy("/usr/local/Kinemo.ini"));
    EXPECT_TRUE(EnsureConfigFile("/opt/KinemoTest/", "Kinemo.ini", HermeticHome(), false));
    for (const char* rest : {"Quillworks/Kinemo/Sub/Kinemo.ini", "Kinemo.ini", "KinemoTest/Kinemo.ini"})
        EXPECT_EQ(kinemo::test::ReadBytes(store + rest), "mine") << rest;
}

} // namespace
