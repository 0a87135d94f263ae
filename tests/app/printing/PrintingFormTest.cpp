/*
 * Exercises the card-printing form end to end. Each test sets up a business-card book through the
 * fixture and drives the form's controls, buttons or drawing callback. It then inspects the
 * objects left on the preview sheet, the status text, the recorded print jobs and the form's state
 * flags. Prompts are answered in order by a dialog script. Hooks such as AfterEachCard and the
 * message hook let a test act in the middle of a render or a print run.
 */
#include "platform/preview/GmMessages.h"
#include "tests/app/printing/PrintingFixture.h"
#include "tests/common/HermeticEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

namespace {

// gtest builds a fresh fixture for every test, so answers queued in one test's script never reach
// another test.
class Printing : public PrintingFixture
{
protected:
    // Whatever failure the script reports becomes a non-fatal gtest failure through ADD_FAILURE,
    // so the test still runs its remaining checks.
    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
};

// Draws one card straight through the label-drawing callback with crops on, and pins every object
// down to the unit: the picture, its border, the page number and eight crop ticks.
TEST_F(Printing, ExampleCardLandsOnThePreviewToTheUnit)
{
    SetUpBusinessCards();
    form.CheckBoxPrintCrops->SetChecked(true);
    form.cards = {VirtualCard{0, 3, -1}};
    form.firstLabelIndex = 0;
    form.labelsPerPage = 1;
    form.startFrame = 10;
    form.frameStep = {5, 2}; // frame 17
    form.GmPreview->Clear();
    // The label rectangle is 8900 wide and 5100 high, and the call is given the preview's canvas,
    // so everything it draws lands on the sheet inspected below.
    form.GmLabelPrinterDrawLabel(nullptr, 1, UnitsRect(1000, 1500, 9900, 6600), form.GmPreview->Canvas());

    EXPECT_EQ(Status(), QStringLiteral("Rendering label 1 of 1 (copy 1 / frame 17)."));
    EXPECT_EQ(form.lastDrawnPage, 1);
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    // The picture box is 6120 by 4590, a 4:3 box, inset 255 from the label's top and bottom edges
    // and 445 from its right edge.
    ExpectRect(*pictures[0], 3335, 1755, 9455, 6345);
    EXPECT_EQ(ReadFrameNumber(pictures[0]->PictureToPaint()), 17);

    const auto borders = ObjectsOf(Sheet(), TGmObjectKind::Rectangle);
    ASSERT_EQ(borders.size(), 1u);
    // The border has exactly the picture's rectangle and is drawn with a one-unit pen and a clear
    // brush, so it outlines the frame without covering it.
    ExpectRect(*borders[0], 3335, 1755, 9455, 6345);
    EXPECT_EQ(borders[0]->Pen.Width, 1);
    EXPECT_EQ(borders[0]->Brush.Style, TGmBrushStyle::Clear);

    const auto texts = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // Card slot 3 is numbered 4: the number is the slot plus one, as the frame-card-zero test
    // below also shows.
    EXPECT_EQ(texts[0]->Text, QStringLiteral("4"));
    EXPECT_NEAR(texts[0]->X1(gmUnits), 1260, 1e-6);
    EXPECT_NEAR(texts[0]->Y1(gmUnits), 4050, 1e-6);
    EXPECT_EQ(texts[0]->Angle, 0);
    EXPECT_EQ(form.FontDialogPageNumbers->Font()->Size(), 8);
    EXPECT_NEAR(texts[0]->Font.Size, 8, 0.3); // whole pixels at 96 dpi
    EXPECT_EQ(texts[0]->Font.Color, QColor(Qt::black));

    const auto ticks = ObjectsOf(Sheet(), TGmObjectKind::Line);
    ASSERT_EQ(ticks.size(), 8u);
    // Each horizontal tick is one thirtieth of the label's width: 8900 / 30 = 296.67 units, which
    // the last check below measures directly.
    const double a = 8900.0 / 30;
    // Rows 0 to 3 are horizontal ticks running inward from each corner. Rows 4 to 7 are vertical
    // ticks, each 340 units long (1500 to 1840, 6600 to 6260). Every corner thus gets one tick
    // along each edge.
    const double expected[8][4] = {{1000, 1500, 1000 + a, 1500}, {1000, 6600, 1000 + a, 6600},
                                   {9900, 1500, 9900 - a, 1500}, {9900, 6600, 9900 - a, 6600},
                                   {1000, 1500, 1000, 1840},     {9900, 1500, 9900, 1840},
                                   {1000, 6600, 1000, 6260},     {9900, 6600, 9900, 6260}};
    for (int i = 0; i < 8; ++i) {
        // The eight checks share one loop, so the trace tags any failure with its tick index.
        SCOPED_TRACE(i);
        ExpectRect(*ticks[size_t(i)], expected[i][0], expected[i][1], expected[i][2], expected[i][3]);
        EXPECT_EQ(ticks[size_t(i)]->Pen.Style, TGmPenStyle::Dash);
        EXPECT_EQ(ticks[size_t(i)]->Pen.Color, QColor(128, 128, 128));
    }
    // a is 296.666..., and the 0.005 tolerance accepts the rounded value 296.67.
    EXPECT_NEAR(ticks[0]->X2(gmUnits) - ticks[0]->X1(gmUnits), 296.67, 0.005);
}

// Turns a card for binding and checks both its mirrored geometry and that the picture itself is
// rotated by half a turn.
TEST_F(Printing, CardOnTheBindingSideIsDrawnTurned)
{
    SetUpBusinessCards();
    form.CheckBoxFlipForBinding->SetChecked(true);
    form.CheckBoxPrintPageNumbers->SetChecked(false);
    form.cards = {VirtualCard{0, 3, -1}};
    form.firstLabelIndex = 0;
    form.labelsPerPage = 1;
    form.startFrame = 0;
    form.frameStep = {1, 1};
    // A page 100 mm wide: the card's middle (54.5 mm) lies right of its middle.
    form.templateInfo->SetPageSize(gmMillimeters, {100, 297});
    form.GmPreview->Clear();
    form.GmLabelPrinterDrawLabel(nullptr, 1, UnitsRect(1000, 1500, 9900, 6600), form.GmPreview->Canvas());

    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    // The picture box is mirrored across the label: 1000 + (9900 - 9455) = 1445 and 9900 - (3335 -
    // 1000) = 7565, while its vertical span is unchanged.
    ExpectRect(*pictures[0], 1445, 1755, 7565, 6345);
    // Only flipping the image both ways gives frame 3 back, so the painted picture is the frame
    // turned by 180 degrees.
    EXPECT_NE(ReadFrameNumber(pictures[0]->PictureToPaint()), 3);
    EXPECT_EQ(ReadFrameNumber(pictures[0]->PictureToPaint().mirrored(true, true)), 3);
    // The movie view's own picture is turned back.
    EXPECT_EQ(ReadFrameNumber(form.ImageEnViewMovie->IEBitmap()->Image()), 3);

    const auto texts = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->X1(gmUnits), 9280, 1e-6);
    // The number moves to the far side of the card and is drawn at 180 degrees, upside down along
    // with the card.
    EXPECT_EQ(texts[0]->Angle, 180);
    // Numbers still appear without "Print Page Numbers", small and in the tooltip colour.
    EXPECT_EQ(form.FontDialogPageNumbers->Font()->Size(), 6);
    EXPECT_NEAR(texts[0]->Font.Size, 6, 0.3);
    EXPECT_EQ(texts[0]->Font.Color, ColorToQColor(clInfoBk));
}

