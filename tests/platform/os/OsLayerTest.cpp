/*
 * Tests the POSIX side of an OS layer that offers a Windows-style interface for files, folders,
 * special folders, a registry file and shell calls. Each test makes its own folder with
 * MakeTempFolder and checks the helpers against real files, links, named pipes and child
 * processes. The atomic-write tests cover failure under a file-size limit, file modes and links,
 * links planted in shared sticky folders, and the removal of temporaries left by killed saves.
 * Environment changes go through ScopedEnv, and the tests that set the registry override or the
 * shell handlers set them back at the end.
 */
#include "platform/os/FileIo.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsVersion.h"
#include "platform/os/Registry.h"
#include "platform/os/Shell.h"
#include "platform/os/SpecialFolders.h"
#include "tests/common/EndedProcess.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kinemo::test::HermeticHome;
using kinemo::test::MakeTempFolder;
using kinemo::test::PidOfAnEndedProcess;
using kinemo::test::ReadBytes;
using kinemo::test::ScopedEnv;
using kinemo::test::WriteBytes;

// Each case gives a name, a pattern and whether they must match. The table shows that matching
// ignores ASCII case, that '*' may match nothing, and that the whole name must be used up: '*.ini'
// takes '.ini' but rejects 'a.ini.bak' and 'ini'.
TEST(Wildcards, MatchLikeTheWindowsFileSearch)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // '*.*' matching 'noext' shows that a name without a dot still matches a pattern with one, and
    // the last case but one shows that an empty pattern rejects a non-empty name.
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

// The folder holds four files and one sub-folder whose name also ends in '.ini', so the pattern
// has to sort both kinds of entry.
TEST(ListFolder, ListsMatchesInNameOrderWithoutDotEntries)
{
    const std::string dir = MakeTempFolder("list");
    for (const char* name : {"b.ini", "A.ini", "a.ini", "c.txt"})
        WriteBytes(dir + "/" + name, "");
    fs::create_directories(dir + "/Folder.ini");
    std::vector<std::string> names;
    std::vector<bool> folders;
    // The pattern '*.INI' matches the lower-case names because matching ignores case, so 'c.txt'
    // is the only entry left out.
    for (const auto& item : os::ListFolder(dir, "*.INI")) {
        names.push_back(item.name);
        folders.push_back(item.isFolder);
    }
    // 'Folder.ini' is expected after 'b.ini', which plain byte order would not give because 'F'
    // sorts before 'a'. 'A.ini' comes before 'a.ini', and the folder is listed with its isFolder
    // flag set.
    EXPECT_EQ(names, (std::vector<std::string>{"A.ini", "a.ini", "b.ini", "Folder.ini"}));
    EXPECT_EQ(folders, (std::vector<bool>{false, false, false, true}));
    // Five entries means every file and the folder, with no '.' or '..' entries counted.
    EXPECT_EQ(os::ListFolder(dir, "*.*").size(), 5u);
    // A missing folder, a path that names a file and an empty path all give an empty list rather
    // than an error.
    EXPECT_TRUE(os::ListFolder(dir + "/missing", "*").empty());
    EXPECT_TRUE(os::ListFolder(dir + "/b.ini", "*").empty());
    EXPECT_TRUE(os::ListFolder("", "*").empty());
}

