/*
 * Helpers for the printing tests, each running an external tool: the repository's test-printer
 * script, lpstat, pdfinfo and pdftoppm. Run starts a program, waits with a timeout, and reports
 * success only on a normal exit with code 0. The tests call StartTestPrinter first to get the
 * queue's folder, print with a title from UniqueJobTitle, and then poll with WaitForPdf for the
 * file named after that title. ReadPdfInfo and RasterisePdfPage read the result. Failures return
 * empty strings, false or null images rather than throwing.
 */
#include "tests/e2e/PrintTestSupport.h"

#include "tests/common/HermeticEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace kinemo::test {

namespace {

// The output is standard output followed by standard error. On timeout the process is killed and
// waited for, so no child is left running.
bool Run(const QString& program, const QStringList& args, QString* out, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    // The output is filled in even on a failing exit, so callers can show it as the reason.
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

QString StartTestPrinter(QString* why)
{
    const QString script = QStringLiteral(KINEMO_SOURCE_DIR "/scripts/test-printer.sh");
    QString out;
    // Starting the queue is given 120 s; the later dir query uses the default 60 s.
    if (!Run(script, {"start"}, &out, 120000)) {
        if (why)
            *why = "the test printer queue could not be started: " + out.trimmed();
        return QString();
    }
    if (!Run(script, {"dir"}, &out)) {
        if (why)
            *why = "the test printer queue names no folder: " + out.trimmed();
        return QString();
    }
    return out.trimmed();
}

QString UniqueJobTitle(const QString& stem)
{
    // Counter, pid and timestamp together keep titles apart within one run and across runs; an
    // example result is "KinemoSheet_4242_12345678_1".
    static int counter = 0;
    return QString("%1_%2_%3_%4")
        .arg(stem)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(++counter);
}

QString WaitForPdf(const QString& folder, const QString& title, int timeoutMs)
{
    const QString path = QDir(folder).filePath(title + ".pdf");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // A non-empty file may still be partly written, so it counts only once pdfinfo reads at
        // least one page from it. The loop retries every 250 ms until the timeout.
        if (QFileInfo::exists(path) && QFileInfo(path).size() > 0) {
            // cups-pdf writes the file in place: done once pdfinfo reads all of it.
            PdfInfo info;
            if (ReadPdfInfo(path, &info) && info.Pages > 0)
                return path;
        }
        QThread::msleep(250);
    }
    return QString();
}

bool WaitForQueueIdle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QString out;
        // lpstat -o lists the jobs still waiting; a successful run with no output means the queue
        // is idle.
        if (Run("lpstat", {"-o"}, &out) && out.trimmed().isEmpty())
            return true;
        QThread::msleep(250);
    }
    return false;
}

bool ReadPdfInfo(const QString& file, PdfInfo* info)
{
    QString out;
    if (!Run("pdfinfo", {file}, &out))
        return false;
    // For example, "Page size: 595.276 x 841.89 pts (A4)" gives a width of 595.276 and a height of
    // 841.89.
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(out);
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(out);
    if (!pages.hasMatch() || !size.hasMatch())
        return false;
    info->Pages = pages.captured(1).toInt();
    info->WidthPts = size.captured(1).toDouble();
    info->HeightPts = size.captured(2).toDouble();
    return true;
}

QImage RasterisePdfPage(const QString& file, int page, int dpi)
{
    // With -singlefile, pdftoppm writes stem.png with no page-number suffix. Each call gets a
    // fresh folder, so an image from an earlier call cannot be read back by mistake.
    const QString stem = QString::fromStdString(MakeTempFolder("raster")) + "/page";
    QString out;
    if (!Run("pdftoppm",
             {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
              "-singlefile", "-png", file, stem},
             &out))
        return QImage();
    return QImage(stem + ".png");
}

} // namespace kinemo::test
