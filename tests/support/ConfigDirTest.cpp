/*
 * Tests how the configuration folder is chosen and seeded. The code reads keys from the key file,
 * picks a folder from PORTABLE and CONFIGDIR, creates and probes it, and copies seed files and
 * folders on first run; a few plain file helpers are tested too. The fixture points the home at a
 * hermetic folder and clears both per-user trees. It makes a fresh program folder and moves into a
 * scratch current folder. Each Resolve call therefore starts from a known state, and relative
 * paths can be checked against the program folder rather than the current one. Most tests run
 * tables of cases through this state and reset the files between cases.
 */
#include "support/ConfigDir.h"

#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using kinemo::test::Exists;
using kinemo::test::HermeticHome;
using kinemo::test::MakeTempFolder;
using kinemo::test::ReadBytes;
using kinemo::test::ScopedEnv;
using kinemo::test::WriteBytes;

// Each test gets a fresh program folder and starts with no per-user folders,
// in a scratch current folder so relative paths land nowhere that matters.
class ConfigFolder : public testing::Test
{
protected:
    // Both per-user trees are removed here so the default folder starts absent. Tests can then
    // tell whether Resolve created it or merely found it. configHome is taken from the environment
    // the hermetic setup provides.
    void SetUp() override
    {
        docs = HermeticHome() + "/Documents";
        // Expected folders end in a separator, because ResolveConfigDir hands back folders in that
        // form.
        docsForm = docs + "/Quillworks/Kinemo/";
        configHome = std::getenv("XDG_CONFIG_HOME");
        fs::remove_all(docs + "/Quillworks");
        fs::remove_all(configHome + "/Quillworks");
        // The trailing slash lets file names be appended directly, and matches the program folder
        // form that ResolveConfigDir expects.
        exeDir = MakeTempFolder("program") + "/";
        // The old current folder is saved before switching so TearDown can return to it for the
        // next test.
        oldCwd = fs::current_path();
        fs::current_path(MakeTempFolder("cwd"));
    }
    void TearDown() override { fs::current_path(oldCwd); }

    // The key file sits next to the program, so every case writes it into exeDir.
    void WriteConfigDirIni(const std::string& content) { WriteBytes(exeDir + "ConfigDir.ini", content); }

    // Fills configDir and portable as outputs. The result is true only when the chosen folder ends
    // up existing and passing the write probe, as OutcomesOfTheKeyFile checks. createMissing
    // defaults to true, the form the program uses on startup.
    bool Resolve(bool createMissing = true)
    {
        return ResolveConfigDir(exeDir, configDir, createMissing, "Kinemo", "Quillworks/Kinemo", portable);
    }

    // configDir and portable are written by each Resolve; tests preset configDir to "stale" to
    // prove it is always overwritten.
    std::string docs, docsForm, configHome, exeDir, configDir;
    bool portable = false;
    fs::path oldCwd;
};

// The rows pin the line rules. Keys match case-sensitively and a line splits at its first '='. Key
// and value are trimmed of blanks, CR included, and the first of two matching lines wins. A line
// is a comment only when "//" starts it at column one. A two-character line is ignored. A key
// alone or with an empty value counts as found with an empty value, and quotes are kept as text.
TEST_F(ConfigFolder, ReadKeyValueReadsTheKeyFileFormat)
{
    struct Case
    {
        std::string content, key;
        bool found;
        std::string value;
    };
    // A key after 2022 filler characters on one line is still found as the tail of that line. A
    // key after a 5000-character line is found on the next line. Bytes above 0x7f pass through
    // unchanged.
    const Case cases[] = {
        {"PORTABLE=1", "PORTABLE", true, "1"}, // last line without a line break
        {"PORTABLE", "PORTABLE", true, ""},
        {"PORTABLE=", "PORTABLE", true, ""},
        {"portable=1", "PORTABLE", false, ""},
        {"//KEY=v\n", "//KEY", false, ""},
        {" //KEY=v\n", "//KEY", true, "v"}, // a blank before "//": no comment
        {"a=\n", "a", false, ""},           // two characters: ignored
        {"ab=\n", "ab", true, ""},
        {"CONFIGDIR=/first\r\nCONFIGDIR=/second\r\n", "CONFIGDIR", true, "/first"},
        {"  K =  v w \t\r\n", "K", true, "v w"},
        {"K=a=b", "K", true, "a=b"},
        {"\"a=b\"=c", "\"a=b\"", true, "c"},
        {"K=\"quoted\"", "K", true, "\"quoted\""},
        {"=value\nK=1", "", true, "value"},
        {std::string(2022, 'x') + "KEY=split\n", "KEY", true, "split"}, // the rest of a long line
        {std::string(5000, 'y') + "\nKEY=after", "KEY", true, "after"},
        {"K=caf\xc3\xa9\xff", "K", true, "caf\xc3\xa9\xff"},
        {"", "K", false, ""},
    };
    // Each row rewrites the file. The "stale" preset shows that a miss always empties value.
    // Messages show only 40 characters because some contents run to thousands.
    for (const auto& c : cases) {
        WriteConfigDirIni(c.content);
        std::string value = "stale";
        EXPECT_EQ(ReadKeyValue(exeDir + "ConfigDir.ini", c.key, value), c.found) << c.content.substr(0, 40);
        EXPECT_EQ(value, c.value) << c.content.substr(0, 40);
    }
}