// Four combinations of cover page and frame slot. Slot 0 is numbered only when a cover page is
// printed, slot 1 is numbered 2 either way, and a picture is drawn in every case.
TEST_F(Printing, FrameCardZeroIsNumberedOnlyBehindACover)
{
    SetUpBusinessCards();
    const struct
    {
        bool cover;
        int frameSlot;
        QStringList numbers;
    } cases[] = {{false, 0, {}}, {true, 0, {"1"}}, {false, 1, {"2"}}, {true, 1, {"2"}}};
    // The same form serves every case, so the cards, label index and labels per page are set
    // afresh and the preview is cleared before each draw.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cover " << c.cover << ", frame card " << c.frameSlot);
        form.CheckBoxPrintCoverPage->SetChecked(c.cover);
        form.cards = {VirtualCard{0, c.frameSlot, -1}};
        form.firstLabelIndex = 0;
        form.labelsPerPage = 1;
        form.GmPreview->Clear();
        form.GmLabelPrinterDrawLabel(nullptr, 1, UnitsRect(1000, 1500, 9900, 6600), form.GmPreview->Canvas());
        QStringList numbers;
        // Collects every text object in draw order, so an extra or missing number also fails the
        // comparison.
        for (const TGmDrawObject* text : ObjectsOf(Sheet(), TGmObjectKind::Text))
            numbers << text->Text;
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(ObjectsOf(Sheet(), TGmObjectKind::Picture).size(), 1u);
    }
}

