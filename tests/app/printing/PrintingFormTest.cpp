#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "platform/vcl/Graphics.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

namespace {

class PrintingForm : public TKNE_MainForm
{
public:
    int wizardShown = 0;
    void ShowWizard() override { ++wizardShown; }
};

std::vector<const TGmDrawObject*> ObjectsOf(const TGmPage& page, TGmObjectKind kind, bool printable = true)
{
    std::vector<const TGmDrawObject*> found;
    for (const TGmDrawObject& object : page.Objects)
        if (object.Kind == kind && (!printable || !object.PreviewOnly))
            found.push_back(&object);
    return found;
}

void ExpectRect(const TGmDrawObject& o, double l, double t, double r, double b)
{
    EXPECT_NEAR(o.X1(gmUnits), l, 1e-6);
    EXPECT_NEAR(o.Y1(gmUnits), t, 1e-6);
    EXPECT_NEAR(o.X2(gmUnits), r, 1e-6);
    EXPECT_NEAR(o.Y2(gmUnits), b, 1e-6);
}

TGmValueRect UnitsRect(double l, double t, double r, double b)
{
    TGmValueRect rect;
    rect.Left = TGmValue(l, gmUnits);
    rect.Top = TGmValue(t, gmUnits);
    rect.Right = TGmValue(r, gmUnits);
    rect.Bottom = TGmValue(b, gmUnits);
    return rect;
}

class Printing : public testing::Test
{
protected:
    void SetUp() override
    {
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
        output = QDir(QString::fromStdString(kinemo::test::MakeTempFolder("jobs"))).filePath("job.pdf");
        printer()->SetOutputFileName(output);
        QObject::connect(printer(), &TGmPrinter::PagePrinted, [this](int, int) {
            jobs << printer()->Title();
            picturesPerJob << int(ObjectsOf(form.GmPreview->GetCurrentPage(), TGmObjectKind::Picture).size());
        });
    }

    TGmPrinter* printer() { return form.GmPreview->GmPrinter(); }
    QString Status() const { return form.StatusBar->SimpleText(); }
    const TGmPage& Sheet() const { return form.GmPreview->Pages().front(); }

    // 89 x 51 mm cards, 2 across and 5 down, from 10 mm left and 15 mm top of an A4 sheet;
    // `frames` cards of the 120-frame test movie, one copy.
    void SetUpBusinessCards(int frames = 40, bool stacked = true)
    {
        const QString movie = SharedTestMovie("avi", 120);
        ASSERT_FALSE(movie.isEmpty());
        form.LoadMovie(movie, true);
        form.ComboBoxUnits->SetItemIndex(2);
        form.ComboBoxPageSize->SetItemIndex(1);
        form.ComboBoxPageOrientation->SetItemIndex(0);
        const struct
        {
            TBMSpinEdit* spin;
            double value;
        } values[] = {{form.BMSpinEditLabelWidth, 89},
                      {form.BMSpinEditLabelHeight, 51},
                      {form.BMSpinEditSpaceH, 95},
                      {form.BMSpinEditSpaceV, 51},
                      {form.BMSpinEditCountH, 2},
                      {form.BMSpinEditCountV, 5},
                      {form.BMSpinEditOffsetX, 10},
                      {form.BMSpinEditOffsetY, 15},
                      {form.BMSpinEditCopies, 1},
                      {form.BMSpinEditEndFrame, 99},
                      {form.BMSpinEditPrintFrames, double(frames)}};
        for (const auto& v : values)
            v.spin->SetValue(v.value);
        form.RadioButtonPrintCustomFrameCount->SetChecked(true);
        form.CheckBoxStacked->SetChecked(stacked);
        form.RecalcPrintInfo();
        ASSERT_EQ(form.labelsPerPage, 10);
        ASSERT_EQ(form.frameWidth, 320);
    }