TEST_F(ConfigFolder, ReadKeyValueOnAMissingOrUnreadableFileFindsNothing)
{
    // A named pipe at the key file's path would block an open for reading until a writer appears.
    // ReturnsWithoutAWriter checks that the read returns anyway.
    ASSERT_TRUE(kinemo::test::MakePipe(exeDir + "ConfigDir.ini"));
    bool found = true;
    EXPECT_TRUE(kinemo::test::ReturnsWithoutAWriter(exeDir + "ConfigDir.ini", [&] {
        std::string v;
        found = ReadKeyValue(exeDir + "ConfigDir.ini", "PORTABLE", v);
    })) << "a named pipe is no key file";
    EXPECT_FALSE(found);
    // The pipe is removed so the next checks see a missing file.
    fs::remove(exeDir + "ConfigDir.ini");

    std::string value = "stale";
    EXPECT_FALSE(ReadKeyValue(exeDir + "ConfigDir.ini", "PORTABLE", value));
    // A missing file also resets value to empty, not just returns false.
    EXPECT_EQ(value, "");
    fs::create_directory(exeDir + "ConfigDir.ini"); // opens on Linux, but every read fails
    EXPECT_FALSE(ReadKeyValue(exeDir + "ConfigDir.ini", "PORTABLE", value));
    // An empty path finds nothing either.
    EXPECT_FALSE(ReadKeyValue("", "PORTABLE", value));
}