TEST(FileSystem, FilesFoldersAndTheExecutable)
{
    const std::string dir = MakeTempFolder("fs");
    WriteBytes(dir + "/f", "content");
    EXPECT_TRUE(os::CanOpenForReading(dir + "/f"));
    // A folder counts as not readable here, even though it exists.
    EXPECT_FALSE(os::CanOpenForReading(dir));
    EXPECT_FALSE(os::CanOpenForReading(""));
    EXPECT_TRUE(os::IsFolder(dir));
    EXPECT_FALSE(os::IsFolder(dir + "/f"));
    EXPECT_TRUE(os::MakeFolder(dir + "/new"));
    // MakeFolder reports false when the folder already exists, so true means a new folder was
    // made.
    EXPECT_FALSE(os::MakeFolder(dir + "/new")) << "already there";
    // This fails because the parent 'f' is a regular file.
    EXPECT_FALSE(os::MakeFolder(dir + "/f/sub"));
    EXPECT_TRUE(os::CopyFileReplacing(dir + "/f", dir + "/g"));
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/g"), "content");
    EXPECT_FALSE(os::CopyFileReplacing(dir + "/f", dir + "/new")) << "a folder is never replaced";
    // 'dir/./f' names the same file by another spelling. Refusing it keeps a self-copy from
    // truncating the source, and the next check confirms the source is unchanged.
    EXPECT_FALSE(os::CopyFileReplacing(dir + "/f", dir + "/./f")) << "a file copied onto itself";
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/f"), "content");
    // A named pipe opened for reading would block until a writer came, so the answer has to come
    // from the file type alone.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(os::CanOpenForReading(dir + "/pipe")) << "no regular file; answered without waiting";
    // /dev/null is a character device, not a regular file, so it is refused too.
    EXPECT_FALSE(os::CanOpenForReading("/dev/null"));
    EXPECT_TRUE(os::IsFolder(dir + "/new"));
    // DeleteFile removes only files, so a folder stays and the call reports false.
    EXPECT_FALSE(os::DeleteFile(dir + "/new"));
    EXPECT_TRUE(os::DeleteFile(dir + "/g"));

    // The executable path must be absolute and name a file that can be read.
    const std::string exe = os::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(os::CanOpenForReading(exe));
    // The version check must answer true on this platform.
    EXPECT_TRUE(os::IsVistaOrLater());
}

// Counts only regular files directly in the folder. symlink_status keeps a link from counting even
// when it points at a regular file, so a stray temporary file changes the count while links do
// not.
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
    // limit is the file-size limit handed to ErrorUnderFileSizeLimit. 0 is the case where the
    // failure comes with the first byte. 512 of 900 bytes and 20000 of 40000 bytes let part of the
    // data through before the failure.
    for (const Case c : {Case{10, 0}, Case{900, 0}, Case{900, 512}, Case{40000, 0}, Case{40000, 20000}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        // The old contents are written again before every case, so each case starts from the same
        // file.
        WriteBytes(file, old);
        std::string error;
        bool written = true;
        kinemo::test::ErrorUnderFileSizeLimit(
            c.limit, [&] { written = os::WriteFileAtomically(file, std::string(c.size, 'x'), error); });
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kinemo::test::ReadBytes(file), old);
        // The target is the folder's only regular file, so a count of 1 means no temporary file
        // was left.
        EXPECT_EQ(RegularFilesIn(dir), 1) << "no temporary file left behind";
    }
    std::string error;
    // With no limit in force, the same path takes a new write, so the failures did not leave the
    // target unwritable.
    EXPECT_TRUE(os::WriteFileAtomically(file, "new", error)) << error;
    EXPECT_EQ(kinemo::test::ReadBytes(file), "new");
}

