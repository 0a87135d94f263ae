/*
 * Each test prints sheets of cards through the preview's printer to the cups-pdf test queue or to
 * a file, then checks the resulting PDF with pdfinfo for page count and paper size, and renders
 * pages to pixels to check where the cards landed. The fixture draws every card as a black
 * rectangle that overhangs its cell on the left. It collects printing messages through the message
 * hook and deletes every PDF that Await found. Tests that need the queue skip when it cannot
 * start. The no-printer case runs this same binary as a child process with CUPS pointed at an
 * unused socket.
 */
#include "app/GmLabelPrinter.h"
#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPagePainter.h"
#include "platform/preview/GmPrintingSystem.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/e2e/PrintTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace kinemo::test;

namespace {

constexpr int kDpi = 72; // one pixel per PDF point

// A sheet of real cards: each card is filled black 0.3 in inside its cell and
// reaches 0.15 in past the cell's left edge, where the clip must cut it.
class PrintSheetTest : public testing::Test
{
protected:
    // The hook goes in before anything prints, so every message from Print lands in `messages`;
    // the previous hook is kept so TearDown can put it back.
    void SetUp() override
    {
        previousHook = SetGmMessageHook([this](const QString&, const QString& text) { messages << text; });
        labels.SetPreview(&preview);
        labels.LabelPen.Width = 10; // a tenth of an inch: plain on any raster, were it printed
        // Example: a cell from 0 to 2.5 in across and 0 to 1.5 in down gives a filled box from
        // -0.15 to 2.2 in across and 0.3 to 1.2 in down; the part left of 0 lies outside the cell.
        labels.OnDrawLabel = [](QObject*, int, const TGmValueRect& r, TGmCanvas* c) {
            c->Brush.Color = Qt::black;
            c->Brush.Style = TGmBrushStyle::Solid;
            // With no pen, only the fill marks the page, so any dark pixel outside the fill comes
            // from the label outline.
            c->Pen.Style = TGmPenStyle::Clear;
            const double l = static_cast<double>(r.Left.AsInches()),
                         t = static_cast<double>(r.Top.AsInches());
            const double rt = static_cast<double>(r.Right.AsInches()),
                         b = static_cast<double>(r.Bottom.AsInches());
            c->Rectangle(l - 0.15, t + 0.3, rt - 0.3, b - 0.3, gmInches);
        };
    }
    void TearDown() override
    {
        SetGmMessageHook(previousHook);
        // Only files that Await found are recorded here, so a wait that timed out leaves nothing
        // to remove.
        for (const QString& pdf : producedPdfs)
            QFile::remove(pdf);
    }

    // The job's PDF from the queue, removed again after the test.
    QString Await(const QString& folder, const QString& title)
    {
        const QString pdf = WaitForPdf(folder, title);
        if (!pdf.isEmpty())
            producedPdfs << pdf;
        return pdf;
    }

    // Clearing first keeps pages from an earlier case out of this sheet's count. For example, 20
    // sheets draw LabelsPerPage() * 20 labels, and exactly 20 pages are expected.
    void DrawSheet(TGmLabelTemplate id, int sheets = 1)
    {
        labels.SetTemplate(id);
        ASSERT_NE(labels.TemplateInfo(), nullptr);
        preview.Clear();
        labels.DrawLabels(labels.LabelsPerPage() * sheets);
        ASSERT_EQ(preview.NumPages(), sheets);
    }

    // The queue's PDF folder; empty (with the reason in skipReason) when CUPS cannot start.
    QString PdfFolder()
    {
        const QString folder = StartTestPrinter(&skipReason);
        return folder;
    }

    // Converts inches to pixels at kDpi and counts lightness under 128 as dark; for example, 1.1
    // in becomes pixel 79 (79.2 rounded).
    static bool Dark(const QImage& image, double xIn, double yIn)
    {
        return image.pixelColor(qRound(xIn * kDpi), qRound(yIn * kDpi)).lightness() < 128;
    }