TEST_F(ConfigFolder, OutcomesOfTheKeyFile)
{
    // The folder whose name holds quote marks lets the quoted row resolve to a real folder, while
    // the bare quoted value names none.
    const std::string elsewhere = MakeTempFolder("elsewhere");
    fs::create_directory(elsewhere + "/\"made\"");
    struct Case
    {
        const char* what;
        std::string content; // "\x01" for no file at all
        std::string expected;
        bool portable;
        bool resolved = true; // false: the folder is neither made nor writable
    };
    // PORTABLE counts unless its value is exactly "false" or "FALSE", so "False" is portable. ".",
    // %EXEDIR% and %APPDIR% give the program folder without portable. %APPDATA% alone gets the
    // default subpath appended; with a name after it, nothing is added. A relative value is joined
    // to exeDir, and an unknown alias stays as text and gets the subpath. A value already holding
    // the app name is not extended.
    const Case cases[] = {
        {"no file", "\x01", docsForm, false},
        {"neither key", "// comment\nOTHER=1\n", docsForm, false},
        {"portable", "PORTABLE=1\n", exeDir, true},
        {"portable, key alone", "PORTABLE", exeDir, true},
        {"portable, empty value", "PORTABLE=\n", exeDir, true},
        {"portable False", "PORTABLE=False\n", exeDir, true},
        {"portable fAlSe", "PORTABLE=fAlSe\n", exeDir, true},
        {"portable false", "PORTABLE=false\n", docsForm, false},
        {"portable FALSE", "PORTABLE=FALSE\n", docsForm, false},
        {"lower-case key", "portable=1\n", docsForm, false},
        {"dot", "CONFIGDIR=.\n", exeDir, false},
        {"%EXEDIR%", "CONFIGDIR=%EXEDIR%\n", exeDir, false},
        {"%APPDIR%", "CONFIGDIR=%APPDIR%\n", exeDir, false},
        {"%APPDATA%", "CONFIGDIR=%APPDATA%\n", configHome + "/Quillworks/Kinemo/", false},
        {"%APPDATA% and a name", "CONFIGDIR=%APPDATA%/MyKinemo\n", configHome + "/MyKinemo/", false},
        {"./name", "CONFIGDIR=./Settings\n", exeDir + "/Settings/", false},
        {".\\name", "CONFIGDIR=.\\Settings\n", exeDir + "/Settings/", false},
        {"portable and a folder", "PORTABLE=1\nCONFIGDIR=" + elsewhere + "/cfg\n", elsewhere + "/cfg/", true},
        {"empty value", "CONFIGDIR=\n", docsForm, false},
        {"first of two", "CONFIGDIR=" + elsewhere + "/one\nCONFIGDIR=" + elsewhere + "/two\n",
         elsewhere + "/one/", false},
        {"quoted", "CONFIGDIR=\"cfg\"\n", docsForm, false, false},
        {"quoted, the folder exists", "CONFIGDIR=" + elsewhere + "/\"made\"\n", elsewhere + "/\"made\"/",
         false},
        {"unknown alias stays", "CONFIGDIR=" + elsewhere + "/%NOPE%\n",
         elsewhere + "/%NOPE%/Quillworks/Kinemo/", false},
        {"app name already there", "CONFIGDIR=" + elsewhere + "/Kinemo/%Drives%\n", elsewhere + "/Kinemo/",
         false},
        {"last line without break", "X=1\nPORTABLE=yes", exeDir, true},
        {"long line", std::string(2022, '#') + "PORTABLE=1\n", exeDir, true},
        {"larger than the cap", "PORTABLE=1\n" + std::string(2 << 20, '#'), exeDir, true},
    };
    // The key file and both per-user trees are removed each time, so a folder made by one row
    // cannot make the next row pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(exeDir + "ConfigDir.ini");
        fs::remove_all(docs + "/Quillworks");
        fs::remove_all(configHome + "/Quillworks");
        if (c.content != "\x01")
            WriteConfigDirIni(c.content);
        // The "stale" preset shows that even a failed Resolve writes the fallback folder into
        // configDir.
        configDir = "stale";
        EXPECT_EQ(Resolve(), c.resolved);
        EXPECT_EQ(configDir, c.expected);
        EXPECT_EQ(portable, c.portable);
        // A resolved row always leaves the folder on disk, and an unresolved one leaves its
        // fallback uncreated.
        EXPECT_EQ(fs::is_directory(configDir), c.resolved) << "created when missing";
        // IsFolderWritable writes kConfigDirProbeFile to test the folder and must remove it again.
        EXPECT_FALSE(Exists(configDir + kConfigDirProbeFile)) << "probe file left behind";
    }
    // The quoted value is not unquoted and turned into a relative folder.
    EXPECT_FALSE(fs::exists(exeDir + "\"cfg\"")) << "a quoted value names no folder";
}

TEST_F(ConfigFolder, AFolderThatCannotBeCreatedGivesWayToTheDefault)
{
    // Running as root, a folder below a regular file is what cannot be created.
    const std::string blocker = MakeTempFolder("blocked") + "/file";
    WriteBytes(blocker, "x");
    // The named folder would sit below a regular file, so creating it fails even with full rights.
    WriteConfigDirIni("CONFIGDIR=" + blocker + "/cfg\n");
    EXPECT_FALSE(Resolve()) << "the default folder is not created at this point, so its probe fails";
    EXPECT_EQ(configDir, docsForm);
    EXPECT_FALSE(portable);
    // The fallback itself is only probed, never created, so the result stays false.
    EXPECT_FALSE(fs::exists(docsForm));

    // Once the documents form exists, the same key file resolves to it.
    fs::create_directories(docsForm);
    EXPECT_TRUE(Resolve());
    EXPECT_EQ(configDir, docsForm);

    // With PORTABLE set, an uncreatable CONFIGDIR falls back to the program folder instead of the
    // documents form, and portable stays true.
    WriteConfigDirIni("PORTABLE=1\nCONFIGDIR=" + blocker + "/cfg\n");
    EXPECT_TRUE(Resolve());
    EXPECT_EQ(configDir, exeDir);
    EXPECT_TRUE(portable);
}

