#pragma once

#include "platform/preview/GmCanvas.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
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

    // Names of the system's printers (CUPS destinations), in the system's order.
    static QStringList PrinterNames();
    // The same names asked for on a worker thread, so a printing system that is slow to answer (or never
    // does) holds nothing up: `deliver` gets them on the user-interface thread when they come, unless
    // `receiver` has gone by then. The future is ready once the query has ended: a receiver waits for it
    // (bounded) before it goes, so the program does not end in the middle of a query that answers.
    static std::shared_future<void> QueryPrinterNames(QObject* receiver,
                                                      std::function<void(const QStringList&)> deliver);
    // Dots per inch a quality asks of the printer.
    static int ResolutionFor(TGmPrintQuality quality);

    // Position in PrinterNames(); -1 is the system's default printer.
    int PrinterIndex() const { return m_printerIndex; }
    void SetPrinterIndex(int index) { m_printerIndex = index < -1 ? -1 : index; }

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

    // The printer a job would go to now; empty when there is none.
    QString ResolvedPrinterName() const;

    // Prints the pages as one job. Reports (GmShowMessage) and returns false when
    // there is no printer or the job cannot start; false as well after Abort().
    bool PrintPages(std::vector<TGmPage> pages);
    bool Printing() const { return m_printing; }
    // Drops the job in progress: nothing of it reaches the printer.
    void Abort();

    QString LastError() const { return m_lastError; }
    // Resolution of the last job that started, in dots per inch.
    int LastResolution() const { return m_lastResolution; }

    // The CUPS media name of a page's paper ("A4", "Custom.3.780x8.780in").
    static QString MediaName(const TGmPage& page);

signals:
    // After each page is painted; a handler may call Abort().
    void PagePrinted(int pageNumber, int pageCount);

private:
    void Fail(const QString& message);
    bool Submit(const QString& printerName, const QString& pdfFile, const TGmPage& firstPage);

    int m_printerIndex = -1;
    QString m_title = QStringLiteral("<document>");
    TGmPrintQuality m_quality = gmMedium;
    int m_copies = 1;
    bool m_collate = false;
    QString m_outputFileName;
    bool m_printing = false;
    bool m_abortRequested = false;
    QString m_lastError;
    int m_lastResolution = 0;
};