// 35 cards over 4 pages of 10 leave 5 cards on the last page, and the other positions must stay
// empty.
TEST_F(Printing, SheetShowsTheRightFramesFreePositionsStayEmpty)
{
    SetUpBusinessCards(35, false);
    // A border width of 0 must draw no rectangles, as checked below.
    form.BMSpinEditBorder->SetValue(0);
    ASSERT_EQ(form.pageCount, 4);
    // The checks follow the click at once, so the render of page 4 must finish within the click.
    form.currentPage = 4;
    form.ButtonPreview->click();
    EXPECT_EQ(Status(), QStringLiteral("Finished rendering page #4."));
    EXPECT_EQ(form.lastDrawnPage, 4);
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 5u);
    // Cards 31..35 of 35 spread over frames 0..99.
    const int expected[] = {87, 90, 93, 96, 99};
    // The expected frames step by 3 and end at 99, the last frame of the range.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFrameNumber(pictures[size_t(i)]->PictureToPaint()), expected[i]) << i;
    EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Rectangle).empty()); // "Image Border:" 0
    const auto numbers = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(numbers.size(), 5u);
    // The first number is the card's own number in the book, 31, not its place on the sheet.
    EXPECT_EQ(numbers[0]->Text, QStringLiteral("31"));
}

// A spin edit keeps a value that is not a number as given; the whole numbers taken from it are 0.
TEST_F(Printing, NotANumberInTheSpinEditsCountsAsZero)
{
    SetUpBusinessCards(35, false);
    form.ApplyCardStockToTemplate();
    ASSERT_EQ(form.templateInfo->CountH, 2);
    // Each NaN written into a spin edit must read back as 0 wherever the form takes a whole number
    // from it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    form.BMSpinEditStartFrame->SetValue(nan);
    EXPECT_EQ(form.startFrame, 0);
    form.BMSpinEditBorder->SetValue(nan);
    form.BMSpinEditCurrentPageView->SetValue(nan);
    // Page 0 is brought up to the first page, as ShowPage does for -2 further down.
    EXPECT_EQ(form.currentPage, 1);
    // No cards across: nothing is drawn, the reason is given, and the count of 0 is not stored.
    form.BMSpinEditCountH->SetValue(nan);
    // With zero columns the render returns false and fills renderError, and the template keeps its
    // last good count of 2.
    EXPECT_FALSE(form.RenderCurrentPage());
    EXPECT_FALSE(form.renderError.isEmpty());
    EXPECT_EQ(form.templateInfo->CountH, 2);
    // With two columns restored, the same NaN start frame and border must render normally: from
    // frame 0 and with no border.
    form.BMSpinEditCountH->SetValue(2);

    ASSERT_TRUE(form.RenderCurrentPage());
    EXPECT_EQ(form.startFrame, 0);
    EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Rectangle).empty()); // no border
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(ReadFrameNumber(pictures[0]->PictureToPaint()), 0);
}

// n counts the cards drawn so far: cancelling at n == 3 leaves exactly three pictures.
TEST_F(Printing, CancelDuringARenderLeavesTheRestOfTheSheetUndrawn)
{
    SetUpBusinessCards();
    bool busyWhileDrawing = false;
    AfterEachCard([&](int n) {
        // While drawing, CANCEL replaces PREVIEW and both PRINT and the page control are disabled.
        // The flag keeps the reading from the last callback.
        busyWhileDrawing = form.ButtonCancel->isVisible() && !form.ButtonPreview->isVisible() &&
                           !form.ButtonPrint->isEnabled() && !form.PageControl->isEnabled();
        if (n == 2)
            form.PrintItem->trigger(); // the menu stays enabled, but no print runs inside a render
        if (n == 3)
            form.ButtonCancel->click();
    });
    form.ButtonPreview->click();
    EXPECT_TRUE(busyWhileDrawing);
    // An empty job list shows that the PRINT menu trigger during the render started no run.
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(ObjectsOf(Sheet(), TGmObjectKind::Picture).size(), 3u);
    EXPECT_EQ(Status(), QStringLiteral("Rendering of page #1 cancelled."));
    EXPECT_FALSE(form.ButtonCancel->isVisible());
    EXPECT_TRUE(form.ButtonPreview->isVisible());
    EXPECT_TRUE(form.ButtonPrint->isEnabled());
    // After the cancel both flags are cleared and the buttons are back in their idle layout.
    EXPECT_FALSE(form.cancelRequested);
    EXPECT_FALSE(form.renderingPage);
}