TEST_F(ConfigFolder, AFolderThatCannotBeWrittenGivesWayToTheDocumentsForm)
{
    // /proc/self is a folder in which even root cannot create a file.
    WriteConfigDirIni("PORTABLE=1\nCONFIGDIR=/proc/self\n");
    // This folder exists but takes no file, so the probe fails. Unlike a folder that cannot be
    // created, this falls back to the documents form even when PORTABLE is set.
    EXPECT_FALSE(Resolve());
    EXPECT_EQ(configDir, docsForm);
    EXPECT_TRUE(portable) << "portable keeps the key file's value";
    EXPECT_FALSE(fs::exists(docsForm)) << "the fallback is not created";

    // After the documents form is made, the probe passes there.
    fs::create_directories(docsForm);
    EXPECT_TRUE(Resolve());
    EXPECT_EQ(configDir, docsForm);
}

TEST_F(ConfigFolder, WithoutCreateMissingAMissingFolderIsNotCreated)
{
    const std::string missing = MakeTempFolder("nocreate") + "/cfg";
    WriteConfigDirIni("CONFIGDIR=" + missing + "\n");
    // With createMissing false the named folder is not made. The fallback does not exist either,
    // so Resolve fails.
    EXPECT_FALSE(Resolve(false));
    EXPECT_EQ(configDir, docsForm);
    EXPECT_FALSE(fs::exists(missing));
}

// Relative configuration paths are taken from the program folder, never from
// the current folder the program happened to be started in.
TEST_F(ConfigFolder, RelativeFoldersAreTakenFromTheProgramFolder)
{
    {
        // With no HOME and no XDG folders the documents folder cannot be found, so the default
        // subpath lands under the program folder. Nothing is created, so Resolve(false) fails.
        // ScopedEnv restores the variables when the block ends.
        ScopedEnv env;
        env.Unset("HOME").Unset("XDG_DOCUMENTS_DIR").Unset("XDG_CONFIG_HOME");
        EXPECT_FALSE(Resolve(false));
        EXPECT_EQ(configDir, exeDir + "Quillworks/Kinemo/");
    }
    // A misspelt alias is not expanded. It stays as text, its backslash becomes a separator, and
    // the whole value is taken relative to exeDir.
    for (const std::string value : {"Settings", "%APPDTA%\\Settings"}) { // relative; a misspelt alias
        SCOPED_TRACE(value);
        WriteConfigDirIni("CONFIGDIR=" + value + "\n");
        EXPECT_TRUE(Resolve());
        // Backslashes are replaced in the expected string to match the separator conversion.
        std::string expected = value;
        std::replace(expected.begin(), expected.end(), '\\', '/');
        EXPECT_EQ(configDir, exeDir + expected + "/");
        EXPECT_TRUE(fs::is_directory(configDir));
    }
    // The scratch current folder must stay empty, which proves nothing was created relative to it.
    EXPECT_TRUE(fs::is_empty(fs::current_path()));

    // Whether the value names the program looks at the value, not at where the program lies.
    const std::string apps = MakeTempFolder("apps");
    // Both program folder names give the same appended subpath. The app-name test looks only at
    // the CONFIGDIR value, and "%NOPE%" does not contain it.
    for (const std::string folder : {"Tools", "Kinemo"}) {
        SCOPED_TRACE(folder);
        exeDir = apps + "/" + folder + "/";
        WriteConfigDirIni("CONFIGDIR=%NOPE%\n");
        EXPECT_TRUE(Resolve());
        EXPECT_EQ(configDir, exeDir + "%NOPE%/Quillworks/Kinemo/");
    }
}

