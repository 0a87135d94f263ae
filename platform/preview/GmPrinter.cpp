#include "platform/preview/GmPrinter.h"

#include "platform/os/ScratchFile.h"
#include "platform/preview/GmMessages.h"
#include "platform/preview/GmPagePainter.h"
#include "platform/preview/GmPrintingSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

namespace {

// Handing a finished job to the scheduler takes a moment; one that takes this long will not come.
constexpr int kSubmitMs = 30000;
// How long a hand-over under way when CANCEL comes may still take. Killed half-way, lp can leave a job
// in the queue that no count knows of; a scheduler that answers at all is done long before.
constexpr int kCancelledSubmitMs = 2000;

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

// The page as the printer paints it, with its pictures made now: painted on another thread, it calls
// nothing back into the program.
TGmPage WithPicturesMade(const TGmPage& page)
{
    TGmPage made = page;
    made.Objects.erase(std::remove_if(made.Objects.begin(), made.Objects.end(),
                                      [](const TGmDrawObject& o) { return o.PreviewOnly; }),
                       made.Objects.end());
    for (TGmDrawObject& o : made.Objects) {
        if (o.MakePicture) {
            o.Picture = o.PictureToPaint();
            o.MakePicture = nullptr;
        }
    }
    return made;
}

struct TGmPdfSettings
{
    QString Title;
    QString Creator;
    int Resolution = 0;
};

// Runs on the painting thread; says why the file was not written whole, or nothing. The pages are its
// own, let go of before the job is painted: the next job's pictures are not made while this job's are
// still held. The file is ours, not the writer's: the writer goes on past a failed write, a disk that filled.
QString PaintPdf(std::vector<TGmPage> pages, QFile& file, const TGmPdfSettings& settings)
{
    {
        // A PDF writer, not a QPrinter: a QPrinter asks the printing system for its default printer as
        // it is made, and waits as long as the system takes.
        QPdfWriter writer(&file);
        writer.setTitle(settings.Title);
        writer.setCreator(settings.Creator);
        writer.setResolution(settings.Resolution);
        writer.setPageLayout(LayoutFor(pages.front()));

        QPainter painter;
        if (!painter.begin(&writer))
            return file.errorString();
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(LayoutFor(pages[i]));
                writer.newPage();
            }
            TGmPaintOptions options;
            options.DpiX = writer.logicalDpiX();
            options.DpiY = writer.logicalDpiY();
            options.ForPrinter = true;
            GmPaintPage(painter, pages[i], options);
        }
        painter.end();
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return file.errorString();
    return QString();
}

} // namespace

// A job between its start and its sending. The painting thread has its own copy of the pages; the rest
// is the printing thread's.
struct TGmPrinter::Job
{
    QString Title;
    QString PrinterName;
    QString PdfFile; // the PDF written to a file instead of a printer
    // The PDF handed to CUPS: a file without a name, so that nothing of it is left however the program
    // ends; none for a file. Shared with the painting thread.
    std::shared_ptr<os::TScratchFile> Spool;
    QStringList LpArguments;
    std::future<QString> Painted; // why the PDF was not written whole, or nothing
    // Set when the job will not be sent: its painting is skipped if it has not begun.
    std::shared_ptr<std::atomic<bool>> Unwanted = std::make_shared<std::atomic<bool>>(false);

    // What is left of a job that is not sent: half a document is no document. Its painting is over
    // first, so no file of it is written after.
    void Drop()
    {
        *Unwanted = true;
        if (Painted.valid())
            Painted.wait();
        if (!Spool)
            QFile::remove(PdfFile);
    }
};

namespace {

// Jobs of a run handed over and not yet sent, at most, when PrintPages returns: one painted and one
// waiting for the painting thread, which thus stays busy through sheets drawn faster than it paints them.
// Each one holds its pictures.
constexpr size_t kRunUnsentJobs = 2;

// Printing() for one call that prepares or sends jobs. An abort outside a run ends with the call it
// came in; in a run it holds until the run ends, whenever it came.
struct TGmPrinterBusy
{
    bool& printing;
    bool& abortRequested;
    const bool& inRun;
    TGmPrinterBusy(bool& printing, bool& abortRequested, const bool& inRun)
        : printing(printing), abortRequested(abortRequested), inRun(inRun)
    {
        printing = true;
        if (!inRun)
            abortRequested = false;
    }
    ~TGmPrinterBusy()
    {
        printing = false;
        if (!inRun)
            abortRequested = false;
    }
};

} // namespace

