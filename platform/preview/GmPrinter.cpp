#include "platform/preview/GmPrinter.h"

#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPagePainter.h"

#include <QCoreApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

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

QStringList TGmPrinter::PrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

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

QString TGmPrinter::ResolvedPrinterName() const
{
    const QStringList names = PrinterNames();
    if (m_printerIndex == -1) {
        const QString def = QPrinterInfo::defaultPrinterName();
        if (!def.isEmpty() && names.contains(def))
            return def;
        // No default chosen on the system: the first printer serves.
        return names.isEmpty() ? QString() : names.first();
    }
    return m_printerIndex < names.size() ? names.at(m_printerIndex) : QString();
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

    QPrinter printer(QPrinter::HighResolution);
    if (!m_outputFileName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_outputFileName);
    } else {
        const QString name = ResolvedPrinterName();
        if (name.isEmpty()) {
            Fail(PrinterNames().isEmpty() ? tr("No printer is installed: nothing can be printed.")
                                          : tr("The selected printer does not exist: nothing was printed."));
            return false;
        }
        printer.setPrinterName(name);
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != name) {
            Fail(tr("The printer \"%1\" cannot be used: nothing was printed.").arg(name));
            return false;
        }
    }
    printer.setDocName(m_title);
    printer.setCreator(QCoreApplication::applicationName());
    printer.setCopyCount(m_copies);
    printer.setCollateCopies(m_collate);
    printer.setResolution(ResolutionFor(m_quality));
    printer.setFullPage(true);
    printer.setPageLayout(LayoutFor(pages.front()));

    QPainter painter;
    if (!painter.begin(&printer)) {
        Fail(tr("The print job \"%1\" could not be started.").arg(m_title));
        return false;
    }
    m_printing = true;
    m_abortRequested = false;
    m_lastResolution = printer.resolution();
    bool aborted = false;
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            printer.setPageLayout(LayoutFor(pages[i]));
            printer.newPage();
        }
        TGmPaintOptions options;
        options.DpiX = printer.logicalDpiX();
        options.DpiY = printer.logicalDpiY();
        options.ForPrinter = true;
        GmPaintPage(painter, pages[i], options);
        emit PagePrinted(i + 1, count);
        // Long jobs keep the window alive, and its Cancel button can abort.
        QCoreApplication::processEvents();
        if (m_abortRequested) {
            aborted = true;
            break;
        }
    }
    if (aborted)
        printer.abort();
    painter.end();
    if (aborted && !m_outputFileName.isEmpty())
        QFile::remove(m_outputFileName); // half a document is no document
    m_printing = false;
    m_abortRequested = false;
    return !aborted;
}