TEST(AtomicWrite, KeepsModeFollowsLinksAndRefusesWhatIsNoFile)
{
    const std::string dir = MakeTempFolder("atomic");
    std::string error;
    WriteBytes(dir + "/f", "old");
    // An unusual mode such as 0640 shows whether the replacement takes on the old file's
    // permissions instead of default ones.
    chmod((dir + "/f").c_str(), 0640);
    ASSERT_TRUE(os::WriteFileAtomically(dir + "/f", "new", error)) << error;
    struct stat info
    {
    };
    ASSERT_EQ(stat((dir + "/f").c_str(), &info), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    fs::create_symlink(dir + "/f", dir + "/link");
    // A write through a link replaces the file the link points to, and the link itself stays a
    // link.
    ASSERT_TRUE(os::WriteFileAtomically(dir + "/link", "through", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir + "/link")) << "the link stays a link";
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/f"), "through");

    // A pipe behind a link is no file to replace; a pipe in the file's place is replaced.
    ASSERT_TRUE(kinemo::test::MakePipe(dir + "/pipe"));
    // to-pipe is a link to a named pipe. The write is refused, and both the pipe and the link are
    // still there afterwards.
    fs::create_symlink(dir + "/pipe", dir + "/to-pipe");
    EXPECT_FALSE(os::WriteFileAtomically(dir + "/to-pipe", "x", error));
    EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
    EXPECT_TRUE(fs::is_symlink(dir + "/to-pipe"));
    EXPECT_TRUE(os::WriteFileAtomically(dir + "/pipe", "saved", error)) << error;
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/pipe"), "saved");
    fs::create_directory(dir + "/folder");
    // A folder at the path is refused, and so is a path whose parent folder does not exist.
    EXPECT_FALSE(os::WriteFileAtomically(dir + "/folder", "x", error));
    EXPECT_FALSE(os::WriteFileAtomically(dir + "/missing/f", "x", error));
    // The 2 regular files are 'f' and the former pipe, which is now a regular file. The links and
    // the folder are not counted, so no temporary file is left.
    EXPECT_EQ(RegularFilesIn(dir), 2);
}

// Anyone can plant a link in a world-writable sticky folder such as /tmp, under
// the name of a file another user is about to save there.
TEST(AtomicWrite, InASharedStickyFolderOnlyTrustedLinksAreFollowed)
{
    // Only root can lchown a link to another uid, which every case here needs.
    if (geteuid() != 0)
        GTEST_SKIP() << "a link owned by another user can only be made as root here";
    const uid_t me = geteuid();
    // Two uids other than root's: one plants links, and one owns the shared folder.
    const uid_t planter = 65534;
    const uid_t folderOwner = 65533;
    enum class Plant
    {
        File,
        Folder,
        ChainedFromOwnLink
    };
    struct Case
    {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner;
        Plant plant;
        bool followed;
    };
    // The cases show when a link is followed: when it belongs to the caller or to the folder's
    // owner, when the folder is not sticky, or when the folder is not world-writable (01775).
    // Otherwise the save is refused.
    const Case cases[] = {
        {"another user's link at the file's name", 01777, planter, Plant::File, false},
        {"another user's link at the folder's name", 01777, planter, Plant::Folder, false},
        {"the user's own link to another user's link", 01777, planter, Plant::ChainedFromOwnLink, false},
        {"the user's own link", 01777, me, Plant::File, true},
        {"the folder owner's link", 01777, folderOwner, Plant::Folder, true},
        {"another user's link in a folder that is not sticky", 0777, planter, Plant::File, true},
        {"another user's link in a sticky folder only its group writes", 01775, planter, Plant::File, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string victimFolder = MakeTempFolder("victim");
        const std::string victim = victimFolder + "/Kinemo.ini";
        WriteBytes(victim, "private");
        chmod(victim.c_str(), 0600);
        const std::string shared = MakeTempFolder("shared");
        ASSERT_EQ(chown(shared.c_str(), folderOwner, folderOwner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        std::string planted = shared + "/Kinemo.ini";
        std::string saved = planted;
        // With Plant::Folder the link stands in for the folder, so the save path goes through it.
        // With ChainedFromOwnLink the saved name is root's own link, which points on to the
        // planted one.
        if (c.plant == Plant::Folder) {
            planted = shared + "/config";
            saved = planted + "/Kinemo.ini";
            fs::create_symlink(victimFolder, planted);
        } else if (c.plant == Plant::ChainedFromOwnLink) {
            planted = shared + "/planted";
            fs::create_symlink(victim, planted);
            fs::create_symlink(planted, saved);
        } else {
            fs::create_symlink(victim, planted);
        }
        // Only the planted link gets the case's owner. Any other link stays owned by root, the
        // caller.
        ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);

        std::string error;
        EXPECT_EQ(os::WriteFileAtomically(saved, "[Kinemo]\r\n", error), c.followed) << error;
        EXPECT_EQ(ReadBytes(victim), c.followed ? "[Kinemo]\r\n" : "private");
        if (!c.followed) {
            // The error names the planted link itself, even when it was reached through the user's
            // own link.
            EXPECT_NE(error.find("\"" + planted + "\" is a symbolic link of another user"), std::string::npos)
                << error;
        }
        // Whether or not the link was followed, it is left in place, no temporary file is left in
        // either folder, and the victim folder still holds only the victim.
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(RegularFilesIn(shared), 0);
        EXPECT_EQ(RegularFilesIn(victimFolder), 1);
    }
}

// Finds the temporaries of one file: names that start with "." + name + "." and end in ".tmp". For
// name 'X' it picks '.X.41-0.tmp' but not '.Y.41-0.tmp'. The size check keeps substr from being
// given a start past the end.
std::vector<std::string> TemporariesOf(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".", 0) == 0 && file.size() > 4 && file.substr(file.size() - 4) == ".tmp")
            found.push_back(file);
    }
    return found;
}