    // Runs `action` after every drawn card, around the form's own drawing.
    void AfterEachCard(std::function<void(int labelNum)> action)
    {
        auto draw = form.GmLabelPrinter->OnDrawLabel;
        form.GmLabelPrinter->OnDrawLabel = [draw, action](QObject* s, int n, const TGmValueRect& r,
                                                          TGmCanvas* c) {
            draw(s, n, r, c);
            action(n);
        };
    }

    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    PrintingForm form;
    QString output;
    QStringList jobs;
    QList<int> picturesPerJob;
};

TEST_F(Printing, ExampleCardLandsOnThePreviewToTheUnit)
{
    SetUpBusinessCards();
    form.CheckBoxPrintCrops->SetChecked(true);
    form.cards = {VirtualCard{0, 3, -1}};
    form.firstLabelIndex = 0;
    form.labelsPerPage = 1;
    form.startFrame = 10;
    form.frameStep = 2.5; // frame 17
    form.GmPreview->Clear();
    form.GmLabelPrinterDrawLabel(nullptr, 1, UnitsRect(1000, 1500, 9900, 6600), form.GmPreview->Canvas());

    EXPECT_EQ(Status(), QStringLiteral("Rendering label 1 of 1 (copy 1 / frame 17)."));
    EXPECT_EQ(form.lastDrawnPage, 1);
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    ExpectRect(*pictures[0], 3335, 1755, 9455, 6345);
    EXPECT_EQ(ReadFrameNumber(pictures[0]->Picture), 17);

    const auto borders = ObjectsOf(Sheet(), TGmObjectKind::Rectangle);
    ASSERT_EQ(borders.size(), 1u);
    ExpectRect(*borders[0], 3335, 1755, 9455, 6345);
    EXPECT_EQ(borders[0]->Pen.Width, 1);
    EXPECT_EQ(borders[0]->Brush.Style, TGmBrushStyle::Clear);

    const auto texts = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->Text, QStringLiteral("4"));
    EXPECT_NEAR(texts[0]->X1(gmUnits), 1260, 1e-6);
    EXPECT_NEAR(texts[0]->Y1(gmUnits), 4050, 1e-6);
    EXPECT_EQ(texts[0]->Angle, 0);
    EXPECT_EQ(form.FontDialogPageNumbers->Font()->Size(), 8);
    EXPECT_NEAR(texts[0]->Font.Size, 8, 0.3); // whole pixels at 96 dpi
    EXPECT_EQ(texts[0]->Font.Color, QColor(Qt::black));

    const auto ticks = ObjectsOf(Sheet(), TGmObjectKind::Line);
    ASSERT_EQ(ticks.size(), 8u);
    const double a = 8900.0 / 30;
    const double expected[8][4] = {{1000, 1500, 1000 + a, 1500}, {1000, 6600, 1000 + a, 6600},
                                   {9900, 1500, 9900 - a, 1500}, {9900, 6600, 9900 - a, 6600},
                                   {1000, 1500, 1000, 1840},     {9900, 1500, 9900, 1840},
                                   {1000, 6600, 1000, 6260},     {9900, 6600, 9900, 6260}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ExpectRect(*ticks[size_t(i)], expected[i][0], expected[i][1], expected[i][2], expected[i][3]);
        EXPECT_EQ(ticks[size_t(i)]->Pen.Style, TGmPenStyle::Dash);
        EXPECT_EQ(ticks[size_t(i)]->Pen.Color, QColor(128, 128, 128));
    }
    EXPECT_NEAR(ticks[0]->X2(gmUnits) - ticks[0]->X1(gmUnits), 296.67, 0.005);
}