// A key file written on Windows: the configuration folder, the recent list and
// the projects all end up in the one folder it names.
TEST_F(ConfigFolder, BackslashesInTheKeyFileSeparateFolders)
{
    // A seed ini and a nested project file are placed in the program folder for the copies below.
    WriteBytes(exeDir + "Kinemo.ini", "[seed]\n");
    WriteBytes(exeDir + "Projects/Sub/Sample.ini", "sample");
    // Written with Windows separators, the value must still name nested folders under the config
    // home.
    WriteConfigDirIni("CONFIGDIR=%APPDATA%\\MyKinemo\\Sub\n");
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(configDir, configHome + "/MyKinemo/Sub/");
    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", configDir, true));
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", configDir, exeDir));
    EXPECT_EQ(ReadBytes(configHome + "/MyKinemo/Sub/Kinemo.ini"), "[seed]\n");
    EXPECT_EQ(ReadBytes(configHome + "/MyKinemo/Sub/Projects/Sub/Sample.ini"), "sample");
    // No created name may contain a backslash; each one must have acted as a separator.
    for (const auto& entry : fs::recursive_directory_iterator(configHome))
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();

    // CreateFolderPath also treats backslashes as separators.
    EXPECT_TRUE(CreateFolderPath(configHome + "\\A\\B"));
    EXPECT_TRUE(fs::is_directory(configHome + "/A/B"));
}

// The projects folder as the configuration folder: the seed holds its own target.
TEST_F(ConfigFolder, AFolderIsNeverCopiedIntoItself)
{
    WriteBytes(exeDir + "Projects/Sample.ini", "sample");
    // The configuration folder becomes exeDir/Projects, the very seed that is copied into it.
    WriteConfigDirIni("CONFIGDIR=./Projects\n");
    ASSERT_TRUE(Resolve());
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", configDir, exeDir));
    // The copy lands in Projects/Projects. Entries appearing in the target while copying must not
    // be copied again, or Projects/Projects/Projects would appear.
    EXPECT_EQ(ReadBytes(exeDir + "Projects/Projects/Sample.ini"), "sample");
    EXPECT_FALSE(fs::exists(exeDir + "Projects/Projects/Projects"));
}

// Links in the seed: a loop, a folder and a file outside it, a file inside it.
TEST_F(ConfigFolder, TheFirstRunCopyFollowsNoLinkOutAndIsBounded)
{
    const std::string outside = MakeTempFolder("outside");
    WriteBytes(outside + "/secret.ini", "secret");
    WriteBytes(exeDir + "Projects/Sample.ini", "sample");
    // loop points back at the seed, away at an outside folder, and secret.ini at an outside file.
    // Alias.ini points at a file inside the seed.
    fs::create_directory_symlink(exeDir + "Projects", exeDir + "Projects/loop");
    fs::create_directory_symlink(outside, exeDir + "Projects/away");
    fs::create_symlink(outside + "/secret.ini", exeDir + "Projects/secret.ini");
    fs::create_symlink(exeDir + "Projects/Sample.ini", exeDir + "Projects/Alias.ini");
    // Larger than any seed: skipped, without filling the disk to find out.
    WriteBytes(exeDir + "Projects/huge.avi", "");
    // The file is one byte over kMaxFolderCopyBytes.
    fs::resize_file(exeDir + "Projects/huge.avi", kMaxFolderCopyBytes + 1);
    const std::string target = MakeTempFolder("cfg");

    // Only files within the seed are copied, Alias.ini as a file with the linked content. The
    // loop, the outside links and the oversized file are absent from the target. symlink_status
    // ensures that not even a dangling link is left there.
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", target, exeDir));
    EXPECT_EQ(ReadBytes(target + "/Projects/Sample.ini"), "sample");
    EXPECT_EQ(ReadBytes(target + "/Projects/Alias.ini"), "sample");
    for (const char* name : {"loop", "away", "secret.ini", "huge.avi"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(target + "/Projects/" + name))) << name;
}