// Saves of a real-size file killed at random moments; a second copy of the
// program half-way through a save of the same file; leftovers of other files.
TEST(AtomicWrite, NextSaveRemovesWhatKilledSavesLeftAndNothingElse)
{
    const std::string dir = MakeTempFolder("killed");
    const std::string file = dir + "/Kinemo.ini";
    // One mebibyte makes each save last long enough for a kill to land half-way through it.
    const std::string megabyte(1 << 20, 'k');
    std::vector<std::string> leftovers;
    // The loop stops at the first attempt whose kill leaves a temporary file, or after 200
    // attempts.
    for (int attempt = 0; attempt < 200 && leftovers.empty(); ++attempt) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            std::string error;
            // The child saves over and over until it is killed. _exit(1) runs only if a save
            // fails, and _exit keeps the forked copy from running the test framework's exit
            // handlers.
            while (os::WriteFileAtomically(file, megabyte, error)) {
            }
            _exit(1);
        }
        // The wait is 2000 + (attempt * 1700) % 15000 microseconds. For attempt 8 that is 2000 +
        // 13600 = 15600; for attempt 9 it is 2000 + 300 = 2300. The delays are spread between 2
        // and 17 ms.
        usleep(static_cast<useconds_t>(2000 + attempt * 1700 % 15000));
        kill(saver, SIGKILL);
        // The killed child is reaped before the scan, so it has surely stopped writing.
        waitpid(saver, nullptr, 0);
        leftovers = TemporariesOf(dir, "Kinemo.ini");
    }
    ASSERT_FALSE(leftovers.empty()) << "no save was killed half-way";

    // A pid that no longer runs. The other file's temporary uses it and must survive, because it
    // belongs to a different file name.
    const std::string gone = std::to_string(PidOfAnEndedProcess());
    const std::string otherFile = dir + "/.Project.ini." + gone + "-0.tmp";
    WriteBytes(otherFile, "another file's");
    // A writer whose process this one cannot see (another pid namespace, another
    // machine on a shared folder) still holds its lock.
    const std::string unseenWriter = ".Kinemo.ini." + gone + "-1.tmp";
    WriteBytes(dir + "/" + unseenWriter, "being written");
    // The lock is held on an open descriptor, so this temporary counts as in use even though its
    // pid has ended.
    const int unseenLock = open((dir + "/" + unseenWriter).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(unseenLock, LOCK_EX), 0);

    // The pipes are a handshake. The child writes 'r' to ready once its temporary file is written,
    // then waits for 'g' on go before it commits.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const std::string secondBytes(1 << 20, '2');
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        close(ready[0]);
        close(go[1]);
        os::AtomicFileWriter writer(file);
        char byte = 0;
        // The chain stops at the first failed step, and any failure ends the child with status 1.
        const bool ok = writer.Open() && writer.Write(secondBytes.data(), secondBytes.size()) &&
                        write(ready[1], "r", 1) == 1 && read(go[0], &byte, 1) == 1 && writer.Commit();
        _exit(ok ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    // This read blocks until the second copy has opened and filled its temporary file.
    const bool secondIsSaving = read(ready[0], &byte, 1) == 1;
    const std::vector<std::string> before = TemporariesOf(dir, "Kinemo.ini");

    std::string error;
    // This save runs while the second copy is still open, and it must leave that copy's temporary
    // file alone.
    const bool saved = os::WriteFileAtomically(file, megabyte, error);
    const std::vector<std::string> after = TemporariesOf(dir, "Kinemo.ini");
    // go is written only when the second copy reported ready. Closing the pipe ends its read in
    // any case, so waitpid cannot hang.
    const bool released = secondIsSaving && write(go[1], "g", 1) == 1;
    close(go[1]);
    close(ready[0]);
    int status = -1;
    waitpid(second, &status, 0);
    close(unseenLock);

    ASSERT_TRUE(secondIsSaving && released);
    EXPECT_TRUE(saved) << error;
    // The second copy's save was the next one: it removed the killed saves' files.
    EXPECT_EQ(after, before) << "the save of a running process is left alone";
    // The two temporaries left are the locked one of the unseen writer and the second copy's,
    // which is named by its pid.
    ASSERT_EQ(after.size(), 2u) << ::testing::PrintToString(after);
    const std::string secondsPrefix = ".Kinemo.ini." + std::to_string(second) + "-";
    EXPECT_EQ(std::count(after.begin(), after.end(), unseenWriter), 1);
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [&](const std::string& name) { return name.rfind(secondsPrefix, 0) == 0; }),
              1);
    EXPECT_EQ(ReadBytes(otherFile), "another file's");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second copy's save went through";
    // The second copy committed after the parent's save, so the file holds its bytes.
    EXPECT_EQ(ReadBytes(file), secondBytes);
}