TEST_F(Printing, CardOnTheBindingSideIsDrawnTurned)
{
    SetUpBusinessCards();
    form.CheckBoxFlipForBinding->SetChecked(true);
    form.CheckBoxPrintPageNumbers->SetChecked(false);
    form.cards = {VirtualCard{0, 3, -1}};
    form.firstLabelIndex = 0;
    form.labelsPerPage = 1;
    form.startFrame = 0;
    form.frameStep = 1;
    // A page 100 mm wide: the card's middle (54.5 mm) lies right of its middle.
    form.templateInfo->SetPageSize(gmMillimeters, {100, 297});
    form.GmPreview->Clear();
    form.GmLabelPrinterDrawLabel(nullptr, 1, UnitsRect(1000, 1500, 9900, 6600), form.GmPreview->Canvas());

    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    ExpectRect(*pictures[0], 1445, 1755, 7565, 6345);
    EXPECT_NE(ReadFrameNumber(pictures[0]->Picture), 3);
    EXPECT_EQ(ReadFrameNumber(pictures[0]->Picture.mirrored(true, true)), 3);
    // The movie view's own picture is turned back.
    EXPECT_EQ(ReadFrameNumber(form.ImageEnViewMovie->IEBitmap()->Image()), 3);

    const auto texts = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->X1(gmUnits), 9280, 1e-6);
    EXPECT_EQ(texts[0]->Angle, 180);
    // Numbers still appear without "Print Page Numbers", small and in the tooltip colour.
    EXPECT_EQ(form.FontDialogPageNumbers->Font()->Size(), 6);
    EXPECT_NEAR(texts[0]->Font.Size, 6, 0.3);
    EXPECT_EQ(texts[0]->Font.Color, ColorToQColor(clInfoBk));
}

TEST_F(Printing, SheetShowsTheRightFramesFreePositionsStayEmpty)
{
    SetUpBusinessCards(35, false);
    form.BMSpinEditBorder->SetValue(0);
    ASSERT_EQ(form.pageCount, 4);
    form.currentPage = 4;
    form.ButtonPreview->click();
    EXPECT_EQ(Status(), QStringLiteral("Finished rendering page #4."));
    EXPECT_EQ(form.lastDrawnPage, 4);
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_EQ(pictures.size(), 5u);
    // Cards 31..35 of 35 spread over frames 0..99.
    const int expected[] = {87, 90, 93, 96, 99};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFrameNumber(pictures[size_t(i)]->Picture), expected[i]) << i;
    EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Rectangle).empty()); // "Image Border:" 0
    const auto numbers = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(numbers[0]->Text, QStringLiteral("31"));
}

// A spin edit keeps a value that is not a number as given; the whole numbers taken from it are 0.
TEST_F(Printing, NotANumberInTheSpinEditsCountsAsZero)
{
    SetUpBusinessCards(35, false);
    form.ApplyCardStockToTemplate();
    ASSERT_EQ(form.templateInfo->CountH, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    form.BMSpinEditStartFrame->SetValue(nan);
    EXPECT_EQ(form.startFrame, 0);
    form.BMSpinEditBorder->SetValue(nan);
    form.BMSpinEditCountH->SetValue(nan);
    form.BMSpinEditCurrentPageView->SetValue(nan);
    EXPECT_EQ(form.currentPage, 1);

    ASSERT_TRUE(form.RenderCurrentPage());
    EXPECT_EQ(form.startFrame, 0);
    EXPECT_EQ(form.templateInfo->CountH, 2); // a count of 0 is not stored
    EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Rectangle).empty()); // no border
    const auto pictures = ObjectsOf(Sheet(), TGmObjectKind::Picture);
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(ReadFrameNumber(pictures[0]->Picture), 0);
}

TEST_F(Printing, CancelDuringARenderLeavesTheRestOfTheSheetUndrawn)
{
    SetUpBusinessCards();
    bool busyWhileDrawing = false;
    AfterEachCard([&](int n) {
        busyWhileDrawing = form.ButtonCancel->isVisible() && !form.ButtonPreview->isVisible() &&
                           !form.ButtonPrint->isEnabled() && !form.PageControl->isEnabled();
        if (n == 2)
            form.PrintItem->trigger(); // the menu stays enabled, but no print runs inside a render
        if (n == 3)
            form.ButtonCancel->click();
    });
    form.ButtonPreview->click();
    EXPECT_TRUE(busyWhileDrawing);
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(ObjectsOf(Sheet(), TGmObjectKind::Picture).size(), 3u);
    EXPECT_FALSE(form.ButtonCancel->isVisible());
    EXPECT_TRUE(form.ButtonPreview->isVisible());
    EXPECT_TRUE(form.ButtonPrint->isEnabled());
    EXPECT_FALSE(form.cancelRequested);
    EXPECT_FALSE(form.renderingPage);
}

