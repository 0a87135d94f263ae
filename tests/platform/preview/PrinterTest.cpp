#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPreview.h"
#include "platform/preview/GmPrintingSystem.h"
#include "tests/common/FolderEntries.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/PrintingSystems.h"
#include "tests/e2e/PrintTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class PrinterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previous = SetGmMessageHook([this](const QString&, const QString& text) { messages << text; });
    }
    void TearDown() override { SetGmMessageHook(previous); }

    QStringList messages;
    TGmMessageHook previous;
};

TEST(PrinterSettings, QualityBecomesAResolution)
{
    EXPECT_EQ(TGmPrinter::ResolutionFor(gmDraft), 150);
    EXPECT_EQ(TGmPrinter::ResolutionFor(gmLow), 300);
    EXPECT_EQ(TGmPrinter::ResolutionFor(gmMedium), 600);
    EXPECT_EQ(TGmPrinter::ResolutionFor(gmHigh), 1200);
    TGmPrinter printer;
    EXPECT_EQ(printer.PrinterName(), QString()); // the user's default printer
    EXPECT_EQ(printer.Title(), "<document>");
    EXPECT_EQ(printer.PrintQuality(), gmMedium);
    EXPECT_FALSE(printer.Collate());
    printer.SetPrintCopies(0);
    EXPECT_EQ(printer.PrintCopies(), 1);
}

TEST_F(PrinterTest, APrinterThatIsNotInstalledIsNamedAndNothingIsPrinted)
{
    if (!GmAskPrinters().Answered)
        GTEST_SKIP() << "the printing system (CUPS) is not running";
    TGmPreview preview;
    preview.Canvas()->Rectangle(1, 1, 2, 2, gmInches);
    preview.GmPrinter()->SetPrinterName(QStringLiteral("KinemoNoSuchQueue"));
    EXPECT_FALSE(preview.Print());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains("\"KinemoNoSuchQueue\"")) << messages.front().toStdString();
    EXPECT_FALSE(preview.GmPrinter()->Printing());
}