// 60 cards make 6 sheets, and limiting the print to pages 3 to 5 must give exactly three jobs of
// ten pictures each.
TEST_F(Printing, PrintRunPrintsOneJobPerSheetOfTheRange)
{
    SetUpBusinessCards(60);
    form.acCheckGroupBoxLimitPrint->SetChecked(true);
    form.BMSpinEditStartPrintPage->SetValue(3);
    form.BMSpinEditEndPrintPage->SetValue(5);
    // RecalcPrintInfo brings firstPrintPage and lastPrintPage up to date with the new range before
    // the click.
    form.RecalcPrintInfo();
    ASSERT_EQ(form.firstPrintPage, 3);
    ASSERT_EQ(form.lastPrintPage, 5);
    form.ButtonPrint->click();
    // Each job title carries its page number, zero-padded to three digits.
    EXPECT_EQ(jobs, (QStringList{"Kinemo_P003", "Kinemo_P004", "Kinemo_P005"}));
    EXPECT_EQ(picturesPerJob, (QList<int>{10, 10, 10}));
    EXPECT_EQ(Status(), QStringLiteral("Finished Printing 3 Pages."));
    EXPECT_FALSE(form.printing);
    // After the run, the page view shows the last page printed.
    EXPECT_EQ(form.BMSpinEditCurrentPageView->Value(), 5);
    // The fixture's output file must hold content once the run is over.
    EXPECT_TRUE(QFileInfo(output).size() > 0);
}

// The run's result must stay on the status bar through 400 ms of timer ticks, and the redraw timer
// must end disabled.
TEST_F(Printing, FinishedTextOutlastsTheRedrawTimer)
{
    SetUpBusinessCards(60);
    form.acCheckGroupBoxLimitPrint->SetChecked(true);
    form.BMSpinEditStartPrintPage->SetValue(2);
    form.BMSpinEditEndPrintPage->SetValue(3);
    form.RecalcPrintInfo();
    form.ButtonPrint->click();
    ASSERT_EQ(Status(), QStringLiteral("Finished Printing 2 Pages."));
    QTest::qWait(400); // several ticks of the redraw timer
    EXPECT_EQ(Status(), QStringLiteral("Finished Printing 2 Pages."));
    EXPECT_FALSE(form.TimerDrawCurrent->Enabled());
}

// The fixture's helper hands each command button to the callback while the timer's render runs.
// Each button is clicked together with the PRINT menu, and none of them may start a print or
// disturb the render.
TEST_F(Printing, CommandsClickedDuringTheTimersRenderWaitForIt)
{
    SetUpBusinessCards();
    ASSERT_TRUE(ClickCommandsDuringTheTimersRender([&](QAbstractButton* button) {
        button->click();
        form.PrintItem->trigger();
    }));
    EXPECT_TRUE(jobs.isEmpty());
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 10u);
    // The sheet must hold cards 10 to 19, each showing its own frame, so the clicks neither cut
    // the render short nor mixed in other cards.
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(ReadFrameNumber(pictures[i]->PictureToPaint()),
                  CardFrameNumber(0, form.cards[10 + i].frameSlot, form.frameStep))
            << i;
    // No test-page text appears and testPageMode stays off, so the test-page button did not take
    // effect either.
    for (const TGmDrawObject* text : ObjectsOf(Sheet(), TGmObjectKind::Text))
        EXPECT_NE(text->Text, QStringLiteral("TEST, NO IMAGE"));
    EXPECT_FALSE(form.testPageMode);
}

// 40 cards give 4 sheets. The printer's output is made unwritable while the second job is drawing,
// and the run must stop with a single report.
TEST_F(Printing, APrinterThatFailsStopsTheRunWithOneReport)
{
    SetUpBusinessCards(40);
    ASSERT_EQ(form.pageCount, 4);
    QStringList reports;
    // The hook captures reports by reference, so it is restored right after the click, while that
    // local still exists.
    const TGmMessageHook previous =
        SetGmMessageHook([&](const QString&, const QString& text) { reports << text; });
    // The queue goes away after the first sheet.
    AfterEachCard([&](int) {
        if (printer()->Title() == QLatin1String("Kinemo_P002"))
            printer()->SetOutputFileName(QStringLiteral("/proc/no-such-folder/job.pdf"));
    });
    form.ButtonPrint->click();
    SetGmMessageHook(previous);
    EXPECT_EQ(jobs, QStringList{"Kinemo_P001"});
    EXPECT_EQ(reports.size(), 1) << reports.join(" | ").toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #2: 1 of 4 Pages printed."));
    // Waiting past several timer ticks shows that the stopped message is not overwritten later.
    QTest::qWait(250);
    EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #2: 1 of 4 Pages printed."));
    EXPECT_FALSE(form.printing);
    EXPECT_TRUE(form.ButtonPreview->isVisible());
}

