// The built program started with HOME unset by a user that the password database does not know: it says
// that there is no home folder (so a run that ends by itself fails), and writes its files into a private
// folder of the user's own instead of the root of the file system, the program folder or the current one.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgramDir = QStringLiteral(KINEMO_PROGRAM_DIR);

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(HomeFolderRun, WithoutAnyHomeTheProgramSaysSoAndWritesOnlyIntoAFolderOfItsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running the program as another user needs root";
    uid_t unknown = 4242;
    while (getpwuid(unknown))
        ++unknown;
    // Open to all, as the system's temporary folder is (the tests' own folders are not); the program is
    // started in a second such folder, where it may write but must not.
    std::string temporary = "/tmp/kinemo-home-run-XXXXXX", current = "/tmp/kinemo-current-XXXXXX";
    ASSERT_TRUE(mkdtemp(temporary.data()) && mkdtemp(current.data()));
    ASSERT_EQ(chmod(temporary.c_str(), 01777), 0);
    ASSERT_EQ(chmod(current.c_str(), 0777), 0);
    const QStringList programFolderBefore = EntriesOf(kProgramDir);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"})
        env.remove(name);
    env.insert("TMPDIR", QString::fromStdString(temporary));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(current));
    program.setChildProcessModifier([unknown] {
        if (setgid(unknown) != 0 || setuid(unknown) != 0)
            _exit(99);
    });
    program.start(kProgramDir + "/kinemo", {"-exit"});
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();

    const QRegularExpressionMatch said =
        QRegularExpression("There is no home folder for this user.*temporary folder \"([^\"]+)\"",
                           QRegularExpression::DotMatchesEverythingOption)
            .match(errors);
    ASSERT_TRUE(said.hasMatch()) << errors.toStdString();
    const QString standIn = said.captured(1);
    EXPECT_TRUE(standIn.startsWith(QString::fromStdString(temporary) + "/")) << standIn.toStdString();
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(standIn).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, unknown);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(standIn + "/Documents/Quillworks/Kinemo/Kinemo.ini"));
    EXPECT_EQ(EntriesOf(QString::fromStdString(current)), QStringList());
    EXPECT_EQ(EntriesOf(kProgramDir), programFolderBefore);
    std::filesystem::remove_all(temporary);
    std::filesystem::remove_all(current);
}