// What lpstat -r -e -d writes in the C locale, and what is read from it.
TEST(PrinterList, ReadFromTheSchedulersAnswer)
{
    const struct
    {
        const char* output;
        bool answered;
        QStringList names;
        QString defaultName;
    } cases[] = {
        {"scheduler is running\nKinemoTestPDF\nOffice_2/draft\nsystem default destination: Office_2/draft\n",
         true,
         {"KinemoTestPDF", "Office_2/draft"},
         "Office_2/draft"},
        {"scheduler is running\nKinemoTestPDF\nno system default destination\n", true, {"KinemoTestPDF"}, ""},
        {"scheduler is running\nA\nlpstat: error - PRINTER environment variable names non-existent "
         "destination \"Gone\".\n",
         true,
         {"A"},
         ""},
        {"scheduler is running\nno system default destination\n", true, {}, ""},
        // A stopped scheduler lists nothing: that is no answer, not an empty list.
        {"scheduler is not running\nno system default destination\n", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const auto& c : cases) {
        const TGmPrinterList list = GmParsePrinterList(QString::fromUtf8(c.output));
        EXPECT_EQ(list.Answered, c.answered) << c.output;
        EXPECT_EQ(list.Names, c.names) << c.output;
        EXPECT_EQ(list.DefaultName, c.defaultName) << c.output;
    }
}

TEST_F(PrinterTest, PrintsEveryPageToAPdfFileAtItsPaperSize)
{
    const QString file = QString::fromStdString(kinemo::test::MakeTempFolder("pdf")) + "/pages.pdf";
    TGmPreview preview;
    preview.SetPaperSize(TGmPaperSize::Letter);
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            preview.NewPage();
        preview.Canvas()->TextOut(1, 1, QString("Page %1").arg(i + 1), gmInches);
    }
    preview.GmPrinter()->SetOutputFileName(file);
    int printed = 0;
    QObject::connect(preview.GmPrinter(), &TGmPrinter::PagePrinted, [&](int, int) { ++printed; });
    ASSERT_TRUE(preview.Print());
    EXPECT_EQ(printed, 20);
    EXPECT_TRUE(messages.isEmpty());

    QProcess info;
    info.start("pdfinfo", {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+20\\b"))) << out.toStdString();
    EXPECT_TRUE(out.contains("612 x 792 pts")) << out.toStdString();
}

TEST_F(PrinterTest, AbortDropsTheJob)
{
    const QString file = QString::fromStdString(kinemo::test::MakeTempFolder("pdf")) + "/aborted.pdf";
    TGmPreview preview;
    for (int i = 0; i < 5; ++i)
        preview.NewPage();
    TGmPrinter* printer = preview.GmPrinter();
    printer->SetOutputFileName(file);
    QObject::connect(printer, &TGmPrinter::PagePrinted, [printer](int page, int) {
        if (page == 2)
            printer->Abort();
    });
    EXPECT_FALSE(preview.Print());
    EXPECT_FALSE(printer->Printing());
    EXPECT_FALSE(QFile::exists(file));
    printer->Abort(); // no job: nothing happens
}

// In a run of three sheets, an abort at any moment sends nothing more: the jobs sent before it stay in
// the queue, the others never reach it, and the run counts what the queue got.
TEST_F(PrinterTest, AnAbortInARunSendsNothingMore)
{
    kinemo::test::TExtraQueue queue("KinemoAbortRun");
    if (!queue.Ready())
        GTEST_SKIP() << queue.Why().toStdString();
    TGmPreview preview;
    preview.Canvas()->Rectangle(1, 1, 2, 2, gmInches);
    TGmPrinter* printer = preview.GmPrinter();
    printer->SetPrinterName(queue.Name());
    enum Moment
    {
        BeforeTheJob,
        WhileTheJobIsHandedOver,
        AfterTheJob
    };
    const struct
    {
        const char* name;
        int sheet;
        Moment moment;
        int leastSent; // sheet 1 is sent by the time sheet 3 is handed over, two jobs being kept unsent
    } cases[] = {
        {"before sheet 2", 2, BeforeTheJob, 0},
        {"after sheet 2", 2, AfterTheJob, 0},
        {"while sheet 3 is handed over", 3, WhileTheJobIsHandedOver, 1},
        {"after sheet 3", 3, AfterTheJob, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype queued = queue.Jobs().size();
        qsizetype sentAtAbort = -1;
        const auto abort = [&] {
            sentAtAbort = queue.Jobs().size() - queued;
            printer->Abort();
        };
        int sheet = 0;
        const QMetaObject::Connection handedOver = QObject::connect(printer, &TGmPrinter::PagePrinted, [&] {
            if (sheet == c.sheet && c.moment == WhileTheJobIsHandedOver)
                abort();
        });
        printer->BeginRun();
        for (sheet = 1; sheet <= 3; ++sheet) {
            if (sheet == c.sheet && c.moment == BeforeTheJob)
                abort();
            const bool handed = printer->PrintPages(preview.Pages());
            EXPECT_EQ(handed, sentAtAbort < 0) << "sheet " << sheet;
            if (sheet == c.sheet && c.moment == AfterTheJob)
                abort();
        }
        QObject::disconnect(handedOver);
        EXPECT_FALSE(printer->EndRun());
        EXPECT_GE(sentAtAbort, c.leastSent);
        EXPECT_EQ(queue.Jobs().size() - queued, sentAtAbort);
        EXPECT_EQ(printer->RunJobsSent(), sentAtAbort);
        EXPECT_FALSE(printer->Printing());
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

// A print run killed with -9 half-way leaves no job file in its temporary folder, and the job it sent
// before still reaches the queue whole, under its title.
TEST(PrintRun, KilledHalfWayItLeavesNoJobFileAndTheJobSentBeforeArrivesWhole)
{
    QString why;
    const QString pdfFolder = kinemo::test::TestQueueFolder(&why);
    if (pdfFolder.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString temporary = QString::fromStdString(kinemo::test::MakeTempFolder("print-run"));
    const QString stem = kinemo::test::UniqueJobTitle("KinemoKilledRun");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temporary);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(KINEMO_PRINT_RUN_TOOL, {kinemo::test::kTestQueue, stem});
    // Stopped as its third sheet's job starts: the first was sent, the second may be on its way.
    const bool stopped = run.waitForReadyRead(120000) && run.readAllStandardOutput().startsWith("stopped");
    kill(run.processId(), SIGKILL);
    ASSERT_TRUE(run.waitForFinished(10000));
    ASSERT_TRUE(stopped) << "the run did not reach its third sheet";

    EXPECT_EQ(kinemo::test::EntriesOf(temporary).join(' ').toStdString(), "");
    const QString first = kinemo::test::WaitForPdf(pdfFolder, stem + "_P001");
    ASSERT_FALSE(first.isEmpty()) << "the first sheet did not reach the test queue";
    kinemo::test::PdfInfo info;
    ASSERT_TRUE(kinemo::test::ReadPdfInfo(first, &info));
    EXPECT_EQ(info.Pages, 1);
}

} // namespace