    TGmPreview preview;
    TGmLabelPrinter labels;
    QStringList messages;
    QString skipReason;
    QStringList producedPdfs;
    TGmMessageHook previousHook;
};

// A template together with the paper size its PDF must have, in points.
struct SheetCase
{
    TGmLabelTemplate id;
    double widthPts;
    double heightPts;
};

TEST_F(PrintSheetTest, PrintedSheetHasThePaperOfItsTemplateCardsButNoOutlines)
{
    const QString folder = PdfFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << skipReason.toStdString();

    // The 595.276 x 841.89 pt entries are A4, and 612 x 792 pt is US Letter.
    const SheetCase cases[] = {
        {L7163_Address, 595.276, 841.89}, {Avery_5160_Address, 612, 792}, {L7169_Parcel, 595.276, 841.89}};
    for (const SheetCase& c : cases) {
        DrawSheet(c.id);
        const TGmLabelTemplateInfo& t = *labels.TemplateInfo();
        // The queue names the PDF after the job title, so a unique title makes sure the file found
        // belongs to this print.
        const QString title = UniqueJobTitle("KinemoSheet");
        preview.GmPrinter()->SetTitle(title);
        ASSERT_TRUE(preview.Print()) << messages.join("; ").toStdString();

        const QString pdf = Await(folder, title);
        ASSERT_FALSE(pdf.isEmpty()) << "no " << title.toStdString() << ".pdf in " << folder.toStdString();
        PdfInfo info;
        ASSERT_TRUE(ReadPdfInfo(pdf, &info));
        EXPECT_EQ(info.Pages, 1);
        EXPECT_NEAR(info.WidthPts, c.widthPts, 1) << t.Name.toStdString();
        EXPECT_NEAR(info.HeightPts, c.heightPts, 1) << t.Name.toStdString();

        const QImage printed = RasterisePdfPage(pdf, 1, kDpi);
        ASSERT_FALSE(printed.isNull());
        // What the screen shows of the same page, for contrast.
        QImage screen(printed.size(), QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            // The screen copy uses the same dpi as the printed raster, so one inch position maps
            // to the same pixel in both images.
            TGmPaintOptions options;
            options.DpiX = options.DpiY = kDpi;
            options.ShowMargins = false;
            GmPaintPage(painter, preview.Pages()[0], options);
        }
        // A landscape sheet reaches the paper turned a quarter counter-clockwise,
        // as a printer takes it from its portrait tray.
        const bool landscape = t.Orientation == gmLandscape;
        const double sheetWidth = preview.Pages()[0].SizeInches().width();
        // Maps a point on the sheet to the turned paper: (x, y) is read at (y, sheetWidth - x).
        // For example, with sheetWidth 11.69 in, (1, 2) is read at (2, 10.69).
        auto printedDark = [&](double x, double y) {
            return landscape ? Dark(printed, y, sheetWidth - x) : Dark(printed, x, y);
        };
        // The template values are used as inches here because Dark reads inches.
        const double left = static_cast<double>(t.OffsetX), top = static_cast<double>(t.OffsetY);
        const double midY = top + static_cast<double>(t.LabelHeight) / 2;
        // Left edge of the last card in the row. For example, OffsetX 0.3, SpaceH 2.7 and CountH 3
        // give 0.3 + 2.7 * 2 = 5.7, and with LabelWidth 2.5, lastRight is 8.2.
        const double lastLeft = left + static_cast<double>(t.SpaceH) * (t.CountH - 1);
        const double lastRight = lastLeft + static_cast<double>(t.LabelWidth);
        SCOPED_TRACE(t.Name.toStdString());
        for (double edge : {left - 0.03, lastRight}) {     // the outline reaches past the cell
            EXPECT_TRUE(Dark(screen, edge, midY)) << edge; // the outline, on screen
            EXPECT_FALSE(printedDark(edge, midY)) << edge; // and not on paper
        }
        // The fill reaches 0.15 in left of the cell, so 0.08 in left of it would be dark if the
        // clip were not applied.
        EXPECT_FALSE(printedDark(left - 0.08, midY)); // the clip held the card in
        // The fill starts 0.3 in inside the cell's top edge and ends 0.3 in inside its bottom
        // edge, so midY lies in it whenever the card is taller than 0.6 in.
        EXPECT_TRUE(printedDark(left + 0.6, midY));   // the cards' content
        EXPECT_TRUE(printedDark(lastLeft + 0.6, midY));
    }
}

TEST_F(PrintSheetTest, TwentyPagesGoToTheQueueAndToAFileAsOneJob)
{
    DrawSheet(Herma_4209, 20);
    // Printing to a file needs no queue, so this half runs before the skip check below.
    const QString file = QString::fromStdString(MakeTempFolder("pdf")) + "/twenty.pdf";
    preview.GmPrinter()->SetOutputFileName(file);
    ASSERT_TRUE(preview.Print());
    PdfInfo info;
    ASSERT_TRUE(ReadPdfInfo(file, &info));
    EXPECT_EQ(info.Pages, 20);
    EXPECT_NEAR(info.WidthPts, 595.276, 1);

    const QString folder = PdfFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << skipReason.toStdString();
    // An empty output file name sends the next Print to the printer instead of the file.
    preview.GmPrinter()->SetOutputFileName(QString());
    const QString title = UniqueJobTitle("KinemoTwenty");
    preview.GmPrinter()->SetTitle(title);
    preview.GmPrinter()->SetPrintQuality(gmDraft);
    ASSERT_TRUE(preview.Print()) << messages.join("; ").toStdString();
    EXPECT_EQ(preview.GmPrinter()->LastResolution(), 150);
    const QString pdf = Await(folder, title);
    ASSERT_FALSE(pdf.isEmpty());
    ASSERT_TRUE(ReadPdfInfo(pdf, &info));
    EXPECT_EQ(info.Pages, 20);
    const QImage last = RasterisePdfPage(pdf, 20, kDpi);
    ASSERT_FALSE(last.isNull());
    // A point on the last page, given in millimetres and converted to inches: about (0.915, 0.805)
    // in, which is pixel (66, 58) at 72 dpi.
    EXPECT_TRUE(Dark(last, 8 / 25.4 + 0.6, 12 / 25.4 + 16.9 / 25.4 / 2));
}

TEST_F(PrintSheetTest, CurrentPageIsPrintedAlone)
{
    const QString folder = PdfFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << skipReason.toStdString();
    DrawSheet(L7160_Address, 3);
    // Only page 2 of the three goes out, so the PDF must have exactly one page.
    preview.GotoPage(2);
    const QString title = UniqueJobTitle("KinemoCurrent");
    preview.GmPrinter()->SetTitle(title);
    preview.GmPrinter()->SetPrinterName("KinemoTestPDF");
    ASSERT_TRUE(preview.PrintCurrentPage());
    const QString pdf = Await(folder, title);
    ASSERT_FALSE(pdf.isEmpty());
    PdfInfo info;
    ASSERT_TRUE(ReadPdfInfo(pdf, &info));
    EXPECT_EQ(info.Pages, 1);
}

// The scheduler's record of the job of that title ("copies (integer) = 2" lines), asked over IPP.
QString JobRecord(const QString& title)
{
    // The test file asks for Get-Jobs over all jobs, including finished ones. ipptool fills $uri
    // from the printer URI on its command line and $user with the current user.
    const QString testFile = QString::fromStdString(kinemo::test::MakeTempFolder("ipp")) + "/jobs.test";
    QFile file(testFile);
    // On any failure an empty record comes back, so the caller's contains() checks fail and the
    // output is printed.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(
        "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
        " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
        " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n"
        " ATTR keyword which-jobs all\n"
        " ATTR keyword requested-attributes job-id,job-name,copies,collate\n}\n");
    file.close();
    QProcess ipptool;
    ipptool.start("ipptool", {"-v", "-t", "ipp://localhost/printers/KinemoTestPDF", testFile});
    if (!ipptool.waitForFinished(30000))
        return {};
    // The jobs' attribute groups are separated by "-- separator --" lines.
    const QString output = QString::fromUtf8(ipptool.readAllStandardOutput());
    // A group is chosen only when one of its lines has a value ending in exactly the title; no
    // match gives an empty string.
    for (const QString& job : output.split("-- separator --"))
        if (job.contains(" = " + title + "\n"))
            return job;
    return {};
}