TEST(RegularFileRead, PipesDevicesAndOversizedFilesAreRefusedAtOnce)
{
    const std::string dir = MakeTempFolder("read");
    std::string bytes, error;
    bool missing = false;
    WriteBytes(dir + "/f", "content");
    EXPECT_TRUE(os::ReadRegularFile(dir + "/f", bytes, error));
    EXPECT_EQ(bytes, "content");
    // "content" is 7 bytes, so a cap of 6 is one byte short and the read is refused.
    EXPECT_FALSE(os::ReadRegularFile(dir + "/f", bytes, error, 6)) << "one byte over the cap";

    ASSERT_TRUE(kinemo::test::MakePipe(dir + "/pipe"));
    // ReturnsWithoutAWriter checks that the read of the pipe returns even though nothing writes to
    // it. missing stays false because the pipe exists.
    EXPECT_TRUE(kinemo::test::ReturnsWithoutAWriter(dir + "/pipe", [&] {
        EXPECT_FALSE(os::ReadRegularFile(dir + "/pipe", bytes, error, os::kMaxReadFileBytes, &missing));
    }));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(os::ReadRegularFile("/dev/zero", bytes, error));
    EXPECT_FALSE(os::ReadRegularFile(dir, bytes, error));
    // For a path that does not exist, missing is set true, so callers can tell absence apart from
    // a refusal.
    EXPECT_FALSE(os::ReadRegularFile(dir + "/none", bytes, error, os::kMaxReadFileBytes, &missing));
    EXPECT_TRUE(missing);

    // Larger than any key file, without filling the disk: a sparse file.
    const std::string huge = dir + "/huge";
    WriteBytes(huge, "");
    // resize_file makes the file one byte over kMaxReadFileBytes without writing its data blocks.
    fs::resize_file(huge, os::kMaxReadFileBytes + 1);
    EXPECT_FALSE(os::ReadRegularFile(huge, bytes, error));
    // bytes ends up empty, not holding the "content" read earlier.
    EXPECT_TRUE(bytes.empty());
}

TEST(CreateNewFile, NeverThroughALinkNorOverAFile)
{
    const std::string dir = MakeTempFolder("create");
    EXPECT_TRUE(os::CreateNewFile(dir + "/new"));
    // An existing file is never opened again or truncated.
    EXPECT_FALSE(os::CreateNewFile(dir + "/new"));
    WriteBytes(dir + "/victim", "keep");
    fs::create_symlink(dir + "/victim", dir + "/link");
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    EXPECT_FALSE(os::CreateNewFile(dir + "/link"));
    // A dangling link is not followed, so its target 'nowhere' is never created.
    EXPECT_FALSE(os::CreateNewFile(dir + "/dangling"));
    EXPECT_FALSE(fs::exists(dir + "/nowhere"));
    EXPECT_EQ(kinemo::test::ReadBytes(dir + "/victim"), "keep");
}