TEST_F(Printing, AMovieFrameThatCannotBeReadStopsTheRunAndIsNeverReplaced)
{
    // A copy of the movie that loses its second half once it is open. (Frames are read ahead of the
    // sheets from the start of a run, so a movie cut during the run may have given all its frames.)
    const QString movie =
        QDir(QString::fromStdString(kinemo::test::MakeTempFolder("movie"))).filePath("cut.avi");
    // The movie is copied first, so cutting the file leaves the shared test movie untouched.
    ASSERT_TRUE(QFile::copy(SharedTestMovie("avi", 120), movie));
    SetUpBusinessCards(40, false, movie);
    ASSERT_EQ(form.pageCount, 4);
    {
        QFile file(movie);
        // Halving the file after setup leaves the form open on a movie whose later frames can no
        // longer be read.
        ASSERT_TRUE(file.resize(file.size() / 2));
    }

    // The one expected report about the missing frame is answered with OK.
    script.AnswerMessage(mrOk);
    form.ButtonPrint->click();
    ASSERT_EQ(script.Prompts().size(), 1u);
    const QString report = script.Prompts().front().text;
    EXPECT_TRUE(report.startsWith("Frame ")) << report.toStdString();
    // Frames read before the cut may still be printed; the run stops at the first sheet that needs
    // one read after it, and only the sheets before that one are printed.
    ASSERT_GE(jobs.size(), 1);
    ASSERT_LT(jobs.size(), 4);
    // stoppedAt is the page the run stopped on. For example, with two jobs printed it is page 3,
    // the last job is Kinemo_P002, and the status reads "Page #3: 2 of 4".
    const int stoppedAt = int(jobs.size()) + 1;
    EXPECT_EQ(jobs.back(), QStringLiteral("Kinemo_P%1").arg(stoppedAt - 1, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(Status(), QStringLiteral("Printing stopped at Page #%1: %2 of 4 Pages printed.")
                            .arg(stoppedAt)
                            .arg(stoppedAt - 1));
    // The sheet on show stops before the card whose frame is missing: every picture is its own frame.
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    EXPECT_LT(pictures.size(), 10u);
    // There are ten cards per sheet, so a run stopped at page 3 shows a sheet that starts at card
    // 20.
    const size_t firstCard = size_t(stoppedAt - 1) * 10;
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(ReadFrameNumber(pictures[i]->PictureToPaint()),
                  CardFrameNumber(0, form.cards[firstCard + i].frameSlot, form.frameStep))
            << i;

    // "Current Page" does not print the incomplete sheet either.
    const QStringList printed = jobs;
    // The same report is expected once more and answered with OK. A pending count of 0 afterwards
    // shows it was raised and consumed.
    script.AnswerMessage(mrOk, report);
    form.ButtonPrintCurrent->click();
    EXPECT_EQ(jobs, printed);
    EXPECT_EQ(script.Pending(), 0u);
}

// Each case breaks one part of the card stock, then checks that PREVIEW and all three print
// buttons refuse with a reason that names it.
TEST_F(Printing, CardStockWithoutPositionsOrPaperPrintsNothingAndSaysWhy)
{
    SetUpBusinessCards(40);
    const struct
    {
        const char* name;
        std::function<void()> spoil;
        const char* says;
    } cases[] = {
        {"no columns", [&] { form.BMSpinEditCountH->SetValue(0); }, "no card positions"},
        {"no rows", [&] { form.BMSpinEditCountV->SetValue(0); }, "no card positions"},
        {"no paper", [&] { form.ComboBoxPageSize->SetItemIndex(-1); }, "no paper size"},
        {"custom paper without size",
         [&] {
             // Item 8 is the custom paper size, as in the card-stock test at the end, and a width
             // of 0 leaves it without a size.
             form.ComboBoxPageSize->SetItemIndex(8);
             form.BMSpinEditPaperWidth->SetValue(0);
         },
         "custom paper has no size"},
        {"no orientation", [&] { form.ComboBoxPageOrientation->SetItemIndex(-1); }, "no page orientation"},
        {"no shape", [&] { form.ComboBoxLabelShape->SetItemIndex(-1); }, "no card shape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh 40-card setup with shape 0 and first proves that a preview
        // draws pictures, so the empty sheet afterwards comes from the spoiled setting alone.
        SetUpBusinessCards(40);
        form.ComboBoxLabelShape->SetItemIndex(0);
        form.ButtonPreview->click();
        ASSERT_FALSE(ObjectsOf(Sheet(), TGmObjectKind::Picture).empty());
        c.spoil();
        // RecalcPrintInfo lets the form take in the spoiled setting before the next click.
        form.RecalcPrintInfo();

        form.ButtonPreview->click();
        EXPECT_TRUE(Status().contains(c.says)) << Status().toStdString();
        EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Picture).empty());

        for (QAbstractButton* button : {static_cast<QAbstractButton*>(form.ButtonPrint),
                                        static_cast<QAbstractButton*>(form.ButtonPrintTestPage2),
                                        static_cast<QAbstractButton*>(form.ButtonPrintCurrent)}) {
            // An OK answer is queued for each button, and each click must raise exactly one prompt
            // that contains the reason.
            const size_t before = script.Prompts().size();
            script.AnswerMessage(mrOk);
            button->click();
            ASSERT_EQ(script.Prompts().size(), before + 1) << button->text().toStdString();
            EXPECT_TRUE(script.Prompts().back().text.contains(c.says)) << button->text().toStdString();
        }
        // None of the three buttons may record a job or leave a "Finished" status.
        EXPECT_TRUE(jobs.isEmpty());
        EXPECT_FALSE(Status().startsWith("Finished")) << Status().toStdString();
    }
}

// Sheet 3's job is painted, not yet sent, when CANCEL comes during sheet 4: neither reaches the printer.
TEST_F(Printing, CancelDuringAPrintSendsNoSheetAfterIt)
{
    // The print covers sheets 3 to 5, and the cancel comes at the second card of sheet 4.
    SetUpBusinessCards(60);
    form.acCheckGroupBoxLimitPrint->SetChecked(true);
    form.BMSpinEditStartPrintPage->SetValue(3);
    form.BMSpinEditEndPrintPage->SetValue(5);
    form.RecalcPrintInfo();
    AfterEachCard([&](int n) {
        if (n == 2 && printer()->Title() == QLatin1String("Kinemo_P004"))
            form.ButtonCancel->click();
    });
    form.ButtonPrint->click();
    // P003 was painted and recorded, yet the status counts 0 printed and no output file exists, so
    // the painted sheet went with the cancel.
    EXPECT_EQ(jobs, QStringList{"Kinemo_P003"});
    EXPECT_EQ(Status(), QStringLiteral("Printing cancelled: 0 of 3 Pages printed."));
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(form.ButtonPreview->isVisible());
}

TEST_F(Printing, TestPageOutlinesEveryPositionWithoutTouchingTheMovie)
{
    SetUpBusinessCards(35, false);
    form.CheckBoxPrintCrops->SetChecked(true);
    // Seeking to frame 7 first lets the final check show that the test page left the player's
    // frame alone.
    form.SeekToFrameAndWait(7);
    ASSERT_EQ(form.CurrentFrame(), 7);
    form.currentPage = 4; // five cards, five free positions
    // needsRedraw is cleared here, so its true value at the end comes from the test page itself.
    form.needsRedraw = false;
    form.ButtonPrintTestPage2->click();

    EXPECT_EQ(jobs, QStringList{"Kinemo"});
    EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Picture).empty());
    const auto outlines = ObjectsOf(Sheet(), TGmObjectKind::Rectangle);
    // All ten positions are outlined, the five free ones included, each with a one-unit rectangle
    // at the label's bounds and one test text.
    ASSERT_EQ(outlines.size(), 10u);
    for (const TGmDrawObject* o : outlines)
        EXPECT_EQ(o->Pen.Width, 1);
    ExpectRect(*outlines[0], 1000, 1500, 9900, 6600);
    const auto texts = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0]->Text, QStringLiteral("TEST, NO IMAGE"));
    // The test text sits 3 mm into the picture box, which is fitted like a cover's.
    EXPECT_NEAR(texts[0]->X1(gmUnits), 3335 + 300, 1e-6);
    // 80 lines are the eight crop ticks at each of the ten positions.
    EXPECT_EQ(ObjectsOf(Sheet(), TGmObjectKind::Line).size(), 80u);
    EXPECT_EQ(form.CurrentFrame(), 7);
    EXPECT_EQ(Status(), QStringLiteral("Finished rendering of Test Page."));
    EXPECT_FALSE(form.testPageMode);
    EXPECT_TRUE(form.needsRedraw);
}

