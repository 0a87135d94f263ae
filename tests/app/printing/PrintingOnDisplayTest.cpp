// Print flows in real windows on an X display: buttons take real clicks in the middle of a render, and
// every box that comes up is a real one that waits for its answer.

#include "platform/media/MovieSource.h"
#include "tests/app/printing/PrintingFixture.h"
#include "tests/common/RealBoxes.h"

#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

using kinemo::test::TRealBoxAnswerer;
using PrintingOnDisplay = PrintingFixture;

TEST_F(PrintingOnDisplay, CommandsClickedDuringTheTimersRenderWaitForIt)
{
    TRealBoxAnswerer boxes;
    SetUpBusinessCards();
    ASSERT_TRUE(ClickCommandsDuringTheTimersRender(
        [](QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }));
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(ObjectsOf(Sheet(), TGmObjectKind::Picture).size(), 10u);
    EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();
}

TEST_F(PrintingOnDisplay, APrinterThatFailsShowsOneBoxAndTheRunStops)
{
    TRealBoxAnswerer boxes;
    SetUpBusinessCards(40);
    ASSERT_EQ(form.pageCount, 4);
    AfterEachCard([&](int) {
        if (printer()->Title() == QLatin1String("Kinemo_P002"))
            printer()->SetOutputFileName(QStringLiteral("/proc/no-such-folder/job.pdf"));
    });
    form.ButtonPrint->click();
    EXPECT_EQ(boxes.Answered().size(), 1) << boxes.Answered().join(" | ").toStdString();
    EXPECT_EQ(jobs, QStringList{"Kinemo_P001"});
    EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #2: 1 of 4 Pages printed."));
}

// CANCEL clicked with the mouse while a print run reads its frames ahead. PREVIEW then comes up under the
// pointer with its hint; once the pointer has left it, the run's result is what the status bar shows,
// and the redraw that the run's page change left waiting does not replace it.
TEST_F(PrintingOnDisplay, ACancelledRunsResultStaysWhenThePointerMovesOn)
{
    TRealBoxAnswerer boxes;
    SetUpBusinessCards(40); // stacked: sheet 1 shows frames from all over the book
    ASSERT_EQ(form.pageCount, 4);
    form.BMSpinEditCurrentPageView->SetValue(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == QLatin1String("Previewed Page #2."); }, 30000));

    // PREVIEW and CANCEL share their place: the pointer rests there, as after a click on PREVIEW.
    QTest::mouseMove(form.ButtonPreview);
    const QString previewHint = form.ButtonPreview->statusTip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == previewHint; }, 5000)) << Status().toStdString();
    int framesRead = 0;
    form.beforeReadingFrame = [&](int) {
        if (++framesRead == 3)
            QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    };
    QTest::mouseClick(form.ButtonPrint, Qt::LeftButton);
    EXPECT_TRUE(jobs.isEmpty());
    ASSERT_TRUE(form.ButtonPreview->isVisible());

    const QString result = QStringLiteral("Printing cancelled: 0 of 4 Pages printed.");
    QTest::mouseMove(form.GmPreview);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == result; }, 5000)) << Status().toStdString();
    // The page view's redraw has had its turn.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form.TimerDrawCurrent->Enabled() && !form.SheetBusy(); }, 30000));
    EXPECT_EQ(Status(), result);
    EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();
}

// A frame far past the movie's only keyframe takes long to reach on a slow or busy machine: the run waits
// for it while decoding goes on, saying so, rather than stopping as if the movie were damaged; CANCEL ends
// the wait.
TEST_F(PrintingOnDisplay, AFrameSlowToReachIsWaitedForUnlessCancelled)
{
    TRealBoxAnswerer boxes;
    SetUpBusinessCards(10, true, SharedTestMovie("mp4", 400, "320x240", 1000));
    form.BMSpinEditEndFrame->SetValue(399);
    const struct
    {
        const char* name;
        bool cancel;
        QStringList jobs;
        QString status;
    } cases[] = {{"waited for", false, {"Kinemo_P001"}, "Finished Printing 1 Pages."},
                 {"cancelled", true, {}, "Printing cancelled: 0 of 1 Pages printed."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jobs.clear();
        // A frame the player has not decoded yet, from the keyframe on.
        form.BMSpinEditStartFrame->SetValue(c.cancel ? 200 : 300);
        form.RecalcPrintInfo();
        ASSERT_EQ(form.pageCount, 1);
        // The first steps of decoding take a second each: the first card's frame comes after some 9 to 13 s.
        auto slowSteps = std::make_shared<std::atomic<int>>(13);
        kinemo::media::TMovieSource::SetDecodeStepHook([slowSteps] {
            if (--*slowSteps >= 0)
                QThread::msleep(1000);
        });
        bool waitShown = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (waitShown || !Status().startsWith("Reading frame "))
                return;
            waitShown = true;
            if (c.cancel) {
                *slowSteps = 0;
                QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
            }
        });
        watch.start();
        form.ButtonPrint->click();
        watch.stop();
        kinemo::media::TMovieSource::SetDecodeStepHook({});
        EXPECT_TRUE(waitShown);
        EXPECT_TRUE(boxes.Answered().isEmpty()) << boxes.Answered().join(" | ").toStdString();
        EXPECT_EQ(jobs, c.jobs);
        EXPECT_EQ(Status(), c.status);
    }
    EXPECT_EQ(picturesPerJob, QList<int>{10});
}

} // namespace