TEST_F(PrintSheetTest, CopiesAndCollationReachTheJob)
{
    const QString folder = PdfFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << skipReason.toStdString();
    DrawSheet(L7160_Address, 1);
    TGmPrinter* printer = preview.GmPrinter();
    printer->SetPrinterName("KinemoTestPDF");
    // One job with 3 collated copies and one with a single uncollated copy, so both values of each
    // attribute are checked.
    for (const auto& [copies, collate] : {std::pair{3, true}, std::pair{1, false}}) {
        const QString title = UniqueJobTitle("KinemoCopies");
        printer->SetTitle(title);
        printer->SetPrintCopies(copies);
        printer->SetCollate(collate);
        ASSERT_TRUE(preview.Print());
        // The record is read right after Print returns; the job is matched whether or not it has
        // finished, because the request asks for all jobs.
        const QString record = JobRecord(title);
        EXPECT_TRUE(record.contains(QStringLiteral("copies (integer) = %1").arg(copies)))
            << record.toStdString();
        EXPECT_TRUE(record.contains(QStringLiteral("collate (boolean) = %1").arg(collate ? "true" : "false")))
            << record.toStdString();
        // Waiting on the PDF also registers it for removal in TearDown.
        EXPECT_FALSE(Await(folder, title).isEmpty());
    }
}

