// The built program started with HOME unset by a user that the password database does not know: it says
// that there is no home folder (so a run that ends by itself fails), writes its files into a private folder
// of the user's own instead of the root of the file system, the program folder or the current one, and
// leaves nothing of that folder once it has ended, by itself or killed.

#include "tests/common/FolderEntries.h"
#include "tests/common/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kinemo::test::EntriesOf;

const QString kProgramDir = QStringLiteral(KINEMO_PROGRAM_DIR);

// Waits until `done` holds, at most `ms` milliseconds.
template <typename Done> bool Within(int ms, Done done)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(50);
    return done();
}

class HomeFolderRun : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "running the program as another user needs root";
        while (getpwuid(user))
            ++user;
        ASSERT_FALSE(temporaryFolder.Path().empty());
        ASSERT_FALSE(currentFolder.Path().empty());
    }

    // The program as `user`, HOME and the XDG folders unset, the temporary folder and the current one the
    // test's.
    void Start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"})
            env.remove(name);
        env.insert("TMPDIR", temporary);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(current);
        const uid_t id = user;
        program.setChildProcessModifier([id] {
            if (setgid(id) != 0 || setuid(id) != 0)
                _exit(99);
        });
        program.start(kProgramDir + "/kinemo", arguments);
    }

    // The stand-in the program names in its warning, which is written to the error output where no box can
    // be shown.
    QString StandInNamed()
    {
        program.setReadChannel(QProcess::StandardError);
        if (program.state() == QProcess::Running)
            program.waitForReadyRead(50);
        errors += QString::fromLocal8Bit(program.readAllStandardError());
        return QRegularExpression("There is no home folder for this user.*temporary folder \"([^\"]+)\"",
                                  QRegularExpression::DotMatchesEverythingOption)
            .match(errors)
            .captured(1);
    }

    // Qt's own runtime folder, which it makes in the temporary folder when none is set, is not counted.
    QStringList StandInsLeft() const { return EntriesOf(temporary).filter(QStringLiteral("kinemo-home-")); }

    uid_t user = 4242;
    // Open to all, as the system's temporary folder is (the tests' own folders are not); the program is
    // started in a second such folder, where it may write but must not.
    const kinemo::test::TFolderOfTheTest temporaryFolder{"/tmp/kinemo-home-run-XXXXXX", 01777};
    const kinemo::test::TFolderOfTheTest currentFolder{"/tmp/kinemo-current-XXXXXX", 0777};
    const QString temporary = QString::fromStdString(temporaryFolder.Path());
    const QString current = QString::fromStdString(currentFolder.Path());
    const QStringList programFolderBefore = EntriesOf(kProgramDir);
    QProcess program;
    QString errors;
};

TEST_F(HomeFolderRun, ARunThatEndsByItselfSaysSoAndLeavesNothing)
{
    Start({"-exit"});
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    const QString standIn = StandInNamed();
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    ASSERT_FALSE(standIn.isEmpty()) << errors.toStdString();
    EXPECT_TRUE(standIn.startsWith(temporary + "/")) << standIn.toStdString();
    EXPECT_FALSE(QFileInfo::exists(standIn));
    EXPECT_TRUE(StandInsLeft().isEmpty()) << StandInsLeft().join(' ').toStdString();
    EXPECT_EQ(EntriesOf(current), QStringList());
    EXPECT_EQ(EntriesOf(kProgramDir), programFolderBefore);
}

// Killed while its window is open, the program cannot remove the folder itself.
TEST_F(HomeFolderRun, AKilledRunLeavesNothingEither)
{
    Start({});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString standIn;
    // The first start's copy of the program folder's projects is there once the window is made.
    const bool running = Within(60000, [&] {
        standIn = StandInNamed();
        return !standIn.isEmpty() &&
               QFileInfo::exists(standIn + "/Documents/Quillworks/Kinemo/Projects/Sample.avi");
    });
    EXPECT_TRUE(running) << errors.toStdString();
    if (running) {
        EXPECT_TRUE(standIn.startsWith(temporary + "/")) << standIn.toStdString();
        struct stat status;
        EXPECT_EQ(stat(QFile::encodeName(standIn).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, user);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_TRUE(Within(10000, [&] { return StandInsLeft().isEmpty(); }))
        << StandInsLeft().join(' ').toStdString();
    EXPECT_EQ(EntriesOf(current), QStringList());
    EXPECT_EQ(EntriesOf(kProgramDir), programFolderBefore);
}

} // namespace