// After page 2 is rendered, a change to the indent and quality must not redraw it: CURRENT PAGE
// prints the sheet as it stands.
TEST_F(Printing, CurrentPagePrintsThePreviewAsShown)
{
    SetUpBusinessCards();
    form.currentPage = 2;
    ASSERT_TRUE(form.RenderCurrentPage());
    const size_t objects = Sheet().Objects.size();
    form.BMSpinEditOverallIndent->SetValue(30); // the preview is now out of date
    form.ComboBoxPrintQuality->SetItemIndex(0);
    form.ButtonPrintCurrent->click();
    EXPECT_EQ(jobs, QStringList{"Kinemo"});
    EXPECT_EQ(picturesPerJob, QList<int>{10});
    // The sheet's object count is unchanged, so nothing was re-rendered before printing.
    EXPECT_EQ(Sheet().Objects.size(), objects);
    EXPECT_EQ(Status(), QStringLiteral("Finished rendering page #2."));
    // Quality index 0 maps to draft, and the printer was switched to draft's resolution.
    EXPECT_EQ(printer()->PrintQuality(), gmDraft);
    EXPECT_EQ(printer()->LastResolution(), TGmPrinter::ResolutionFor(gmDraft));
}

// With no command line and no movie, PREVIEW opens the wizard once and leaves the sheet and status
// untouched, and RenderCurrentPage refuses.
TEST_F(Printing, PreviewWithoutMovieOrArgumentsOffersTheWizard)
{
    form.commandLine.clear();
    ASSERT_EQ(form.frameCount, 0);
    const size_t objects = Sheet().Objects.size();
    const QString status = Status();
    form.ButtonPreview->click();
    EXPECT_EQ(form.wizardShown, 1);
    EXPECT_EQ(Sheet().Objects.size(), objects);
    EXPECT_EQ(Status(), status);
    EXPECT_FALSE(form.RenderCurrentPage());
}

