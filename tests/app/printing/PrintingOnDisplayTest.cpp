// Print flows in real windows on an X display: buttons take real clicks in the middle of a render, and
// every box that comes up is a real one that waits for its answer.

#include "tests/app/printing/PrintingFixture.h"
#include "tests/common/RealBoxes.h"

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

} // namespace