// What the bounds leave out of the first-run copy is reported, never dropped in silence.
TEST_F(ConfigFolder, TheFirstRunCopyReportsWhatItLeavesOut)
{
    // Builds a chain Projects/d1/…/d20 holding deep.ini at the bottom.
    std::string deep = "Projects";
    for (int level = 1; level <= 20; ++level)
        deep += "/d" + std::to_string(level);
    WriteBytes(exeDir + deep + "/deep.ini", "deep");
    WriteBytes(exeDir + "Projects/huge.avi", "");
    fs::resize_file(exeDir + "Projects/huge.avi", kMaxFolderCopyBytes + 1);
    const std::string target = MakeTempFolder("cfg");

    const std::vector<std::string> warnings =
        kinemo::test::WarningsOf([&] { EXPECT_TRUE(EnsureConfigSubfolder("Projects", target, exeDir)); });
    EXPECT_FALSE(fs::exists(target + "/" + deep + "/deep.ini"));
    // The expectations show the copy descends through d16 and stops before d17, so deep.ini is not
    // copied.
    EXPECT_TRUE(
        fs::is_directory(target + "/Projects/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/d16"));
    auto reported = [&](const std::string& path) {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& w) { return w.find(path) != std::string::npos; });
    };
    // The trailing space in the searched path makes the warning name d17 itself, not some deeper
    // path that merely starts with it.
    EXPECT_TRUE(reported(exeDir + "Projects/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/d16/d17 "))
        << testing::PrintToString(warnings);
    EXPECT_TRUE(reported(exeDir + "Projects/huge.avi")) << testing::PrintToString(warnings);
}

// EnsureConfigFile copies a missing file and never overwrites an existing one. It returns true
// without copying when target and source are one folder. It returns true and creates nothing when
// the seed is missing.
TEST_F(ConfigFolder, EnsureConfigFileCopiesOnlyWhatIsMissing)
{
    const std::string target = MakeTempFolder("target") + "/";
    WriteBytes(exeDir + "Kinemo.ini", "[seed]\n");

    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", target, true));
    EXPECT_EQ(ReadBytes(target + "Kinemo.ini"), "[seed]\n");

    WriteBytes(target + "Kinemo.ini", "[user]\n");
    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", target, true));
    EXPECT_EQ(ReadBytes(target + "Kinemo.ini"), "[user]\n") << "an existing file is never overwritten";

    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", exeDir, true))
        << "configuration folder is the program folder";
    EXPECT_EQ(ReadBytes(exeDir + "Kinemo.ini"), "[seed]\n");

    EXPECT_TRUE(EnsureConfigFile(exeDir, "Missing.ini", target, true));
    EXPECT_FALSE(Exists(target + "Missing.ini"));
}

// With createMissing false, a missing target folder fails and nothing is made. With true, every
// level is built. A target below a regular file fails.
TEST_F(ConfigFolder, EnsureConfigFileMakesTheFolderOrFails)
{
    WriteBytes(exeDir + "Kinemo.ini", "seed");
    const std::string base = MakeTempFolder("ensure");

    EXPECT_FALSE(EnsureConfigFile(exeDir, "Kinemo.ini", base + "/a/b", false));
    EXPECT_FALSE(fs::exists(base + "/a"));

    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", base + "/a/b", true));
    EXPECT_EQ(ReadBytes(base + "/a/b/Kinemo.ini"), "seed");

    WriteBytes(base + "/file", "x");
    EXPECT_FALSE(EnsureConfigFile(exeDir, "Kinemo.ini", base + "/file/sub", true));
}

// The subfolder is seeded, empty folders included, only when it does not yet exist in the target.
// An empty or missing program folder still leaves an empty subfolder. A target below a file fails.
TEST_F(ConfigFolder, EnsureConfigSubfolderSeedsANewFolderOnly)
{
    WriteBytes(exeDir + "Projects/demo.ini", "demo");
    WriteBytes(exeDir + "Projects/Sub/deep.ini", "deep");
    fs::create_directories(exeDir + "Projects/Empty");
    const std::string target = MakeTempFolder("cfg");

    EXPECT_TRUE(EnsureConfigSubfolder("Projects", target, exeDir));
    EXPECT_EQ(ReadBytes(target + "/Projects/demo.ini"), "demo");
    EXPECT_EQ(ReadBytes(target + "/Projects/Sub/deep.ini"), "deep");
    EXPECT_TRUE(fs::is_directory(target + "/Projects/Empty"));

    // An existing folder, even one emptied by the user, is never filled up again.
    fs::remove_all(target + "/Projects");
    fs::create_directory(target + "/Projects");
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", target, exeDir));
    EXPECT_TRUE(fs::is_empty(target + "/Projects"));

    const std::string plain = MakeTempFolder("plain");
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", plain, ""));
    EXPECT_TRUE(fs::is_empty(plain + "/Projects"));

    const std::string noSource = MakeTempFolder("nosource");
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", noSource, noSource + "/missing"));
    EXPECT_TRUE(fs::is_directory(noSource + "/Projects"));

    WriteBytes(plain + "/file", "x");
    EXPECT_FALSE(EnsureConfigSubfolder("Projects", plain + "/file", exeDir));
}

