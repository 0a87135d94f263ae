#include "tests/common/HermeticEnvironment.h"
#include "tests/common/ProgramEnvironment.h"
#include "tests/e2e/PrintTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kinemo::test;

namespace {

const QString kProgramDir = QStringLiteral(KINEMO_PROGRAM_DIR);
const QString kSample = QStringLiteral("Projects/Sample Flip Book.ini");

// Runs the built program from its folder with its own home folder; true when it ended by itself.
bool RunKinemo(const QString& home, const QStringList& arguments, QString* output)
{
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(home, "offscreen"));
    program.setWorkingDirectory(kProgramDir);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgramDir + "/kinemo", arguments);
    const bool ended = program.waitForFinished(180000);
    if (!ended)
        program.kill();
    *output = QString::fromLocal8Bit(program.readAll());
    return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

QString FindFile(const QString& folder, const QString& name)
{
    QDirIterator it(folder, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The "name=value" lines of a file, for comparing two runs.
QStringList KeyLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains('='))
            lines << QString::fromUtf8(line).trimmed();
    return lines;
}

QString ValueOf(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines)
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return QStringLiteral("<missing>");
}

// Share of the page's pixels that carry ink (not near white).
double InkedShare(const QImage& page)
{
    if (page.isNull())
        return 0;
    qint64 inked = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                ++inked;
    return double(inked) / (qint64(page.width()) * page.height());
}

// "-print" prints the sheet on show; the last one to reach the queue is read back.
double PrintFromCommandLine(const QStringList& arguments)
{
    QString why;
    const QString pdfFolder = StartTestPrinter(&why);
    if (pdfFolder.isEmpty())
        return -1;
    EXPECT_TRUE(WaitForQueueIdle());
    QFile::remove(pdfFolder + "/Kinemo.pdf");
    const QString home = QString::fromStdString(MakeTempFolder("kinemo-home"));
    QString output;
    EXPECT_TRUE(RunKinemo(home, arguments, &output)) << output.toStdString();
    const QString printed = WaitForPdf(pdfFolder, "Kinemo");
    EXPECT_FALSE(printed.isEmpty()) << "no job \"Kinemo\" reached the test queue";
    return InkedShare(RasterisePdfPage(printed, 1, 50));
}

} // namespace

TEST(ProjectFromCommandLine, PrintDrawsTheSheetItPrints)
{
    // A movie's frames fill a good part of the sheet; without a movie its cards still show their
    // borders and numbers. Nothing was drawn before "-print" in either case.
    const double withMovie = PrintFromCommandLine({"-movie", "Projects/Sample.avi", "-print", "-exit"});
    if (withMovie < 0)
        GTEST_SKIP() << "CUPS test queue unavailable";
    EXPECT_GT(withMovie, 0.05);
    EXPECT_GT(PrintFromCommandLine({"-print", "-exit"}), 0.0005);
}

TEST(ProjectFromCommandLine, PrintsTheSheetAndKeepsItsSettings)
{
    ASSERT_TRUE(QFile::exists(kProgramDir + "/" + kSample));
    ASSERT_TRUE(QFile::exists(kProgramDir + "/Projects/Sample.avi"));
    QString why;
    const QString pdfFolder = StartTestPrinter(&why);
    const QString pdf = pdfFolder + "/Kinemo.pdf";
    if (!pdfFolder.isEmpty()) {
        EXPECT_TRUE(WaitForQueueIdle());
        QFile::remove(pdf);
    }

    const QString home = QString::fromStdString(MakeTempFolder("kinemo-home"));
    QString output;
    ASSERT_TRUE(RunKinemo(home, {"-project", kSample, "-print", "-exit"}, &output)) << output.toStdString();

    const QString settings = FindFile(home, "Kinemo.ini");
    ASSERT_FALSE(settings.isEmpty()) << "no Kinemo.ini below " << home.toStdString();
    const QString configDir = QFileInfo(settings).absolutePath();
    EXPECT_TRUE(QFile::exists(configDir + "/KinemoMRU.ini"));
    EXPECT_TRUE(QFile::exists(configDir + "/Projects/Sample.avi")); // the first start's copy
    const QStringList first = KeyLines(settings);
    EXPECT_EQ(ValueOf(first, "ComboBoxCardStockTemplate.Text"),
              QStringLiteral("\"Business Card 3.5 x 2 in - Letter 2 x 5\""));

    // The second start reads what the first one wrote and writes it back unchanged.
    ASSERT_TRUE(RunKinemo(home, {"-exit"}, &output)) << output.toStdString();
    const QStringList second = KeyLines(settings);
    for (const char* key :
         {"ComboBoxCardStockTemplate.Text", "ComboBoxPrinterList.ItemIndex", "ComboBoxPrintQuality.ItemIndex",
          "MemoCoverPage.Font.Name", "MemoCoverPage.Font.Size", "MemoEndPage.Font.Name", "FormPlacement",
          "CheckBoxOfferWizard.Checked"})
        EXPECT_EQ(ValueOf(second, key), ValueOf(first, key)) << key;
    EXPECT_EQ(second.size(), 27);

    if (pdfFolder.isEmpty())
        GTEST_SKIP() << "CUPS test queue unavailable: " << why.toStdString();
    const QString printed = WaitForPdf(pdfFolder, "Kinemo");
    ASSERT_FALSE(printed.isEmpty()) << "no job \"Kinemo\" reached the test queue";
    PdfInfo info;
    ASSERT_TRUE(ReadPdfInfo(printed, &info));
    EXPECT_EQ(info.Pages, 1);
    EXPECT_NEAR(info.WidthPts, 612, 2); // Letter, as the sample's card stock
    EXPECT_NEAR(info.HeightPts, 792, 2);
}
