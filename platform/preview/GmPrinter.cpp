#include "platform/preview/GmPrinter.h"

#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPagePainter.h"
#include "platform/preview/GmPrintingSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace {

// Handing a finished job to the scheduler takes a moment; one that takes this long will not come.
constexpr int kSubmitMs = 30000;

QPageSize::PageSizeId StandardId(TGmPaperSize paper)
{
    switch (paper) {
    case TGmPaperSize::A3:
        return QPageSize::A3;
    case TGmPaperSize::A4:
        return QPageSize::A4;
    case TGmPaperSize::A6:
        return QPageSize::A6;
    case TGmPaperSize::Legal:
        return QPageSize::Legal;
    case TGmPaperSize::Letter:
        return QPageSize::Letter;
    case TGmPaperSize::Tabloid:
        return QPageSize::Tabloid;
    default:
        return QPageSize::Custom;
    }
}

QPageLayout LayoutFor(const TGmPage& page)
{
    // The paper's portrait size; the orientation turns it.
    QSizeF portrait =
        page.PaperSize == TGmPaperSize::Custom ? page.CustomSize : GmPaperSizeInches(page.PaperSize);
    QPageSize size;
    const QPageSize::PageSizeId id = StandardId(page.PaperSize);
    if (id != QPageSize::Custom) {
        size = QPageSize(id);
    } else {
        if (portrait.width() <= 0 || portrait.height() <= 0)
            portrait = GmPaperSizeInches(TGmPaperSize::A4);
        // Exact: a near standard size must not be rounded to it.
        size = QPageSize(portrait, QPageSize::Inch, GmPaperSizeName(page.PaperSize), QPageSize::ExactMatch);
    }
    return QPageLayout(size, page.Orientation == gmLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Inch, QMarginsF(0, 0, 0, 0));
}

} // namespace

TGmPrinter::TGmPrinter(QObject* parent) : QObject(parent) {}

int TGmPrinter::ResolutionFor(TGmPrintQuality quality)
{
    switch (quality) {
    case gmDraft:
        return 150;
    case gmLow:
        return 300;
    case gmHigh:
        return 1200;
    case gmMedium:
    default:
        return 600;
    }
}

void TGmPrinter::Fail(const QString& message)
{
    m_lastError = message;
    GmShowMessage(tr("Printer"), message);
}

void TGmPrinter::Abort()
{
    if (m_printing)
        m_abortRequested = true;
}

bool TGmPrinter::PrintPages(std::vector<TGmPage> pages)
{
    m_lastError.clear();
    if (m_printing) {
        Fail(tr("A print job is already in progress."));
        return false;
    }
    if (pages.empty())
        return false;
    m_printing = true;
    m_abortRequested = false;
    struct JobScope
    {
        TGmPrinter& printer;
        ~JobScope() { printer.m_printing = printer.m_abortRequested = false; }
    } job{*this};

    if (!m_outputFileName.isEmpty())
        return PaintPages(pages, m_outputFileName);

    // Asked before anything is drawn: a printer that is not there, or a system that does not answer,
    // is said at once.
    const QString problem = DestinationProblem();
    if (m_abortRequested)
        return false;
    if (!problem.isEmpty()) {
        Fail(problem);
        return false;
    }
    // The job is drawn into a PDF file of our own and handed to CUPS only once it is complete: so an
    // aborted job never reaches the printer.
    QTemporaryFile spool(QDir::temp().filePath(QStringLiteral("kinemo-job-XXXXXX.pdf")));
    if (!spool.open()) {
        Fail(tr("The print job \"%1\" could not be started.").arg(m_title));
        return false;
    }
    spool.close();
    return PaintPages(pages, spool.fileName()) && Submit(spool.fileName(), pages.front());
}

QString TGmPrinter::DestinationProblem()
{
    const TGmPrinterList system =
        GmAskPrinters(kGmPrintingSystemAnswerMs, [this] { return m_abortRequested; });
    if (!system.Answered)
        return tr("The printing system (CUPS) is not running or does not answer: nothing was printed.");
    if (system.Names.isEmpty())
        return tr("No printer is installed: nothing can be printed.");
    if (m_printerName.isEmpty())
        return system.DefaultName.isEmpty() ? tr("No default printer is set: nothing was printed.")
                                            : QString();
    return system.Names.contains(m_printerName)
               ? QString()
               : tr("The printer \"%1\" is not installed any more: nothing was printed.").arg(m_printerName);
}