// Files missing from the target are copied and existing files are kept. A subfolder already in the
// target is skipped whole, so d.ini never enters Old. A missing source or a file as source returns
// true with nothing done.
TEST_F(ConfigFolder, CopyFolderTreeNeverOverwrites)
{
    const std::string source = MakeTempFolder("src"), target = MakeTempFolder("dst");
    WriteBytes(source + "/a.ini", "new a");
    WriteBytes(source + "/b.ini", "new b");
    WriteBytes(source + "/Sub/c.ini", "new c");
    WriteBytes(source + "/Old/d.ini", "new d");
    WriteBytes(target + "/a.ini", "user a");
    WriteBytes(target + "/Old/keep.ini", "user keep");

    EXPECT_TRUE(CopyFolderTree(source, target));
    EXPECT_EQ(ReadBytes(target + "/a.ini"), "user a");
    EXPECT_EQ(ReadBytes(target + "/b.ini"), "new b");
    EXPECT_EQ(ReadBytes(target + "/Sub/c.ini"), "new c");
    EXPECT_FALSE(Exists(target + "/Old/d.ini")) << "an existing sub-folder is left as it is";
    EXPECT_TRUE(CopyFolderTree(source + "/missing", target));
    EXPECT_TRUE(CopyFolderTree(source + "/a.ini", target)) << "a file is no folder to list";
}

// Runs the startup sequence twice. The second run keeps the user's edit and does not bring back
// the deleted sample, since Projects already exists.
TEST_F(ConfigFolder, SeedingTheProgramsOwnCallsOnFirstRunAndAfter)
{
    // The seed text stands for any ini content; only the bytes are compared.
    WriteBytes(exeDir + "Kinemo.ini", "[KNE_MainForm.rsPropSaver]\n");
    WriteBytes(exeDir + "Projects/Sample.ini", "sample");
    ASSERT_TRUE(Resolve()) << "first run makes the documents form";
    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", configDir, true));
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", configDir, exeDir));
    EXPECT_EQ(ReadBytes(docsForm + "Kinemo.ini"), "[KNE_MainForm.rsPropSaver]\n");
    EXPECT_EQ(ReadBytes(docsForm + "Projects/Sample.ini"), "sample");

    WriteBytes(docsForm + "Kinemo.ini", "changed");
    fs::remove(docsForm + "Projects/Sample.ini");
    ASSERT_TRUE(Resolve());
    EXPECT_TRUE(EnsureConfigFile(exeDir, "Kinemo.ini", configDir, true));
    EXPECT_TRUE(EnsureConfigSubfolder("Projects", configDir, exeDir));
    EXPECT_EQ(ReadBytes(docsForm + "Kinemo.ini"), "changed");
    EXPECT_FALSE(Exists(docsForm + "Projects/Sample.ini"));
}

// Trailing and doubled separators are accepted and existing levels are fine. An empty path
// succeeds. A relative path is built under the current folder, which SetUp made a scratch folder.
// A path below a file fails and leaves the file as it was.
TEST_F(ConfigFolder, CreateFolderPathBuildsEveryLevel)
{
    const std::string base = MakeTempFolder("create");
    EXPECT_TRUE(CreateFolderPath(base + "/a/b//c/"));
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    EXPECT_TRUE(CreateFolderPath(base + "/a/b/c")) << "existing levels are fine";
    EXPECT_TRUE(CreateFolderPath(""));
    EXPECT_TRUE(CreateFolderPath("rel/sub"));
    EXPECT_TRUE(fs::is_directory(fs::current_path() / "rel/sub"));

    WriteBytes(base + "/file", "x");
    EXPECT_FALSE(CreateFolderPath(base + "/file/x"));
    EXPECT_TRUE(fs::is_regular_file(base + "/file"));
}