TEST_F(Printing, PrintRunPrintsOneJobPerSheetOfTheRange)
{
    SetUpBusinessCards(60);
    form.acCheckGroupBoxLimitPrint->SetChecked(true);
    form.BMSpinEditStartPrintPage->SetValue(3);
    form.BMSpinEditEndPrintPage->SetValue(5);
    form.RecalcPrintInfo();
    ASSERT_EQ(form.firstPrintPage, 3);
    ASSERT_EQ(form.lastPrintPage, 5);
    form.ButtonPrint->click();
    EXPECT_EQ(jobs, (QStringList{"Kinemo_P003", "Kinemo_P004", "Kinemo_P005"}));
    EXPECT_EQ(picturesPerJob, (QList<int>{10, 10, 10}));
    EXPECT_EQ(Status(), QStringLiteral("Finished Printing 3 Pages."));
    EXPECT_FALSE(form.printing);
    EXPECT_EQ(form.BMSpinEditCurrentPageView->Value(), 5);
    EXPECT_TRUE(QFileInfo(output).size() > 0);
}

TEST_F(Printing, CancelDuringAPrintPrintsThePartSheetAndStops)
{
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
    EXPECT_EQ(jobs, (QStringList{"Kinemo_P003", "Kinemo_P004"}));
    EXPECT_EQ(picturesPerJob, (QList<int>{10, 2}));
    EXPECT_EQ(Status(), QStringLiteral("Finished Printing 3 Pages."));
    EXPECT_TRUE(form.ButtonPreview->isVisible());
}

TEST_F(Printing, TestPageOutlinesEveryPositionWithoutTouchingTheMovie)
{
    SetUpBusinessCards(35, false);
    form.CheckBoxPrintCrops->SetChecked(true);
    form.SeekToFrameAndWait(7);
    ASSERT_EQ(form.CurrentFrame(), 7);
    form.currentPage = 4; // five cards, five free positions
    form.needsRedraw = false;
    form.ButtonPrintTestPage2->click();

    EXPECT_EQ(jobs, QStringList{"Kinemo"});
    EXPECT_TRUE(ObjectsOf(Sheet(), TGmObjectKind::Picture).empty());
    const auto outlines = ObjectsOf(Sheet(), TGmObjectKind::Rectangle);
    ASSERT_EQ(outlines.size(), 10u);
    for (const TGmDrawObject* o : outlines)
        EXPECT_EQ(o->Pen.Width, 1);
    ExpectRect(*outlines[0], 1000, 1500, 9900, 6600);
    const auto texts = ObjectsOf(Sheet(), TGmObjectKind::Text);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0]->Text, QStringLiteral("TEST, NO IMAGE"));
    // The test text sits 3 mm into the picture box, which is fitted like a cover's.
    EXPECT_NEAR(texts[0]->X1(gmUnits), 3335 + 300, 1e-6);
    EXPECT_EQ(ObjectsOf(Sheet(), TGmObjectKind::Line).size(), 80u);
    EXPECT_EQ(form.CurrentFrame(), 7);
    EXPECT_EQ(Status(), QStringLiteral("Finished rendering of Test Page."));
    EXPECT_FALSE(form.testPageMode);
    EXPECT_TRUE(form.needsRedraw);
}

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
    EXPECT_EQ(Sheet().Objects.size(), objects);
    EXPECT_EQ(Status(), QStringLiteral("Finished rendering page #2."));
    EXPECT_EQ(printer()->PrintQuality(), gmDraft);
    EXPECT_EQ(printer()->LastResolution(), TGmPrinter::ResolutionFor(gmDraft));
}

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == QLatin1String("Previewed Page #3."); }, 20000));
    EXPECT_FALSE(form.TimerDrawCurrent->Enabled());
    EXPECT_EQ(form.lastDrawnPage, 3);
    EXPECT_FALSE(form.needsRedraw);

    // Nothing changed: the tick only names the page.
    form.ShowPage(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.TimerDrawCurrent->Enabled(); }, 5000));
    EXPECT_EQ(Status(), QStringLiteral("Previewing Page #3."));

    // A tick during a render waits for the next one.
    form.renderingPage = true;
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
    const QStringList system = TGmPrinter::PrinterNames();
    form.FillPrinterList();
    QStringList expected = system;
    expected.prepend("DEFAULT PRINTER");
    EXPECT_EQ(form.ComboBoxPrinterList->Items()->ToStringList(), expected);
    EXPECT_EQ(form.ComboBoxPrinterList->ItemIndex(), 0);

    form.ComboBoxPrintQuality->SetItemIndex(1);
    form.PrintDialog->SetCopies(2);
    form.PrintDialog->SetCollate(true);
    form.ApplyPrinterSettings();
    EXPECT_EQ(printer()->PrinterIndex(), -1);
    EXPECT_EQ(printer()->Title(), QStringLiteral("Kinemo"));
    EXPECT_EQ(printer()->PrintQuality(), gmLow);
    EXPECT_EQ(printer()->PrintCopies(), 2);
    EXPECT_TRUE(printer()->Collate());

    if (system.isEmpty())
        return; // no system printer to choose here
    form.ComboBoxPrinterList->SetItemIndex(1);
    form.ApplyPrinterSettings();
    EXPECT_EQ(printer()->PrinterIndex(), 0);

    // "Setup Printers": the dialog starts on the chosen printer and its choice comes back.
    form.ComboBoxPrinterList->SetItemIndex(0);
    script.AnswerPrint(true, system.first(), 3, false);
    form.ButtonPrintConfig->click();
    EXPECT_EQ(form.ComboBoxPrinterList->ItemIndex(), 1);
    EXPECT_EQ(form.PrintDialog->Copies(), 3);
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
    script.AnswerMessage(mrOk, warning);
    form.ComboBoxPrintQuality->SetItemIndex(3);
    form.ComboBoxPrintQualityChange(form.ComboBoxPrintQuality);
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_TRUE(form.projectDirty);

    form.loadingSettings = true;
    form.ComboBoxPrintQualityChange(form.ComboBoxPrintQuality); // no prompt, or the script fails
    form.loadingSettings = false;
    form.ComboBoxPrintQuality->SetItemIndex(2);
    form.ComboBoxPrintQualityChange(form.ComboBoxPrintQuality);
}

