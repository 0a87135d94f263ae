// The home folder the program settles on at start when HOME is unset: the password database's, or where
// that names none, a private folder of the user's own; never the root of the file system. Each case runs
// as another user in a child process, which needs the right to change users.

#include "platform/os/SpecialFolders.h"
#include "tests/common/TestFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Settled
{
    bool ran = false;
    bool known = false;
    std::string standIn;
    std::string home; // HOME afterwards
};

// SettleHomeFolder as user `uid`, HOME unset (or set to `home`) and TMPDIR set to `temporary`, in a child.
Settled SettleAs(uid_t uid, const char* home, const std::string& temporary)
{
    int report[2];
    if (pipe(report) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(1);
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        setenv("TMPDIR", temporary.c_str(), 1);
        std::string standIn;
        const bool known = os::SettleHomeFolder(standIn);
        const char* settled = std::getenv("HOME");
        const std::string text = std::string(known ? "1" : "0") + standIn + '\n' + (settled ? settled : "");
        _exit(write(report[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(report[0]);
    int status = -1;
    waitpid(child, &status, 0);
    Settled settled;
    settled.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty();
    if (settled.ran) {
        const size_t line = text.find('\n');
        settled.known = text[0] == '1';
        settled.standIn = text.substr(1, line - 1);
        settled.home = text.substr(line + 1);
    }
    return settled;
}

// A user id that the password database does not know.
uid_t UnknownUser()
{
    for (uid_t uid = 4242; uid < 5000; ++uid)
        if (!getpwuid(uid))
            return uid;
    return 0;
}

} // namespace

TEST(HomeFolder, WithoutHomeThePasswordDatabasesOrAPrivateStandInIsTaken)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "changing users needs root";
    const passwd* nobody = getpwnam("nobody");
    const uid_t unknown = UnknownUser();
    ASSERT_TRUE(nobody && nobody->pw_dir && nobody->pw_dir[0] == '/');
    ASSERT_NE(unknown, 0u);
    const std::string nobodysHome = nobody->pw_dir;
    const uid_t nobodysId = nobody->pw_uid;
    // Open to all, as the system's temporary folder is (the tests' own folders are not).
    const kinemo::test::TFolderOfTheTest folder("/tmp/kinemo-home-test-XXXXXX", 01777);
    const std::string& temporary = folder.Path();
    ASSERT_FALSE(temporary.empty());

    const Settled set = SettleAs(nobodysId, "/somewhere/else", temporary);
    ASSERT_TRUE(set.ran);
    EXPECT_TRUE(set.known);
    EXPECT_EQ(set.standIn, "");
    EXPECT_EQ(set.home, "/somewhere/else");

    const Settled fromDatabase = SettleAs(nobodysId, nullptr, temporary);
    ASSERT_TRUE(fromDatabase.ran);
    EXPECT_TRUE(fromDatabase.known);
    EXPECT_EQ(fromDatabase.standIn, "");
    EXPECT_EQ(fromDatabase.home, nobodysHome);

    const Settled none = SettleAs(unknown, nullptr, temporary);
    ASSERT_TRUE(none.ran);
    EXPECT_FALSE(none.known);
    EXPECT_EQ(none.home, none.standIn);
    ASSERT_EQ(none.standIn.rfind(temporary + "/", 0), 0u) << none.standIn;
    struct stat status;
    ASSERT_EQ(stat(none.standIn.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, unknown);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}
