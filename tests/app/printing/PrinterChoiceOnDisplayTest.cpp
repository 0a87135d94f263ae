// Where a job goes while the printing system changes under the open window: queues added and removed,
// a default printer the user chose, a scheduler that stops answering. Real windows on an X display:
// every box is a real one that waits for its answer.

#include "tests/app/printing/PrintingFixture.h"
#include "tests/common/PrintingSystems.h"
#include "tests/common/RealBoxes.h"
#include "tests/common/SmallDisk.h"
#include "tests/support/SupportTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using kinemo::test::TExtraQueue;
using kinemo::test::TRealBoxAnswerer;
using kinemo::test::TSilentPrintingSystem;

// Ends the test process with a message when the flow takes longer than `seconds`: a hang fails the
// test instead of waiting for the test runner's limit.
class THangLimit
{
public:
    explicit THangLimit(int seconds)
        : watcher_([this, seconds] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "HANG: the flow did not end within %d s\n", seconds);
                  std::_Exit(1);
              }
          })
    {
    }
    ~THangLimit()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        watcher_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

// The longest time the event loop went without serving a timer: how long the window could not paint.
class TLongestStall
{
public:
    TLongestStall()
    {
        clock_.start();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start();
    }
    qint64 Milliseconds() const { return longest_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 longest_ = 0;
};

// Clicks CANCEL once, as soon as the status bar says `status` while CANCEL is on show.
class TCancelClick
{
public:
    TCancelClick(PrintingForm& form, const QString& status)
        : TCancelClick(form, [&form, status] { return form.StatusBar->SimpleText() == status; })
    {
    }
    TCancelClick(PrintingForm& form, std::function<bool()> when) : form_(form), when_(std::move(when))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Check(); });
        poll_.start(20);
    }
    // Looks at once, not only at the next poll: a sheet is drawn between two.
    void Check()
    {
        if (!clicked_.isValid() && when_() && form_.ButtonCancel->isVisible()) {
            clicked_.start();
            QTest::mouseClick(form_.ButtonCancel, Qt::LeftButton);
        }
    }
    bool Clicked() const { return clicked_.isValid(); }
    qint64 SinceClick() const { return clicked_.elapsed(); }

private:
    PrintingForm& form_;
    std::function<bool()> when_;
    QTimer poll_;
    QElapsedTimer clicked_;
};

// Whether a child of this process runs the program `name`.
bool ChildRunning(const QString& name)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QStringList after = line.mid(close + 2).split(QLatin1Char(' '));
        if (after.size() > 1 && after[1] == self && line.mid(open + 1, close - open - 1) == name)
            return true;
    }
    return false;
}

class PrinterChoice : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        printer()->SetOutputFileName(QString()); // the real queues
        SetUpBusinessCards(10);                  // one sheet
        ASSERT_EQ(form.pageCount, 1);
        form.ButtonPreview->click();
    }

    // Fills the box as the start does, and waits until it shows `name`.
    void FillPrinterBox(const QString& name)
    {
        form.FillPrinterList();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form.ComboBoxPrinterList->Items()->IndexOf(name) > 0; }, 30000))
            << name.toStdString() << " is not in the box";
        form.ComboBoxPrinterList->SetItemIndex(form.ComboBoxPrinterList->Items()->IndexOf(name));
    }

    static bool JobsReach(const TExtraQueue& queue, int count)
    {
        return QTest::qWaitFor([&] { return queue.Jobs().size() == count; }, 15000);
    }
};

TEST_F(PrinterChoice, AJobGoesToThePrinterTheBoxShowsWhileQueuesComeAndGo)
{
    TRealBoxAnswerer boxes;
    TExtraQueue shown("KinemoShown");
    if (!shown.Ready())
        GTEST_SKIP() << shown.Why().toStdString();
    FillPrinterBox(shown.Name());
    // A printer that comes before it in the system's list is added while the window is open.
    TExtraQueue added("KinemoAdded");
    ASSERT_TRUE(added.Ready()) << added.Why().toStdString();

    const struct
    {
        const char* command;
        std::function<void()> click;
    } commands[] = {
        {"Current Page", [&] { form.ButtonPrintCurrent->click(); }},
        {"PRINT NOW", [&] { form.ButtonPrint->click(); }},
        {"File > Print", [&] { form.PrintItem->trigger(); }},
    };
    int sent = 0;
    for (const auto& c : commands) {
        c.click();
        EXPECT_TRUE(JobsReach(shown, ++sent)) << c.command;
        EXPECT_TRUE(added.Jobs().isEmpty()) << c.command;
    }
    EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();

    // The printer on show goes away: nothing is printed anywhere, and the box names it.
    const QString gone = shown.Name();
    shown.Remove();
    form.ButtonPrintCurrent->click();
    ASSERT_EQ(boxes.Answered().size(), 1);
    EXPECT_TRUE(boxes.Answered().front().contains("\"" + gone + "\""))
        << boxes.Answered().front().toStdString();
    EXPECT_TRUE(added.Jobs().isEmpty());
}