TGmPrinter::TGmPrinter(QObject* parent) : QObject(parent)
{
    // One job painted at a time, in the order of the jobs.
    m_painting.setMaxThreadCount(1);
}

TGmPrinter::~TGmPrinter()
{
    for (const std::unique_ptr<Job>& job : m_unsent)
        job->Painted.wait();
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

void TGmPrinter::Fail(const QString& message)
{
    m_lastError = message;
    GmShowMessage(tr("Printer"), message);
}

void TGmPrinter::Abort()
{
    if (!m_printing && !m_inRun)
        return;
    m_abortRequested = true;
    // Their paintings are not begun if they have not been.
    for (const std::unique_ptr<Job>& job : m_unsent)
        *job->Unwanted = true;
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
    const TGmPrinterBusy busy(m_printing, m_abortRequested, m_inRun);
    // Jobs ahead are sent first, as if they had been sent when they were painted; and this job's
    // pictures are not made while as many jobs as a run holds still hold theirs. After an abort in the
    // run, none is sent and this job is not started.
    if (!SendJobs(kRunUnsentJobs - 1))
        return false;
    // The pictures are made on this thread, where the frames they come from are read.
    std::vector<TGmPage> printable;
    printable.reserve(pages.size());
    for (const TGmPage& page : pages)
        printable.push_back(WithPicturesMade(page));
    std::unique_ptr<Job> job = StartJob(std::move(printable));
    if (!job) {
        // CANCEL stops what is not yet sent; jobs ahead of one that could not start are still sent.
        if (m_abortRequested)
            DropUnsent();
        return false;
    }
    m_unsent.push_back(std::move(job));
    return m_inRun || SendJobs(0);
}

void TGmPrinter::BeginRun()
{
    m_inRun = true;
    m_jobsSent = 0;
    m_abortRequested = false;
}

bool TGmPrinter::EndRun()
{
    bool sent = false;
    {
        const TGmPrinterBusy busy(m_printing, m_abortRequested, m_inRun);
        sent = SendJobs(0);
    }
    m_inRun = false;
    m_abortRequested = false;
    return sent;
}

std::unique_ptr<TGmPrinter::Job> TGmPrinter::StartJob(std::vector<TGmPage> pages)
{
    auto job = std::make_unique<Job>();
    job->Title = m_title;
    job->PrinterName = m_printerName;
    if (m_outputFileName.isEmpty()) {
        // Asked before anything is drawn: a printer that is not there, or a system that does not
        // answer, is said at once. Later in a run, sending the jobs ahead says it.
        const bool firstOfRun = m_jobsSent == 0 && m_unsent.empty();
        const QString problem = !m_inRun || firstOfRun ? DestinationProblem() : QString();
        if (m_abortRequested)
            return nullptr;
        if (!problem.isEmpty()) {
            Fail(problem);
            return nullptr;
        }
        // The job is drawn into a PDF file of our own and handed to CUPS only once it is complete: so
        // an aborted job never reaches the printer.
        job->Spool = std::make_shared<os::TScratchFile>();
        if (!job->Spool->Open(QDir::tempPath())) {
            Fail(tr("The print job \"%1\" could not be started.").arg(m_title));
            return nullptr;
        }
        job->LpArguments = LpArguments(pages.front());
    } else {
        // Tried here, not only on the painting thread: a file that cannot be written stops this job, not
        // the next one. Appending leaves its emptying to the painting thread.
        job->PdfFile = m_outputFileName;
        QFile output(job->PdfFile);
        if (!output.open(QIODevice::Append)) {
            Fail(tr("The print job \"%1\" could not be started.").arg(m_title));
            return nullptr;
        }
    }

    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        emit PagePrinted(i + 1, count);
        // Long jobs keep the window alive, and its Cancel button can abort.
        QCoreApplication::processEvents();
        if (m_abortRequested) {
            job->Drop();
            return nullptr;
        }
    }
    m_lastResolution = ResolutionFor(m_quality);
    const TGmPdfSettings settings{m_title, QCoreApplication::applicationName(), m_lastResolution};
    auto paint = std::make_shared<std::packaged_task<QString()>>(
        [pages = std::move(pages), fileName = job->PdfFile, spool = job->Spool, settings,
         unwanted = job->Unwanted]() mutable {
            if (*unwanted)
                return QString();
            QFile file(fileName);
            const bool opened =
                spool ? file.open(spool->Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                      : file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            return opened ? PaintPdf(std::move(pages), file, settings) : file.errorString();
        });
    job->Painted = paint->get_future();
    m_painting.start([paint] { (*paint)(); });
    return job;
}

bool TGmPrinter::SendJobs(size_t unsent)
{
    while (!m_unsent.empty()) {
        const bool painted =
            m_unsent.front()->Painted.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!painted && m_unsent.size() <= unsent && !m_abortRequested)
            return true;
        if (!FinishJob()) {
            DropUnsent();
            return false;
        }
    }
    return !m_abortRequested;
}

