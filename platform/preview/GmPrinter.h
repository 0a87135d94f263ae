#pragma once

#include "platform/preview/GmCanvas.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <memory>
#include <vector>

enum TGmPrintQuality
{
    gmDraft,
    gmLow,
    gmMedium,
    gmHigh
};

// The preview's printer: which system printer, and how a job is set up. Pages
// are printed in full-page mode at the size of their paper, with no margins, so
// a position measured from the page's corner lands there on the sheet.
class TGmPrinter : public QObject
{
    Q_OBJECT

public:
    explicit TGmPrinter(QObject* parent = nullptr);
    ~TGmPrinter() override;

    // Dots per inch a quality asks of the printer.
    static int ResolutionFor(TGmPrintQuality quality);

    // The system printer jobs go to, by name; empty: the user's default printer, the one `lp` takes.
    QString PrinterName() const { return m_printerName; }
    void SetPrinterName(const QString& name) { m_printerName = name; }

    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    TGmPrintQuality PrintQuality() const { return m_quality; }
    void SetPrintQuality(TGmPrintQuality quality) { m_quality = quality; }
    int PrintCopies() const { return m_copies; }
    void SetPrintCopies(int copies) { m_copies = copies < 1 ? 1 : copies; }
    bool Collate() const { return m_collate; }
    void SetCollate(bool collate) { m_collate = collate; }

    // Non-empty: jobs are written to this PDF file instead of a printer.
    QString OutputFileName() const { return m_outputFileName; }
    void SetOutputFileName(const QString& fileName) { m_outputFileName = fileName; }

    // Prints the pages as one job. Reports (GmShowMessage) and returns false when the printing
    // system does not answer, the printer is not there, the job cannot start or its PDF cannot be
    // written whole (a full disk); false as well after Abort(). Events are served while the job is
    // prepared and sent. The job is painted on a thread of its own, from a copy of the pages whose
    // pictures are all made first, on the calling thread.
    bool PrintPages(std::vector<TGmPage> pages);
    bool Printing() const { return m_printing; }
    // Drops the job in progress, or the rest of the run: no job is sent after it, and a wait on the
    // printing system ends. Jobs sent before stay, and so does a job whose hand-over to the printing
    // system has begun, if the system takes it within moments: what was sent is what the queue got.
    // Outside a job or a run it does nothing.
    void Abort();

    // A run of jobs, one a sheet: from BeginRun to EndRun, PrintPages returns as soon as its job is
    // handed to the painting thread, so the caller draws the next sheets meanwhile. A job is sent once it
    // is painted, at a later PrintPages, which waits only when two jobs are still unsent, and the rest by
    // EndRun: jobs reach the printer in order, and a job that fails stops the run. PrintPages then
    // returns false when its own job or one before failed; the first job not sent (RunJobsSent() counts
    // them) is the one that failed, and none after it is sent. Only the run's first job asks whether
    // the printer is there; the later ones learn it from sending the jobs ahead. An Abort(), between
    // calls as well as in one, drops the jobs not yet sent, and every PrintPages after it in the run
    // returns false at once.
    void BeginRun();
    // Sends the run's jobs not yet sent; false when one failed or the run was aborted.
    bool EndRun();
    int RunJobsSent() const { return m_jobsSent; }

    QString LastError() const { return m_lastError; }
    // Resolution of the last job that started, in dots per inch.
    int LastResolution() const { return m_lastResolution; }

    // The CUPS media name of a page's paper ("A4", "Custom.3.780x8.780in").
    static QString MediaName(const TGmPage& page);

signals:
    // After each page of a job is ready to be painted; a handler may call Abort().
    void PagePrinted(int pageNumber, int pageCount);

private:
    struct Job;

    void Fail(const QString& message);
    // Why a job cannot go to the chosen printer now; empty when it can.
    QString DestinationProblem();
    QStringList LpArguments(const TGmPage& firstPage) const;
    // The job on its way to the painting thread, of pages whose pictures are made; null when it cannot
    // start or was aborted.
    std::unique_ptr<Job> StartJob(std::vector<TGmPage> pages);
    // Sends the unsent jobs in order: those painted by now, then, waiting for their painting, as many
    // more as leave at most `unsent` of them. A job that fails drops the rest, and so does an abort;
    // false then.
    bool SendJobs(size_t unsent);
    void DropUnsent();
    // Waits for the oldest unsent job's painting and sends it.
    bool FinishJob();
    bool Submit(const Job& job);

    QString m_printerName;
    QString m_title = QStringLiteral("<document>");
    TGmPrintQuality m_quality = gmMedium;
    int m_copies = 1;
    bool m_collate = false;
    QString m_outputFileName;
    bool m_printing = false;
    bool m_abortRequested = false;
    QString m_lastError;
    int m_lastResolution = 0;
    bool m_inRun = false;
    int m_jobsSent = 0;
    std::deque<std::unique_ptr<Job>> m_unsent; // painted on m_painting, in order; not yet sent
    QThreadPool m_painting;
};
