#pragma once

#include <QImage>
#include <QString>

namespace kinemo::test {

// Starts the test printer queue through scripts/test-printer.sh (idempotent).
// Returns the folder its PDF files land in, or an empty string with the
// reason in *why when CUPS cannot be started.
QString StartTestPrinter(QString* why);

// A job title no other test or run uses, safe as a file name.
QString UniqueJobTitle(const QString& stem);

// Waits (bounded) until the queue has written "<title>.pdf" in folder and the
// file reads as a whole PDF; returns its path or an empty string.
QString WaitForPdf(const QString& folder, const QString& title, int timeoutMs = 90000);

// Waits (bounded) until the test queue has no job left, so that a job still
// on its way cannot land after a test has cleared the files it expects.
bool WaitForQueueIdle(int timeoutMs = 90000);

struct PdfInfo
{
    int Pages = 0;
    double WidthPts = 0;
    double HeightPts = 0;
};
// pdfinfo's page count and the size of page 1.
bool ReadPdfInfo(const QString& file, PdfInfo* info);

// pdftoppm's rendering of one page (from 1) at the given resolution.
QImage RasterisePdfPage(const QString& file, int page, int dpi);

} // namespace kinemo::test
