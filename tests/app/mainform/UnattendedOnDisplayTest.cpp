// A command line that ends the run ("-exit") on a real display: nothing waits for a click. What
// would be a box goes to standard error and the run ends, with a failing exit status. Without
// "-exit" the same failures still show their boxes and keep the window open.
#include "app/KNE_MainFormUnit.h"
#include "storage/rsIniData.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/PrintingSystems.h"
#include "tests/common/ProgramEnvironment.h"
#include "tests/common/RealBoxes.h"
#include "tests/support/SupportTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kProgramDir = QStringLiteral(KINEMO_PROGRAM_DIR);

struct RunResult
{
    bool ended = false;
    int exitCode = -1;
    QString errors;
};

// The built program with its own home folder on the tests' display, given at most a minute.
RunResult RunKinemo(const QString& home, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess program;
    program.setProcessEnvironment(kinemo::test::ProgramEnvironment(home, "xcb"));
    program.setWorkingDirectory(kProgramDir);
    program.start(kProgramDir + "/kinemo", arguments);
    RunResult result;
    result.ended = program.waitForFinished(timeoutMs);
    if (!result.ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.errors = QString::fromLocal8Bit(program.readAllStandardError());
    return result;
}

QString NewFolder(const char* hint)
{
    return QString::fromStdString(kinemo::test::MakeTempFolder(hint));
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

} // namespace

TEST(UnattendedRun, ProjectWhoseMovieDoesNotOpenEndsWithAFailure)
{
    const QString folder = NewFolder("unattended-movie");
    const QString project = folder + "/Lost.ini";
    WriteFile(project,
              "[KNE_Project]\r\nEditMovieFileName.Text=\"" + (folder + "/Gone.avi").toUtf8() + "\"\r\n");
    const RunResult run = RunKinemo(folder + "/home", {"-project", project, "-exit"});
    ASSERT_TRUE(run.ended) << "the run waited for a click";
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("could not be opened completely")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Gone.avi")) << run.errors.toStdString();
}

TEST(UnattendedRun, AMovieThatDoesNotOpenIsReportedAndNothingIsPrinted)
{
    // The run's default printer: a queue of the test's own that keeps its jobs.
    kinemo::test::TExtraQueue queue("KinemoUnattended");
    if (!queue.Ready())
        GTEST_SKIP() << queue.Why().toStdString();
    // Left as it was however the checks end.
    kinemo::test::ScopedEnv env;
    env.Set("PRINTER", queue.Name().toStdString());
    const QString folder = NewFolder("unattended-bad-movie");
    WriteFile(folder + "/Empty.avi", "");
    WriteFile(folder + "/Notes.avi", QByteArray("Frames to print:\n").repeated(2000));
    // Projects whose movie is gone, or is no movie.
    for (const char* movie : {"Gone", "Notes"})
        WriteFile(folder + "/" + movie + ".ini", "[KNE_Project]\r\nEditMovieFileName.Text=\"" +
                                                     (folder + "/" + movie + ".avi").toUtf8() + "\"\r\n");
    const struct
    {
        QStringList source;
        QString named; // what the failure names
    } cases[] = {
        {{"-movie", "/nonexistent.avi"}, "/nonexistent.avi"},
        {{"-movie", folder + "/Empty.avi"}, folder + "/Empty.avi"},
        {{"-movie", folder + "/Notes.avi"}, folder + "/Notes.avi"},
        {{"-project", folder + "/Gone.ini"}, folder + "/Gone.avi"},
        {{"-project", folder + "/Notes.ini"}, folder + "/Notes.avi"},
        {{"-project", folder + "/Empty.avi"}, folder + "/Empty.avi"}, // no project at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.join(' ').toStdString());
        const RunResult run = RunKinemo(folder + "/home", c.source + QStringList{"-print", "-exit"});
        ASSERT_TRUE(run.ended) << "the run waited for a click";
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(c.named)) << run.errors.toStdString();
        EXPECT_TRUE(queue.Jobs().isEmpty());
    }
    // The same run with a movie that opens prints its sheet there.
    const RunResult run = RunKinemo(folder + "/home", {"-movie", "Projects/Sample.avi", "-print", "-exit"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(queue.Jobs().size(), 1);
}

TEST(UnattendedRun, PrintingWithASilentPrintingSystemEndsInTimeWithAFailure)
{
    const kinemo::test::TSilentPrintingSystem silent;
    ASSERT_TRUE(silent.Listening());
    const RunResult run = RunKinemo(NewFolder("unattended-silent"),
                                    {"-movie", "Projects/Sample.avi", "-print", "-exit"}, 30000);
    ASSERT_TRUE(run.ended) << "the run waited on the printing system for 30 s";
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("does not answer")) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("No printer is installed")) << run.errors.toStdString();
}

TEST(UnattendedRun, SettingsThatCannotBeWrittenEndWithAFailure)
{
    // A home folder below a plain file can never be made, whoever runs the test.
    const QString folder = NewFolder("unattended-home");
    WriteFile(folder + "/plain-file", "x");
    const RunResult run = RunKinemo(folder + "/plain-file/home", {"-exit"});
    ASSERT_TRUE(run.ended) << "the run waited for a click";
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("kinemo: message box")) << run.errors.toStdString();
}

TEST(UnattendedRun, ARunWithNothingToReportSucceedsAndKeepsItsSettings)
{
    const QString home = NewFolder("unattended-fine");
    const RunResult run = RunKinemo(home, {"-EXIT"});
    ASSERT_TRUE(run.ended) << "the run waited for a click";
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("kinemo:")) << run.errors.toStdString();
    EXPECT_TRUE(QFile::exists(home + "/Documents/Quillworks/Kinemo/Kinemo.ini"));
}

// In the program itself: the same failure as a user meets it, and as an unattended run meets it.
TEST(UnattendedRun, OnlyTheCommandLineThatEndsTheRunSkipsTheBoxAndTheRefusal)
{
    const QString unwritable = NewFolder("unattended-form") + "/plain-file";
    WriteFile(unwritable, "x");
    const std::string settings = (unwritable + "/Kinemo.ini").toStdString();

    {
        kinemo::test::TRealBoxAnswerer user;
        auto form = std::make_unique<TKNE_MainForm>();
        form->commandLine = {QStringLiteral("-none")};
        form->show();
        form->rsIniData->SetFileName(settings);
        form->Close();
        EXPECT_TRUE(form->isVisible()); // the close attempt is abandoned
        ASSERT_EQ(user.Answered().size(), 1);
        EXPECT_TRUE(user.Answered().front().contains("Kinemo.ini")) << user.Answered().front().toStdString();
    }

    kinemo::test::TRealBoxAnswerer user;
    const int unansweredBefore = UnansweredPrompts();
    {
        auto form = std::make_unique<TKNE_MainForm>();
        form->commandLine = {QStringLiteral("-exit")};
        form->rsIniData->SetFileName(settings);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000)) << "the window stayed open";
        EXPECT_TRUE(Unattended());
    }
    EXPECT_FALSE(Unattended()); // only for that window's run
    EXPECT_TRUE(user.Answered().isEmpty());
    EXPECT_EQ(UnansweredPrompts(), unansweredBefore + 1);
}