TEST_F(PrinterChoice, DefaultPrinterIsTheOneLpTakesAndTheSetupDialogOpensOnIt)
{
    TRealBoxAnswerer boxes;
    TExtraQueue mine("KinemoMine");
    if (!mine.Ready())
        GTEST_SKIP() << mine.Why().toStdString();
    form.ComboBoxPrinterList->SetItemIndex(0); // "DEFAULT PRINTER"
    const QString lpoptions = QDir::homePath() + "/.cups/lpoptions";
    const std::string name = mine.Name().toStdString();
    // The user's file of printer options, which the home folder of the tests has none of.
    ASSERT_FALSE(QFileInfo::exists(lpoptions));
    const struct
    {
        const char* how;
        std::function<void(kinemo::test::ScopedEnv&)> choose;
    } ways[] = {
        {"PRINTER", [&](kinemo::test::ScopedEnv& env) { env.Set("PRINTER", name); }},
        {"LPDEST", [&](kinemo::test::ScopedEnv& env) { env.Set("LPDEST", name); }},
        {"lpoptions",
         [&](kinemo::test::ScopedEnv&) {
             QDir().mkpath(QFileInfo(lpoptions).absolutePath());
             QFile file(lpoptions);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("Default ") + name.c_str() + "\n");
         }},
    };
    int sent = 0;
    for (const auto& way : ways) {
        // Each choice is undone however the checks end, so that the next way and the tests after meet
        // the default printer as it was.
        kinemo::test::ScopedEnv env;
        const struct RemovedAtEnd
        {
            const QString& file;
            ~RemovedAtEnd() { QFile::remove(file); }
        } options{lpoptions};
        way.choose(env);
        form.ButtonPrintCurrent->click();
        EXPECT_TRUE(JobsReach(mine, ++sent)) << way.how;
        TDialogScript script;
        script.AnswerPrint(false);
        form.ButtonPrintConfig->click();
        ASSERT_EQ(script.Prompts().size(), 1u) << way.how;
        EXPECT_EQ(script.Prompts().front().text, mine.Name()) << way.how;
    }
    EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();
}

TEST_F(PrinterChoice, ASchedulerThatStopsAnsweringNeitherFreezesTheWindowNorStopsCancel)
{
    TRealBoxAnswerer boxes;
    const THangLimit limit(180);
    const TSilentPrintingSystem silent;
    ASSERT_TRUE(silent.Listening());

    {
        const TLongestStall stall;
        form.ButtonPrint->click();
        EXPECT_LT(stall.Milliseconds(), 5000);
    }
    ASSERT_EQ(boxes.Answered().size(), 1) << boxes.Answered().join(" | ").toStdString();
    EXPECT_TRUE(boxes.Answered().front().contains("does not answer"))
        << boxes.Answered().front().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #1: 0 of 1 Pages printed."));

    // CANCEL while the run waits for the printing system ends the wait.
    const TCancelClick cancel(form, QStringLiteral("Printing Page #1."));
    form.ButtonPrint->click();
    ASSERT_TRUE(cancel.Clicked()) << "the run never waited for the printing system";
    EXPECT_LT(cancel.SinceClick(), 5000);
    EXPECT_EQ(boxes.Answered().size(), 1);
    EXPECT_EQ(Status(), QStringLiteral("Printing cancelled: 0 of 1 Pages printed."));

    // Setup Printers says the same instead of opening a dialog that would wait on the system.
    const TLongestStall stall;
    form.ButtonPrintConfig->click();
    EXPECT_LT(stall.Milliseconds(), 5000);
    ASSERT_EQ(boxes.Answered().size(), 2);
    EXPECT_TRUE(boxes.Answered().back().contains("does not answer")) << boxes.Answered().back().toStdString();
    // Titled and marked as the run's box about the same silence.
    ASSERT_EQ(boxes.ShownWindows().size(), 2u);
    for (const TRealBoxAnswerer::Shown& box : boxes.ShownWindows()) {
        EXPECT_EQ(box.title.toStdString(), "Printer");
        EXPECT_EQ(box.icon, QMessageBox::Warning) << box.title.toStdString();
    }
}