// ShowPage clamps to the range 1 to pageCount and starts the redraw timer, which renders the page
// later.
TEST_F(Printing, PageViewIsClampedAndRedrawnByTheTimer)
{
    SetUpBusinessCards();
    ASSERT_EQ(form.pageCount, 4);
    form.ShowPage(99);
    EXPECT_EQ(form.currentPage, 4);
    form.ShowPage(-2);
    EXPECT_EQ(form.currentPage, 1);
    EXPECT_TRUE(form.TimerDrawCurrent->Enabled());

    form.BMSpinEditCurrentPageView->SetValue(3);
    EXPECT_EQ(form.currentPage, 3);
    // Waits up to 20 s for the timer's render of page 3. Afterwards the timer is off and nothing
    // is left to redraw.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == QLatin1String("Previewed Page #3."); }, 20000));
    EXPECT_FALSE(form.TimerDrawCurrent->Enabled());
    EXPECT_EQ(form.lastDrawnPage, 3);
    EXPECT_FALSE(form.needsRedraw);

    // Nothing changed: the tick draws nothing and leaves the status alone.
    form.SetStatusText(QStringLiteral("Something else."));
    // Showing the page already drawn lets the timer tick once and stop without touching the
    // status.
    form.ShowPage(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.TimerDrawCurrent->Enabled(); }, 5000));
    EXPECT_EQ(Status(), QStringLiteral("Something else."));

    // A tick during a render waits for the next one.
    form.renderingPage = true;
    // While renderingPage and then loadingProject are set, the timer keeps waiting, and it draws
    // page 2 only after both are cleared.
    form.ShowPage(2);
    QTest::qWait(250);
    EXPECT_TRUE(form.TimerDrawCurrent->Enabled());
    form.renderingPage = false;
    form.loadingProject = true;
    QTest::qWait(250);
    EXPECT_TRUE(form.TimerDrawCurrent->Enabled());
    form.loadingProject = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == QLatin1String("Previewed Page #2."); }, 20000));
}

TEST_F(Printing, PrinterChoiceQualityCopiesAndCollationReachThePrinter)
{
    const QStringList system = GmAskPrinters().Names;
    form.FillPrinterList();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.ComboBoxPrinterList->Items()->Count() == system.size() + 1; }, 20000));
    QStringList expected = system;
    expected.prepend("DEFAULT PRINTER");
    EXPECT_EQ(form.ComboBoxPrinterList->Items()->ToStringList(), expected);
    // Index 0 is "DEFAULT PRINTER". It is selected at first and maps to an empty printer name
    // below.
    EXPECT_EQ(form.ComboBoxPrinterList->ItemIndex(), 0);

    form.ComboBoxPrintQuality->SetItemIndex(1);
    form.PrintDialog->SetCopies(2);
    form.PrintDialog->SetCollate(true);
    form.ApplyPrinterSettings();
    EXPECT_EQ(printer()->PrinterName(), QString()); // the user's default
    EXPECT_EQ(printer()->Title(), QStringLiteral("Kinemo"));
    // Quality index 1 maps to gmLow.
    EXPECT_EQ(printer()->PrintQuality(), gmLow);
    EXPECT_EQ(printer()->PrintCopies(), 2);
    EXPECT_TRUE(printer()->Collate());

    if (system.isEmpty())
        return; // no system printer to choose here
    form.ComboBoxPrinterList->SetItemIndex(1);
    form.ApplyPrinterSettings();
    EXPECT_EQ(printer()->PrinterName(), system.first());

    // "Setup Printers": the dialog starts on the chosen printer and its choice comes back.
    script.AnswerPrint(true, system.first(), 3, false);
    // The print dialog accepts with the first system printer and 3 copies, and its prompt text is
    // the printer it started on.
    form.ButtonPrintConfig->click();
    ASSERT_FALSE(script.Prompts().empty());
    EXPECT_EQ(script.Prompts().back().text, system.first());
    EXPECT_EQ(form.ComboBoxPrinterList->ItemIndex(), 1);
    EXPECT_EQ(form.PrintDialog->Copies(), 3);
    // A cancelled dialog must leave the chosen printer as it was.
    script.AnswerPrint(false);
    form.ButtonPrintConfig->click();
    EXPECT_EQ(form.ComboBoxPrinterList->ItemIndex(), 1);
}