// With CUPS out of reach there is no printer at all. libcups keeps its server
// for the life of a process, so this runs in a child process of this binary.
TEST(NoPrinter, PrintingReportsAndDoesNotCrash)
{
    // A socket path inside a folder made just now, so a CUPS client pointed at it reaches no
    // server.
    const QString socket = QString::fromStdString(MakeTempFolder("nocups")) + "/closed.sock";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", socket);
    env.insert("KINEMO_NO_PRINTER_CHILD", "1");
    child.setProcessEnvironment(env);
    // Only the child test runs in the new process; the environment variable set above keeps it
    // from skipping.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=NoPrinterChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A skipped child also exits with 0, so the passed-count line is what proves that the child's
    // checks ran.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(NoPrinterChild, ReportsThatItCannotPrint)
{
    if (qEnvironmentVariableIsEmpty("KINEMO_NO_PRINTER_CHILD"))
        GTEST_SKIP() << "runs as the child process of NoPrinter.PrintingReportsAndDoesNotCrash";
    QStringList messages;
    const TGmMessageHook previous =
        SetGmMessageHook([&](const QString&, const QString& text) { messages << text; });
    // Answered is false when no server replied to the printer query.
    EXPECT_FALSE(GmAskPrinters().Answered);
    TGmPreview preview;
    TGmLabelPrinter labels;
    labels.SetPreview(&preview);
    labels.DrawLabels(labels.LabelsPerPage());
    EXPECT_FALSE(preview.Print());
    EXPECT_FALSE(preview.PrintCurrentPage());
    // Two messages are expected, one for each of the two failed print calls.
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(preview.GmPrinter()->LastError().isEmpty());
    SetGmMessageHook(previous);
}

} // namespace