// A sheet's job is sent only once it is painted, while later sheets are drawn: a queue that goes away
// meanwhile stops the run at the first sheet whose job was not sent, the one the box names, and the jobs
// still unsent at the last sheet are sent, or said not to be, before the run ends.
TEST_F(PrinterChoice, AQueueThatGoesAwayStopsTheRunAtTheSheetWhoseJobWasNotSent)
{
    TRealBoxAnswerer boxes;
    const THangLimit limit(180);
    SetUpBusinessCards(40);
    ASSERT_EQ(form.pageCount, 4);
    const struct
    {
        const char* removed;
        int drawnPage; // removed while this sheet is drawn; 0: as the last sheet is handed over
        int mostSent;  // jobs the run can have sent by then
    } cases[] = {{"while sheet 3 is drawn", 3, 1}, {"as the last sheet is handed over", 0, 3}};
    for (const auto& c : cases) {
        TExtraQueue queue("KinemoGoing");
        if (!queue.Ready())
            GTEST_SKIP() << queue.Why().toStdString();
        FillPrinterBox(queue.Name());
        const int answered = int(boxes.Answered().size());
        int sentBeforeRemoval = -1;
        const auto remove = [&] {
            if (sentBeforeRemoval < 0) {
                sentBeforeRemoval = int(queue.Jobs().size());
                queue.Remove();
            }
        };
        const QString drawnTitle = QStringLiteral("Kinemo_P%1").arg(c.drawnPage, 3, 10, QLatin1Char('0'));
        AfterEachCard([&](int) {
            if (printer()->Title() == drawnTitle)
                remove();
        });
        const QMetaObject::Connection handedOver =
            QObject::connect(printer(), &TGmPrinter::PagePrinted, [&](int, int) {
                if (c.drawnPage == 0 && printer()->Title() == QLatin1String("Kinemo_P004"))
                    remove();
            });
        form.ButtonPrint->click();
        QObject::disconnect(handedOver);
        AfterEachCard([](int) {});

        ASSERT_GE(sentBeforeRemoval, 0) << c.removed;
        EXPECT_LE(sentBeforeRemoval, c.mostSent) << c.removed;
        const int stoppedAt = sentBeforeRemoval + 1;
        EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #%1: %2 of 4 Pages printed.")
                                .arg(stoppedAt)
                                .arg(sentBeforeRemoval))
            << c.removed;
        ASSERT_EQ(int(boxes.Answered().size()), answered + 1) << c.removed;
        const QString job = QStringLiteral("\"Kinemo_P%1\"").arg(stoppedAt, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(boxes.Answered().back().contains(job)) << boxes.Answered().back().toStdString();
    }
}

// CANCEL while a sheet's job is being sent drops that job: it never reaches the printer, and its PDF
// goes.
TEST_F(PrinterChoice, CancelWhileTheJobBeforeIsSentLeavesNoJobOfIt)
{
    TRealBoxAnswerer boxes;
    const THangLimit limit(180);
    TExtraQueue queue("KinemoCancelled");
    if (!queue.Ready())
        GTEST_SKIP() << queue.Why().toStdString();
    FillPrinterBox(queue.Name());
    SetUpBusinessCards(40);
    ASSERT_EQ(form.pageCount, 4);
    const QString spoolFolder = QString::fromStdString(kinemo::test::MakeTempFolder("spool"));
    kinemo::test::ScopedEnv env;
    env.Set("TMPDIR", spoolFolder.toStdString());

    // The printing system stops answering while sheet 2 is drawn, before sheet 1's job is sent; CANCEL
    // once the job's sending waits for it.
    std::optional<TSilentPrintingSystem> silent;
    AfterEachCard([&](int) {
        if (!silent && printer()->Title() == QLatin1String("Kinemo_P002"))
            silent.emplace();
    });
    const TCancelClick cancel(form, [&] { return silent && silent->Asked(); });
    form.ButtonPrint->click();
    AfterEachCard([](int) {});
    ASSERT_TRUE(silent && silent->Listening());
    silent.reset();

    ASSERT_TRUE(cancel.Clicked()) << "the run never waited for the printing system";
    EXPECT_LT(cancel.SinceClick(), 5000);
    EXPECT_EQ(Status(), QStringLiteral("Printing cancelled: 0 of 4 Pages printed."));
    EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();
    EXPECT_TRUE(queue.Jobs().isEmpty());
    EXPECT_TRUE(QDir(spoolFolder).isEmpty()) << QDir(spoolFolder).entryList().join(" ").toStdString();
}