TEST(SpecialFolders, TheLinuxFolderOfEachCsidl)
{
    const std::string home = HermeticHome();
    ScopedEnv env;
    // The trailing slash in "/cfg/" is dropped, as the expected "/cfg" shows. XDG_DOCUMENTS_DIR is
    // taken straight from the environment.
    env.Set("XDG_CONFIG_HOME", "/cfg/").Set("XDG_DATA_HOME", "/data").Set("XDG_DOCUMENTS_DIR", "/docs");
    env.Unset("XDG_PICTURES_DIR");
    // An unset XDG_PICTURES_DIR falls back to home + "/Pictures". Common app data maps to
    // XDG_DATA_HOME, and the start menu to its 'applications' folder. CSIDLs with no Linux folder,
    // and the unknown 12345, give "".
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

    // A relative XDG_CONFIG_HOME and an empty XDG_DATA_HOME are both ignored, so the home
    // fallbacks are used.
    env.Set("XDG_CONFIG_HOME", "relative/not/used").Set("XDG_DATA_HOME", "");
    EXPECT_EQ(os::SpecialFolderPath(os::kCsidlAppData), home + "/.config");
    EXPECT_EQ(os::SpecialFolderPath(os::kCsidlCommonAppData), home + "/.local/share");
    // An unset variable and an empty name both read as "".
    EXPECT_EQ(os::EnvironmentValue("KINEMO_SURELY_UNSET_VARIABLE"), "");
    EXPECT_EQ(os::EnvironmentValue(""), "");
}

TEST(SpecialFolders, UserDirsFileLinesAndItsFallbacks)
{
    const std::string home = HermeticHome();
    const std::string config = MakeTempFolder("xdgconfig");
    ScopedEnv env;
    // The variables are unset so that the folders come from user-dirs.dirs in the config folder.
    env.Set("XDG_CONFIG_HOME", config).Unset("XDG_DOCUMENTS_DIR").Unset("XDG_PICTURES_DIR");
    // The first DOCUMENTS line is relative and is passed over. The later "$HOME/Docs" line has
    // $HOME expanded to home, and the trailing slash of the pictures entry is dropped.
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
    // The key path is an INI section name, and each value is a name=value line under it.
    WriteBytes(file, "[SOFTWARE\\Quillworks]\nName=Value\n");
    os::SetRegistryFileOverride(file);
    EXPECT_EQ(os::RegistryFilePath(), file);
    EXPECT_EQ(os::ReadMachineRegistryString("SOFTWARE\\Quillworks", "Name"), "Value");
    // A trailing backslash on the key, and a value name in another case, still find the value.
    EXPECT_EQ(os::ReadMachineRegistryString("SOFTWARE\\Quillworks\\", "name"), "Value");
    EXPECT_EQ(os::ReadMachineRegistryString("SOFTWARE", "Name"), "") << "values belong to their own key only";
    // An empty override brings back the path from the build setting.
    os::SetRegistryFileOverride("");
    EXPECT_EQ(os::RegistryFilePath(), built);
}

TEST(Shell, HandlersTakeOverAndWithoutADesktopNothingBlocks)
{
    // No QApplication in this executable: the real prompt must answer Cancel, not block.
    EXPECT_FALSE(os::AskOkCancel(nullptr, "title", "text"));
    // With no handler set, opening a document fails here rather than waiting.
    EXPECT_FALSE(os::OpenDocument("https://example.org/"));

    std::vector<std::string> seen;
    // Both handlers record what they were given and answer true, so the next calls show that they
    // take over from the built-in behaviour.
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
    // Setting nullptr brings back the built-in prompt, which again answers Cancel.
    os::SetOpenDocumentHandler(nullptr);
    os::SetOkCancelHandler(nullptr);
    EXPECT_FALSE(os::AskOkCancel(nullptr, "title", "text"));

    // An empty program name, and a program that does not exist, both make StartProgram report
    // false.
    EXPECT_FALSE(os::StartProgram("", {}, "/"));
    EXPECT_FALSE(os::StartProgram(MakeTempFolder("noprog") + "/missing", {"-x"}, "/"));
}

} // namespace