bool TGmPrinter::PaintPages(const std::vector<TGmPage>& pages, const QString& pdfFile)
{
    // A PDF writer, not a QPrinter: a QPrinter asks the printing system for its default printer as it
    // is made, and waits as long as the system takes.
    QPdfWriter writer(pdfFile);
    writer.setTitle(m_title);
    writer.setCreator(QCoreApplication::applicationName());
    writer.setResolution(ResolutionFor(m_quality));
    writer.setPageLayout(LayoutFor(pages.front()));

    QPainter painter;
    if (!painter.begin(&writer)) {
        Fail(tr("The print job \"%1\" could not be started.").arg(m_title));
        return false;
    }
    m_lastResolution = writer.resolution();
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            writer.setPageLayout(LayoutFor(pages[i]));
            writer.newPage();
        }
        TGmPaintOptions options;
        options.DpiX = writer.logicalDpiX();
        options.DpiY = writer.logicalDpiY();
        options.ForPrinter = true;
        GmPaintPage(painter, pages[i], options);
        emit PagePrinted(i + 1, count);
        // Long jobs keep the window alive, and its Cancel button can abort.
        QCoreApplication::processEvents();
        if (m_abortRequested)
            break;
    }
    painter.end();
    if (m_abortRequested) {
        QFile::remove(pdfFile); // half a document is no document
        return false;
    }
    return true;
}

bool TGmPrinter::Submit(const QString& pdfFile, const TGmPage& firstPage)
{
    // lp with an argument list: names and titles never pass through a shell. Without -d, lp itself
    // picks the user's default printer.
    QStringList args;
    if (!m_printerName.isEmpty())
        args << QStringLiteral("-d") << m_printerName;
    args << QStringLiteral("-t") << m_title << QStringLiteral("-n") << QString::number(m_copies)
         << QStringLiteral("-o")
         << (m_collate ? QStringLiteral("collate=true") : QStringLiteral("collate=false"))
         << QStringLiteral("-o") << QStringLiteral("media=") + MediaName(firstPage) << QStringLiteral("-o")
         << QStringLiteral("print-quality=%1")
                .arg(m_quality <= gmLow      ? 3
                     : m_quality == gmMedium ? 4
                                             : 5)
         // A driver without this resolution keeps its own.
         << QStringLiteral("-o") << QStringLiteral("Resolution=%1dpi").arg(ResolutionFor(m_quality))
         << pdfFile;
    const TGmToolRun lp =
        GmRunCupsTool(QStringLiteral("lp"), args, kSubmitMs, [this] { return m_abortRequested; });
    switch (lp.Result) {
    case TGmToolRun::Cancelled:
        return false;
    case TGmToolRun::Missing:
        Fail(tr("The print job \"%1\" could not be sent: the CUPS command lp is missing.").arg(m_title));
        return false;
    case TGmToolRun::TimedOut:
        Fail(tr("The printing system (CUPS) does not answer: the print job \"%1\" was not sent.")
                 .arg(m_title));
        return false;
    case TGmToolRun::Finished:
        break;
    }
    if (lp.ExitCode != 0) {
        const QString printer =
            m_printerName.isEmpty() ? tr("the default printer") : QStringLiteral("\"%1\"").arg(m_printerName);
        Fail(tr("The print job \"%1\" could not be sent to %2: %3").arg(m_title, printer, lp.Errors));
        return false;
    }
    return true;
}

QString TGmPrinter::MediaName(const TGmPage& page)
{
    switch (page.PaperSize) {
    case TGmPaperSize::A3:
        return QStringLiteral("A3");
    case TGmPaperSize::A4:
        return QStringLiteral("A4");
    case TGmPaperSize::A6:
        return QStringLiteral("A6");
    case TGmPaperSize::Legal:
        return QStringLiteral("Legal");
    case TGmPaperSize::Letter:
        return QStringLiteral("Letter");
    case TGmPaperSize::Tabloid:
        return QStringLiteral("Tabloid");
    default: {
        QSizeF in =
            page.PaperSize == TGmPaperSize::Custom ? page.CustomSize : GmPaperSizeInches(page.PaperSize);
        if (in.width() <= 0 || in.height() <= 0)
            in = GmPaperSizeInches(TGmPaperSize::A4);
        return QStringLiteral("Custom.%1x%2in").arg(in.width(), 0, 'f', 3).arg(in.height(), 0, 'f', 3);
    }
    }
}
