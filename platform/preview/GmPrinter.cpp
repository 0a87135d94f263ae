#include "platform/preview/GmPrinter.h"

#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPagePainter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <memory>
#include <mutex>
#include <thread>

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

namespace {

// Qt's printing system loads its CUPS support on first use, which is not safe from two threads at once:
// every use of it goes through this lock, the worker's query included.
std::mutex& PrintingSystemLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

QStringList TGmPrinter::PrinterNames()
{
    const std::lock_guard lock(PrintingSystemLock());
    return QPrinterInfo::availablePrinterNames();
}

std::shared_future<void> TGmPrinter::QueryPrinterNames(QObject* receiver,
                                                       std::function<void(const QStringList&)> deliver)
{
    QPointer<QObject> target(receiver);
    auto ended = std::make_shared<std::promise<void>>();
    std::shared_future<void> query = ended->get_future().share();
    // Detached: a query that never ends must not keep the program from ending either.
    std::thread([target, ended, deliver = std::move(deliver)] {
        const QStringList names = PrinterNames();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [target, deliver, names] {
                if (target)
                    deliver(names);
            },
            Qt::QueuedConnection);
        ended->set_value();
    }).detach();
    return query;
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
        const QString def = [] {
            const std::lock_guard lock(PrintingSystemLock());
            return QPrinterInfo::defaultPrinterName();
        }();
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

    // A printer job is drawn into a PDF file of our own and handed to CUPS only
    // once it is complete: so an aborted job never reaches the printer (Qt's own
    // CUPS engine submits whatever was drawn, aborted or not).
    QString printerName;
    std::unique_ptr<QTemporaryFile> spool;
    QString target = m_outputFileName;
    if (target.isEmpty()) {
        printerName = ResolvedPrinterName();
        if (printerName.isEmpty()) {
            Fail(PrinterNames().isEmpty() ? tr("No printer is installed: nothing can be printed.")
                                          : tr("The selected printer does not exist: nothing was printed."));
            return false;
        }
        spool =
            std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("kinemo-job-XXXXXX.pdf")));
        if (!spool->open()) {
            Fail(tr("The print job \"%1\" could not be started.").arg(m_title));
            return false;
        }
        spool->close();
        target = spool->fileName();
    }

    std::unique_lock systemLock(PrintingSystemLock());
    QPrinter printer(QPrinter::HighResolution);
    systemLock.unlock();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    printer.setDocName(m_title);
    printer.setCreator(QCoreApplication::applicationName());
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
    painter.end();
    m_printing = false;
    m_abortRequested = false;
    if (aborted) {
        QFile::remove(target); // half a document is no document
        return false;
    }
    if (printerName.isEmpty())
        return true;
    return Submit(printerName, target, pages.front());
}

bool TGmPrinter::Submit(const QString& printerName, const QString& pdfFile, const TGmPage& firstPage)
{
    // lp with an argument list: names and titles never pass through a shell.
    QStringList args{
        QStringLiteral("-d"), printerName, QStringLiteral("-t"), m_title, QStringLiteral("-n"),
        QString::number(m_copies), QStringLiteral("-o"),
        m_collate ? QStringLiteral("collate=true") : QStringLiteral("collate=false"), QStringLiteral("-o"),
        QStringLiteral("media=") + MediaName(firstPage), QStringLiteral("-o"),
        QStringLiteral("print-quality=%1")
            .arg(m_quality <= gmLow      ? 3
                 : m_quality == gmMedium ? 4
                                         : 5),
        // A driver without this resolution keeps its own.
        QStringLiteral("-o"), QStringLiteral("Resolution=%1dpi").arg(ResolutionFor(m_quality)), pdfFile};
    QProcess lp;
    lp.start(QStringLiteral("lp"), args);
    if (!lp.waitForStarted(10000)) {
        Fail(tr("The print job \"%1\" could not be sent: the CUPS command lp is missing.").arg(m_title));
        return false;
    }
    if (!lp.waitForFinished(120000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        lp.kill();
        Fail(tr("The print job \"%1\" could not be sent to \"%2\": %3")
                 .arg(m_title, printerName, QString::fromLocal8Bit(lp.readAllStandardError()).trimmed()));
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
