#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPreview.h"
#include "tests/common/HermeticEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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
    EXPECT_EQ(printer.PrinterIndex(), -1);
    EXPECT_EQ(printer.Title(), "<document>");
    EXPECT_EQ(printer.PrintQuality(), gmMedium);
    EXPECT_FALSE(printer.Collate());
    printer.SetPrinterIndex(-5);
    EXPECT_EQ(printer.PrinterIndex(), -1);
    printer.SetPrintCopies(0);
    EXPECT_EQ(printer.PrintCopies(), 1);
}

TEST_F(PrinterTest, APrinterPastTheListReportsAndPrintsNothing)
{
    TGmPreview preview;
    preview.Canvas()->Rectangle(1, 1, 2, 2, gmInches);
    preview.GmPrinter()->SetPrinterIndex(TGmPrinter::PrinterNames().size() + 3);
    EXPECT_TRUE(preview.GmPrinter()->ResolvedPrinterName().isEmpty());
    EXPECT_FALSE(preview.Print());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(preview.GmPrinter()->Printing());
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

} // namespace