TEST_F(Printing, CardStockReachesTheTemplateCustomPaperAndBack)
{
    form.ComboBoxUnits->SetItemIndex(3); // cm
    form.ComboBoxPageSize->SetItemIndex(8);
    form.BMSpinEditPaperWidth->SetValue(20);
    form.BMSpinEditPaperHeight->SetValue(30);
    form.BMSpinEditLabelWidth->SetValue(8.9);
    form.BMSpinEditCountH->SetValue(2.7);
    form.BMSpinEditCountV->SetValue(3);
    form.ApplyCardStockToTemplate();
    form.BMSpinEditCountV->SetValue(0);
    form.UpdatePaperSizeControls();
    EXPECT_TRUE(form.BMSpinEditPaperWidth->isEnabled());
    form.ApplyCardStockToTemplate();
    const TGmLabelTemplateInfo& t = *form.templateInfo;
    EXPECT_EQ(form.GmLabelPrinter->TemplateInfo(), &t);
    EXPECT_EQ(t.Name, QStringLiteral("MyCustom"));
    EXPECT_EQ(t.PaperSize, TGmPaperSize::Custom);
    EXPECT_NEAR(double(t.PageWidth), 20 / 2.54, 1e-9);
    EXPECT_NEAR(double(t.PageHeight), 30 / 2.54, 1e-9);
    EXPECT_NEAR(double(t.LabelWidth), 8.9 / 2.54, 1e-9);
    EXPECT_EQ(t.CountH, 2);
    EXPECT_EQ(t.CountV, 3); // a count of 0 is not stored
    EXPECT_EQ(form.customPaperWidth, 20);

    form.ComboBoxPageSize->SetItemIndex(1);
    form.UpdatePaperSizeControls();
    EXPECT_FALSE(form.BMSpinEditPaperWidth->isEnabled());
    form.ApplyCardStockToTemplate();
    EXPECT_EQ(t.PaperSize, TGmPaperSize::A4);
    EXPECT_NEAR(double(t.PageWidth), 210 / 25.4, 1e-3);
}

} // namespace
