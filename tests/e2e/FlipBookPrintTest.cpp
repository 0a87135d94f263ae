// A flip book printed through PRINT NOW to the test printer queue: one PDF per
// sheet, named after its job, with the right frames at the right places.

#include "app/CardDrawing.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/preview/GmMessages.h"
#include "tests/e2e/BusinessCardSheet.h"
#include "tests/e2e/PrintTestSupport.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace kinemo::test;

namespace {

constexpr int kDpi = 100;

class FlipBookPrint : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = StartTestPrinter(&why);
        if (folder.isEmpty())
            GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << why.toStdString();
        // The job titles are the program's own, the same for every run on this machine, and the queue
        // writes them all into one folder: runs from other build trees wait for each other here.
        lock = std::make_unique<QLockFile>(QDir(folder).filePath(".kinemo-flipbook-jobs.lock"));
        lock->setStaleLockTime(0);
        ASSERT_TRUE(lock->tryLock(600000)) << "the queue's folder stayed locked";
        previousHook = SetGmMessageHook([this](const QString&, const QString& text) { messages << text; });
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
        const QString movie = SharedTestMovie("avi", 100);
        ASSERT_FALSE(movie.isEmpty());
        form.LoadMovie(movie, true);
        ASSERT_EQ(form.frameCount, 100);

        UseBusinessCardSheet(form, 1, 40);
    }
    void TearDown() override
    {
        if (!folder.isEmpty())
            RemoveJobs(1, 6);
        if (previousHook)
            SetGmMessageHook(previousHook);
    }

    // Removes earlier jobs' files so that only this run's can be found.
    void RemoveJobs(int first, int last)
    {
        EXPECT_TRUE(WaitForQueueIdle());
        for (int sheet = first; sheet <= last; ++sheet)
            QFile::remove(QDir(folder).filePath(JobTitle(sheet) + ".pdf"));
    }
    static QString JobTitle(int sheet)
    {
        return QStringLiteral("Kinemo_P%1").arg(sheet, 3, 10, QLatin1Char('0'));
    }

    // The frame shown in each position of a printed sheet, read from the raster.
    std::vector<int> FramesOnSheet(const QString& pdf)
    {
        PdfInfo info;
        EXPECT_TRUE(ReadPdfInfo(pdf, &info));
        EXPECT_EQ(info.Pages, 1);
        EXPECT_NEAR(info.WidthPts, 595.3, 1);
        EXPECT_NEAR(info.HeightPts, 841.9, 1);
        const QImage page = RasterisePdfPage(pdf, 1, kDpi);
        std::vector<int> frames;
        if (page.isNull())
            return frames;
        for (int position = 0; position < 10; ++position) {
            const double cellLeft = 1000 + 9500 * (position % 2), cellTop = 1500 + 5100 * (position / 2);
            CardGeometry g = CardBox(cellLeft, cellTop, cellLeft + 8900, cellTop + 5100, CardBoxOptions{});
            FitPictureBox(g, 320, 240);
            // A pixel inside on each side keeps the border line out.
            auto px = [](double units) { return units / 2540.0 * kDpi; };
            const QRect box(QPoint(qCeil(px(g.L)) + 1, qCeil(px(g.T)) + 1),
                            QPoint(qFloor(px(g.R)) - 2, qFloor(px(g.B)) - 2));
            frames.push_back(ReadFrameNumber(page.copy(box)));
        }
        return frames;
    }

    // Prints the book and returns the frames of every sheet of the range, in order.
    std::vector<std::vector<int>> PrintAndRead(int first, int last)
    {
        RemoveJobs(1, form.pageCount);
        form.ButtonPrint->click();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        std::vector<std::vector<int>> sheets;
        for (int sheet = first; sheet <= last; ++sheet) {
            const QString pdf = WaitForPdf(folder, JobTitle(sheet));
            EXPECT_FALSE(pdf.isEmpty())
                << "no " << JobTitle(sheet).toStdString() << ".pdf in " << folder.toStdString();
            sheets.push_back(pdf.isEmpty() ? std::vector<int>() : FramesOnSheet(pdf));
        }
        return sheets;
    }

    static int Frame(int slot) { return CardFrameNumber(0, slot, {99, 39}); }

    QString folder, why;
    std::unique_ptr<QLockFile> lock;
    QStringList messages;
    TGmMessageHook previousHook;
    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    TKNE_MainForm form;
};

TEST_F(FlipBookPrint, SequentialBookPrintsOneSheetPerJobWithItsFramesInOrder)
{
    form.CheckBoxStacked->SetChecked(false);
    form.RecalcPrintInfo();
    ASSERT_EQ(form.pageCount, 4);
    const auto sheets = PrintAndRead(1, 4);
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Finished Printing 4 Pages."));
    std::set<int> seen;
    for (int s = 0; s < int(sheets.size()); ++s)
        for (int p = 0; p < int(sheets[size_t(s)].size()); ++p) {
            EXPECT_EQ(sheets[size_t(s)][size_t(p)], Frame(s * 10 + p))
                << "sheet " << s + 1 << " card " << p + 1;
            seen.insert(sheets[size_t(s)][size_t(p)]);
        }
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_TRUE(seen.count(0) && seen.count(2) && seen.count(5) && seen.count(7) && seen.count(99));
}

TEST_F(FlipBookPrint, StackedBookPutsFollowingFramesOnFollowingSheets)
{
    form.CheckBoxStacked->SetChecked(true);
    form.RecalcPrintInfo();
    ASSERT_EQ(form.pageCount, 4);
    const auto sheets = PrintAndRead(1, 4);
    ASSERT_EQ(sheets.size(), 4u);
    for (int s = 0; s < 4; ++s)
        for (int p = 0; p < int(sheets[size_t(s)].size()); ++p)
            EXPECT_EQ(sheets[size_t(s)][size_t(p)], Frame(p * 4 + s))
                << "sheet " << s + 1 << " card " << p + 1;
}

TEST_F(FlipBookPrint, PrintRangeGivesExactlyItsJobs)
{
    form.CheckBoxStacked->SetChecked(false);
    form.BMSpinEditPrintFrames->SetValue(60);
    form.acCheckGroupBoxLimitPrint->SetChecked(true);
    form.BMSpinEditStartPrintPage->SetValue(3);
    form.BMSpinEditEndPrintPage->SetValue(5);
    form.RecalcPrintInfo();
    ASSERT_EQ(form.pageCount, 6);
    const auto sheets = PrintAndRead(3, 5);
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Finished Printing 3 Pages."));
    ASSERT_EQ(sheets.size(), 3u);
    const FrameStep step{99, 59};
    EXPECT_EQ(sheets[0].front(), CardFrameNumber(0, 20, step));
    EXPECT_EQ(sheets[2].back(), CardFrameNumber(0, 49, step));
    // The queue has settled on the three jobs; no other sheet follows them.
    QTest::qWait(1500);
    for (int sheet : {1, 2, 6})
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(JobTitle(sheet) + ".pdf"))) << sheet;
}

} // namespace