// CANCEL at any moment of a run: no job reaches the printer after it but the one already being handed
// over, the jobs sent before stay, and the status counts what the queue got.
TEST_F(PrinterChoice, CancelSendsNothingMoreWhateverTheMoment)
{
    TRealBoxAnswerer boxes;
    const THangLimit limit(300);
    TExtraQueue queue("KinemoCancelMoment");
    if (!queue.Ready())
        GTEST_SKIP() << queue.Why().toStdString();
    FillPrinterBox(queue.Name());
    SetUpBusinessCards(40);
    // Large frames take a while to paint, so that CANCEL can come while a job is painted.
    const QString largeFrames = kinemo::test::SharedTestMovie("avi", 120, "1920x1080");
    ASSERT_FALSE(largeFrames.isEmpty());
    form.LoadMovie(largeFrames, false);
    form.RecalcPrintInfo();
    ASSERT_EQ(form.frameWidth, 1920);
    ASSERT_EQ(form.pageCount, 4);
    // lp taking its time, CANCEL can come while a job is handed over.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    ASSERT_FALSE(lp.isEmpty());
    const QString slowTools = QString::fromStdString(kinemo::test::MakeTempFolder("slow-lp"));
    {
        QFile slowLp(slowTools + "/lp");
        ASSERT_TRUE(slowLp.open(QIODevice::WriteOnly));
        slowLp.write("#!/bin/sh\nsleep 0.5\nexec '" + lp.toUtf8() + "' \"$@\"\n");
        slowLp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The last sheet's job handed over to be painted: the run then waits for its painting.
    QElapsedTimer sinceLastSheetHandedOver;
    const QObject watching;
    QObject::connect(printer(), &TGmPrinter::PagePrinted, &watching, [&] {
        if (printer()->Title() == QLatin1String("Kinemo_P004"))
            sinceLastSheetHandedOver.start();
    });

    const struct
    {
        const char* moment;
        int firstPage; // of the print range, which ends at the last sheet
        bool slowLp;
        std::function<bool()> now;
        int handingOver; // jobs already on their way to the queue at the click
    } cases[] = {
        {"while sheet 3 is drawn", 1, false,
         [&] { return form.renderingPage && printer()->Title() == QLatin1String("Kinemo_P003"); }, 0},
        {"while the last sheet's job is painted", 4, false,
         [&] {
             return printer()->Printing() && sinceLastSheetHandedOver.isValid() &&
                    sinceLastSheetHandedOver.elapsed() > 10 && !ChildRunning("lp") && !ChildRunning("lpstat");
         },
         0},
        {"while a job is handed over", 1, true, [&] { return ChildRunning("lp"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        form.acCheckGroupBoxLimitPrint->SetChecked(true);
        form.BMSpinEditStartPrintPage->SetValue(c.firstPage);
        form.BMSpinEditEndPrintPage->SetValue(4);
        form.RecalcPrintInfo();
        kinemo::test::ScopedEnv env;
        if (c.slowLp)
            env.Set("PATH", (slowTools + ":" + qEnvironmentVariable("PATH")).toStdString());
        sinceLastSheetHandedOver.invalidate();
        const qsizetype queued = queue.Jobs().size();
        qsizetype queuedAtClick = -1;
        {
            TCancelClick cancel(form, [&] {
                if (!c.now())
                    return false;
                queuedAtClick = queue.Jobs().size() - queued;
                return true;
            });
            const auto drawCard = form.GmLabelPrinter->OnDrawLabel;
            AfterEachCard([&](int) { cancel.Check(); });
            form.ButtonPrint->click();
            form.GmLabelPrinter->OnDrawLabel = drawCard;
            ASSERT_TRUE(cancel.Clicked()) << "the run never came to that moment";
        }
        const qsizetype sent = queue.Jobs().size() - queued;
        EXPECT_GE(sent, queuedAtClick);
        EXPECT_LE(sent, queuedAtClick + c.handingOver);
        EXPECT_EQ(
            Status(),
            QStringLiteral("Printing cancelled: %1 of %2 Pages printed.").arg(sent).arg(4 - c.firstPage + 1));
    }
    EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();
}

// A disk that fills while a sheet's PDF is written stops the run there: a cut-off PDF never reaches the
// printer as if it were the sheet.
TEST_F(PrinterChoice, ASpoolDiskThatFillsSendsNoCutOffJob)
{
    TRealBoxAnswerer boxes;
    const THangLimit limit(180);
    TExtraQueue queue("KinemoFull");
    if (!queue.Ready())
        GTEST_SKIP() << queue.Why().toStdString();
    FillPrinterBox(queue.Name());
    SetUpBusinessCards(40);
    ASSERT_EQ(form.pageCount, 4);
    // Past the file's write buffer, short of a sheet's PDF with its embedded font and frames.
    const kinemo::test::TSmallDisk disk(20 * 1024);
    kinemo::test::ScopedEnv env;
    env.Set("TMPDIR", disk.Folder().toStdString());

    form.ButtonPrint->click();

    EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #1: 0 of 4 Pages printed."));
    ASSERT_EQ(boxes.Answered().size(), 1);
    EXPECT_TRUE(boxes.Answered().back().contains("\"Kinemo_P001\" could not be written"))
        << boxes.Answered().back().toStdString();
    EXPECT_TRUE(queue.Jobs().isEmpty());
    EXPECT_TRUE(QDir(disk.Folder()).isEmpty()) << QDir(disk.Folder()).entryList().join(" ").toStdString();
}

} // namespace