void TGmPrinter::DropUnsent()
{
    for (const std::unique_ptr<Job>& job : m_unsent)
        job->Drop();
    m_unsent.clear();
}

bool TGmPrinter::FinishJob()
{
    const std::unique_ptr<Job> job = std::move(m_unsent.front());
    m_unsent.pop_front();
    // In a run, the job was mostly painted while the next sheet was drawn. The window stays alive
    // meanwhile, and its Cancel button can abort.
    while (!m_abortRequested &&
           job->Painted.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout)
        QCoreApplication::processEvents();
    if (m_abortRequested) {
        job->Drop();
        return false;
    }
    if (const QString unwritten = job->Painted.get(); !unwritten.isEmpty()) {
        Fail(tr("The print job \"%1\" could not be written: %2").arg(job->Title, unwritten));
        job->Drop();
        return false;
    }
    if (job->Spool && !Submit(*job))
        return false;
    ++m_jobsSent;
    return true;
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

QStringList TGmPrinter::LpArguments(const TGmPage& firstPage) const
{
    // An argument list: names and titles never pass through a shell. Without -d, lp itself picks the
    // user's default printer.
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
         << QStringLiteral("-o") << QStringLiteral("Resolution=%1dpi").arg(ResolutionFor(m_quality));
    return args;
}

bool TGmPrinter::Submit(const Job& job)
{
    // An abort does not cut a hand-over short at once: the job counts as sent or not as the queue has it.
    QElapsedTimer sinceAbort;
    const auto givenUp = [this, &sinceAbort] {
        if (m_abortRequested && !sinceAbort.isValid())
            sinceAbort.start();
        return sinceAbort.isValid() && sinceAbort.hasExpired(kCancelledSubmitMs);
    };
    // lp reads the job from its standard input, opened here anew through the file's descriptor, from its
    // start.
    const TGmToolRun lp = GmRunCupsTool(QStringLiteral("lp"), job.LpArguments, kSubmitMs, givenUp,
                                        QStringLiteral("/proc/self/fd/%1").arg(job.Spool->Descriptor()));
    switch (lp.Result) {
    case TGmToolRun::Cancelled:
        return false;
    case TGmToolRun::Missing:
        Fail(tr("The print job \"%1\" could not be sent: the CUPS command lp is missing.").arg(job.Title));
        return false;
    case TGmToolRun::TimedOut:
        Fail(tr("The printing system (CUPS) does not answer: the print job \"%1\" was not sent.")
                 .arg(job.Title));
        return false;
    case TGmToolRun::Finished:
        break;
    }
    if (lp.ExitCode != 0) {
        const QString printer = job.PrinterName.isEmpty() ? tr("the default printer")
                                                          : QStringLiteral("\"%1\"").arg(job.PrinterName);
        Fail(tr("The print job \"%1\" could not be sent to %2: %3").arg(job.Title, printer, lp.Errors));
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