namespace {

TEST_F(PrintSheetTest, AnAbortedJobNeverReachesTheQueue)
{
    const QString folder = PdfFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << skipReason.toStdString();
    DrawSheet(L7160_Address, 4);
    TGmPrinter* printer = preview.GmPrinter();
    // Aborts the job from within the page signal once page 2 is done, so Print has to fail partway
    // through the four pages.
    QObject::connect(printer, &TGmPrinter::PagePrinted, [printer](int page, int) {
        if (page == 2)
            printer->Abort();
    });
    const QString aborted = UniqueJobTitle("KinemoAborted");
    printer->SetTitle(aborted);
    EXPECT_FALSE(preview.Print());
    // A job printed after it lands after it: once that one is there, the aborted one would be too.
    QObject::disconnect(printer, &TGmPrinter::PagePrinted, nullptr, nullptr);
    const QString next = UniqueJobTitle("KinemoAfterAbort");
    printer->SetTitle(next);
    ASSERT_TRUE(preview.PrintCurrentPage());
    ASSERT_FALSE(Await(folder, next).isEmpty());
    // The next job is already in the folder, so this absence is final rather than a file still
    // being written.
    EXPECT_FALSE(QFile::exists(folder + "/" + aborted + ".pdf"));
}

} // namespace

namespace {

TEST_F(PrintSheetTest, CustomAndEnvelopePapersKeepTheirSize)
{
    const QString folder = PdfFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << skipReason.toStdString();
    TGmLabelTemplateInfo custom;
    custom.CountH = 1;
    // Two cards in one column, each 3 in tall on a 4 in pitch from a 0.5 in offset: they span 0.5
    // to 3.5 in and 4.5 to 7.5 in down.
    custom.CountV = 2;
    custom.SetLabelWidth(gmInches, 5);
    custom.SetLabelHeight(gmInches, 3);
    custom.SetSpaceV(gmInches, 4);
    custom.SetOffsetX(gmInches, 0.5);
    custom.SetOffsetY(gmInches, 0.5);
    custom.SetPaperSize(TGmPaperSize::Custom);
    custom.SetPageSize(gmInches, {6, 9});
    // The envelope copies the custom layout and narrows the card to 3 in, so 0.5 + 3 = 3.5 in fits
    // within the 4.18 in width.
    TGmLabelTemplateInfo envelope = custom;
    envelope.SetPaperSize(TGmPaperSize::Envelope_10); // 4.18 x 9.12 in
    envelope.SetLabelWidth(gmInches, 3);

    const struct
    {
        TGmLabelTemplateInfo* info;
        double widthPts, heightPts;
    } cases[] = {{&custom, 432, 648}, {&envelope, 4.18 * 72, 9.12 * 72}};
    for (const auto& c : cases) {
        labels.SetTemplateInfo(c.info);
        preview.Clear();
        // Two labels fill both cells, so a single page holds both cards.
        labels.DrawLabels(2);
        const QString title = UniqueJobTitle("KinemoPaper");
        preview.GmPrinter()->SetTitle(title);
        ASSERT_TRUE(preview.Print()) << messages.join("; ").toStdString();
        const QString pdf = Await(folder, title);
        ASSERT_FALSE(pdf.isEmpty());
        PdfInfo info;
        ASSERT_TRUE(ReadPdfInfo(pdf, &info));
        EXPECT_NEAR(info.WidthPts, c.widthPts, 1);
        EXPECT_NEAR(info.HeightPts, c.heightPts, 1);
        const QImage printed = RasterisePdfPage(pdf, 1, kDpi);
        EXPECT_TRUE(Dark(printed, 1.1, 2)); // first card's content, 0.6 in from its left edge
        // The second card's fill runs from 4.8 to 7.2 in down (4.5 + 0.3 to 7.5 - 0.3), so y = 6
        // lies inside it.
        EXPECT_TRUE(Dark(printed, 1.1, 6));
    }
}

} // namespace