TEST_F(ConfigFolder, FileServices)
{
    const std::string dir = MakeTempFolder("files");
    WriteBytes(dir + "/src", "one");
    WriteBytes(dir + "/dst", "older and longer");
    // The longer old content must be gone entirely, so the copy replaces rather than writes over
    // the target.
    EXPECT_TRUE(CopyFilePath(dir + "/src", dir + "/dst"));
    EXPECT_EQ(ReadBytes(dir + "/dst"), "one") << "an existing target is replaced";
    EXPECT_FALSE(CopyFilePath(dir + "/missing", dir + "/dst2"));
    EXPECT_FALSE(Exists(dir + "/dst2"));
    EXPECT_FALSE(CopyFilePath(dir, dir + "/dst3")) << "a folder is no file";
    // A target below a regular file cannot be created.
    EXPECT_FALSE(CopyFilePath(dir + "/src", dir + "/src/x"));

    EXPECT_TRUE(DeleteFilePath(dir + "/dst"));
    // A second delete reports failure because the file is already gone.
    EXPECT_FALSE(DeleteFilePath(dir + "/dst"));

    EXPECT_TRUE(FolderExists(dir));
    EXPECT_TRUE(FolderExists((dir + "/").c_str()));
    EXPECT_FALSE(FolderExists(dir + "/src"));
    EXPECT_FALSE(FolderExists(dir + "/none"));
    // The const char* overload takes null and reports false.
    EXPECT_FALSE(FolderExists(static_cast<const char*>(nullptr)));

    EXPECT_TRUE(IsFolderWritable(dir));
    // A passing probe leaves no probe file behind.
    EXPECT_FALSE(Exists(dir + "/" + kConfigDirProbeFile));
    // A link planted under the probe's name is never written through, nor removed.
    WriteBytes(dir + "/target", "keep");
    fs::create_symlink(dir + "/target", dir + "/" + kConfigDirProbeFile);
    // The folder is still reported writable, yet the linked file keeps its content and the link
    // stays in place.
    EXPECT_TRUE(IsFolderWritable(dir));
    EXPECT_EQ(ReadBytes(dir + "/target"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir + "/" + kConfigDirProbeFile));
    fs::remove(dir + "/" + kConfigDirProbeFile);
    // A dangling link under the probe's name must not be followed to create the file it points at.
    fs::create_symlink(dir + "/absent", dir + "/" + kConfigDirProbeFile);
    EXPECT_TRUE(IsFolderWritable(dir));
    EXPECT_FALSE(Exists(dir + "/absent"));
    fs::remove(dir + "/" + kConfigDirProbeFile);
    EXPECT_FALSE(IsFolderWritable(dir + "/none"));
    EXPECT_FALSE(IsFolderWritable("/proc/self"));
    EXPECT_FALSE(IsFolderWritable(""));
    // On this platform IsVistaOrLater reports true.
    EXPECT_TRUE(IsVistaOrLater());
}

// The expected ticks are 116444736000000000 plus seconds times 10,000,000. For example, 1 gives
// 116444736010000000 and INT32_MAX adds 21474836470000000. INT32_MIN subtracts 21474836480000000
// and still stays positive.
TEST(UnixTimeToFileTime, CountsHundredNanosecondsFrom1601)
{
    struct Case
    {
        int32_t seconds;
        uint64_t ticks;
    };
    const Case cases[] = {
        {0, 116444736000000000ULL},
        {1, 116444736010000000ULL},
        {-1, 116444735990000000ULL},
        {INT32_MAX, 116444736000000000ULL + 21474836470000000ULL},
        {INT32_MIN, 116444736000000000ULL - 21474836480000000ULL},
    };
    for (const auto& c : cases) {
        FILETIME time;
        UnixTimeToFileTime(c.seconds, time);
        // Each value is checked as its low and high 32-bit halves.
        EXPECT_EQ(time.dwLowDateTime, static_cast<uint32_t>(c.ticks & 0xFFFFFFFFu)) << c.seconds;
        EXPECT_EQ(time.dwHighDateTime, static_cast<uint32_t>(c.ticks >> 32)) << c.seconds;
    }
}

} // namespace