TEST_F(Printing, HighQualityWarnsOnlyOnAUserChange)
{
    const QString warning =
        QStringLiteral("Important: Some printers seem to print out in black+white when in "
                       "High Quality Mode.  If you experience this, switch to Medium "
                       "Quality Mode.");
    // The script expects this exact warning once, for the user's change to High quality (index 3).
    script.AnswerMessage(mrOk, warning);
    form.ComboBoxPrintQuality->SetItemIndex(3);
    form.ComboBoxPrintQualityChange(form.ComboBoxPrintQuality);
    EXPECT_EQ(script.Pending(), 0u);
    // The user's change also marks the project dirty.
    EXPECT_TRUE(form.projectDirty);

    // While settings load, the same handler must raise no warning.
    form.loadingSettings = true;
    form.ComboBoxPrintQualityChange(form.ComboBoxPrintQuality); // no prompt, or the script fails
    form.loadingSettings = false;
    // Medium quality (index 2) raises no warning. Any prompt here would fail through the script.
    form.ComboBoxPrintQuality->SetItemIndex(2);
    form.ComboBoxPrintQualityChange(form.ComboBoxPrintQuality);
}

TEST_F(Printing, CardStockReachesTheTemplateCustomPaperAndBack)
{
    // Index 3 is centimetres, so every length below is in cm.
    form.ComboBoxUnits->SetItemIndex(3); // cm
    form.ComboBoxPageSize->SetItemIndex(8);
    form.BMSpinEditPaperWidth->SetValue(20);
    form.BMSpinEditPaperHeight->SetValue(30);
    form.BMSpinEditLabelWidth->SetValue(8.9);
    // 2.7 columns is stored as 2.
    form.BMSpinEditCountH->SetValue(2.7);
    form.BMSpinEditCountV->SetValue(3);
    form.ApplyCardStockToTemplate();
    // A row count of 0 is set after a valid apply and then applied again.
    form.BMSpinEditCountV->SetValue(0);
    form.UpdatePaperSizeControls();
    // Custom paper keeps the paper width editable.
    EXPECT_TRUE(form.BMSpinEditPaperWidth->isEnabled());
    form.ApplyCardStockToTemplate();
    // t refers to the form's template itself, so the checks after the later apply see its new
    // values.
    const TGmLabelTemplateInfo& t = *form.templateInfo;
    EXPECT_EQ(form.GmLabelPrinter->TemplateInfo(), &t);
    EXPECT_EQ(t.Name, QStringLiteral("MyCustom"));
    EXPECT_EQ(t.PaperSize, TGmPaperSize::Custom);
    // The template holds inches: 20 cm / 2.54 = 7.874 in.
    EXPECT_NEAR(double(t.PageWidth), 20 / 2.54, 1e-9);
    EXPECT_NEAR(double(t.PageHeight), 30 / 2.54, 1e-9);
    EXPECT_NEAR(double(t.LabelWidth), 8.9 / 2.54, 1e-9);
    EXPECT_EQ(t.CountH, 2);
    EXPECT_EQ(t.CountV, 3); // a count of 0 is not stored
    // customPaperWidth keeps the width in the user's unit, 20 cm.
    EXPECT_EQ(form.customPaperWidth, 20);

    // Index 1 is A4: the paper width control is disabled, and the template switches to A4, 210 mm
    // / 25.4 = about 8.268 in.
    form.ComboBoxPageSize->SetItemIndex(1);
    form.UpdatePaperSizeControls();
    EXPECT_FALSE(form.BMSpinEditPaperWidth->isEnabled());
    form.ApplyCardStockToTemplate();
    EXPECT_EQ(t.PaperSize, TGmPaperSize::A4);
    EXPECT_NEAR(double(t.PageWidth), 210 / 25.4, 1e-3);
}

} // namespace
