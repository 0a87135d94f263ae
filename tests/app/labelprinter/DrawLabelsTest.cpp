/*
 * Runs the label printer over a 2-by-2 custom template on a preview and checks where each card
 * lands, which objects each card records on the page, and how the printer behaves with no
 * template, no preview, a zero count or a card that fails. The fixture's OnDrawLabel hook records
 * each card's rectangle in inches and the page current while it was drawn, so tests compare
 * positions by drawing order, and a message hook collects error boxes instead of showing them.
 * Custom_Template is set before SetTemplateInfo because taking a template id afterwards drops the
 * given template, as the template-id test shows.
 */
#include "app/GmLabelPrinter.h"
#include "platform/preview/GmMessages.h"
#include "platform/rtl/IniFiles.h"
#include "tests/common/HermeticEnvironment.h"

#include <gtest/gtest.h>

namespace {

// One card as the draw hook saw it: its 1-based number, its rectangle in inches and the preview
// page current while it was drawn.
struct Placed
{
    int labelNum;
    double left, top, right, bottom; // inches
    int page;
};

class DrawLabelsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        info.Name = "Grid";
        info.CountH = 2;
        info.CountV = 2;
        info.LabelWidth = 1;
        info.LabelHeight = 0.5L;
        // SpaceH and SpaceV act as the pitch from one cell's origin to the next, not the gap
        // between cells: columns start at 0.25 and 0.25 + 1.5 = 1.75, rows at 0.5 and 0.5 + 1 =
        // 1.5, the cells every test expects.
        info.SpaceH = 1.5L;
        info.SpaceV = 1;
        info.OffsetX = 0.25L;
        info.OffsetY = 0.5L;
        // Recorded on the outline as a corner size of twice the radius, 0.2.
        info.CornerRadius = 0.1L;
        info.LabelShape = gmLabelRoundRect;
        info.SetPaperSize(TGmPaperSize::Letter);
        printer.SetPreview(&preview);
        printer.SetTemplate(Custom_Template);
        printer.SetTemplateInfo(&info);
        // Appends in call order, so placed[i] is the i-th card drawn.
        printer.OnDrawLabel = [this](QObject*, int n, const TGmValueRect& r, TGmCanvas*) {
            placed.push_back({n, static_cast<double>(r.Left.AsInches()),
                              static_cast<double>(r.Top.AsInches()), static_cast<double>(r.Right.AsInches()),
                              static_cast<double>(r.Bottom.AsInches()), preview.CurrentPage()});
        };
        // The previous hook is kept so TearDown can put it back; left in place, this hook would
        // keep writing to the list of a fixture already destroyed.
        previousHook = SetGmMessageHook([this](const QString&, const QString& text) { messages << text; });
    }
    void TearDown() override { SetGmMessageHook(previousHook); }

    // Checks left, top and right only, with right always left plus the label width of 1; bottom
    // depends on the height event and is checked by hand where it matters.
    void ExpectCell(size_t i, int labelNum, double left, double top, int page = 1)
    {
        ASSERT_LT(i, placed.size());
        EXPECT_EQ(placed[i].labelNum, labelNum) << "card " << i;
        EXPECT_NEAR(placed[i].left, left, 1e-12) << "card " << i;
        EXPECT_NEAR(placed[i].top, top, 1e-12) << "card " << i;
        EXPECT_NEAR(placed[i].right, left + 1, 1e-12) << "card " << i;
        EXPECT_EQ(placed[i].page, page) << "card " << i;
    }

    TGmPreview preview;
    TGmLabelPrinter printer;
    TGmLabelTemplateInfo info;
    std::vector<Placed> placed;
    QStringList messages;
    TGmMessageHook previousHook;
};

TEST_F(DrawLabelsTest, RowsFillTheSheetRowByRow)
{
    printer.DrawLabels(4);
    ASSERT_EQ(placed.size(), 4u);
    ExpectCell(0, 1, 0.25, 0.5);
    ExpectCell(1, 2, 1.75, 0.5);
    ExpectCell(2, 3, 0.25, 1.5);
    ExpectCell(3, 4, 1.75, 1.5);
    EXPECT_EQ(preview.NumPages(), 1);
}

TEST_F(DrawLabelsTest, AFifthCardStartsANewPageAtTheFirstCell)
{
    // Four cells fill a sheet, so card 5 wraps to page 2 at the first cell, 0.25 by 0.5.
    printer.DrawLabels(5);
    ASSERT_EQ(placed.size(), 5u);
    ExpectCell(4, 5, 0.25, 0.5, 2);
    EXPECT_EQ(preview.NumPages(), 2);
}

TEST_F(DrawLabelsTest, StartLabelLeavesEarlierCellsEmpty)
{
    // StartLabel counts cells from 1: 3 skips the whole first row, so card 1 lands in the second
    // row's left cell.
    printer.StartLabel = 3;
    printer.DrawLabels(2);
    ASSERT_EQ(placed.size(), 2u);
    ExpectCell(0, 1, 0.25, 1.5);
    ExpectCell(1, 2, 1.75, 1.5);
    EXPECT_EQ(preview.NumPages(), 1);
    // Only the two placed cells carry an outline.
    int outlines = 0;
    for (const TGmDrawObject& o : preview.Pages()[0].Objects)
        outlines += o.Kind == TGmObjectKind::RoundRect;
    EXPECT_EQ(outlines, 2);
}

TEST_F(DrawLabelsTest, ColumnsTakeTheHeightAndPitchTheEventGives)
{
    // In column order the height event is asked once per card with its column and row, both
    // counted from 1, and may change that card's height and the vertical pitch to the next card.
    printer.DrawOrder = gmColumns;
    std::vector<std::tuple<int, int, int>> asked;
    printer.OnGetLabelHeight = [&](QObject*, int n, int col, int row, TGmValue& h, TGmValue& v) {
        asked.emplace_back(n, col, row);
        if (n == 1) {
            // Only card 1 is changed: its bottom becomes 0.5 + 0.8 = 1.3 and card 2 starts at 0.5
            // + 1.25 = 1.75, ending at 1.75 + 0.5 = 2.25 with the template's height; column 2
            // starts again at the top with the template's pitch, at 0.5 and 1.5.
            h.SetAsUnit(gmInches, 0.8L);
            v.SetAsUnit(gmInches, 1.25L);
        }
    };
    printer.DrawLabels(4);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(asked, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {2, 1, 2}, {3, 2, 1}, {4, 2, 2}}));
    ExpectCell(0, 1, 0.25, 0.5);
    EXPECT_NEAR(placed[0].bottom, 1.3, 1e-12); // the taller card
    ExpectCell(1, 2, 0.25, 1.75);              // moved by the returned pitch
    EXPECT_NEAR(placed[1].bottom, 2.25, 1e-12);
    ExpectCell(2, 3, 1.75, 0.5);
    ExpectCell(3, 4, 1.75, 1.5);
}

TEST_F(DrawLabelsTest, HeightEventIsAskedOnlyInColumnOrder)
{
    bool asked = false;
    // In the default row order the event is never called, so a handler has no say over the row
    // layout.
    printer.OnGetLabelHeight = [&](QObject*, int, int, int, TGmValue&, TGmValue&) { asked = true; };
    printer.DrawLabels(4);
    EXPECT_FALSE(asked);
}

TEST_F(DrawLabelsTest, RecordsAPreviewOnlyOutlineAClipAndItsRemovalPerCard)
{
    // Two different colors tell apart the objects drawn with the printer's LabelPen and those
    // drawn with the canvas's own pen.
    printer.LabelPen.Color = Qt::red;
    preview.Canvas()->Pen.Color = Qt::blue;
    printer.OnDrawLabel = [](QObject*, int, const TGmValueRect& r, TGmCanvas* c) {
        c->Line(static_cast<double>(r.Left.AsInches()), 0, 0, 0, gmInches);
    };
    printer.DrawLabels(1);
    const auto& objects = preview.Pages()[0].Objects;
    // One card yields five objects: a leading clip removal, the outline, the clip to the card's
    // shape, the line the card drew and a closing clip removal.
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0].Kind, TGmObjectKind::RemoveClip);
    const TGmDrawObject& outline = objects[1];
    EXPECT_EQ(outline.Kind, TGmObjectKind::RoundRect);
    EXPECT_TRUE(outline.PreviewOnly);
    EXPECT_EQ(outline.Pen.Color, QColor(Qt::red));
    EXPECT_NEAR(outline.Corner.width(), 0.2, 1e-12);
    EXPECT_NEAR(outline.X1(gmInches), 0.25, 1e-12);
    EXPECT_NEAR(outline.Y2(gmInches), 1.0, 1e-12);
    EXPECT_EQ(objects[2].Kind, TGmObjectKind::ClipRoundRect);
    EXPECT_FALSE(objects[2].PreviewOnly);
    EXPECT_EQ(objects[3].Kind, TGmObjectKind::Line);
    EXPECT_EQ(objects[3].Pen.Color, QColor(Qt::blue)); // the card draws with the canvas's own pen
    EXPECT_EQ(objects[4].Kind, TGmObjectKind::RemoveClip);
    EXPECT_FALSE(preview.Updating());
}

TEST_F(DrawLabelsTest, NoClipWhenClipLabelsIsOffAndShapesFollowTheTemplate)
{
    printer.ClipLabels = false;
    // Changed after SetUp handed the template over, so the shape is read from the template when
    // DrawLabels runs; with ClipLabels off the clip object is gone and one card records three
    // objects.
    info.LabelShape = gmLabelEllipse;
    printer.DrawLabels(1);
    const auto& objects = preview.Pages()[0].Objects;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[1].Kind, TGmObjectKind::Ellipse);
    EXPECT_EQ(objects[2].Kind, TGmObjectKind::RemoveClip);
}

TEST_F(DrawLabelsTest, CanvasStateIsRestoredAfterTheSheet)
{
    // Cards always draw with coordinates from the page; afterwards the caller's gmFromMargins, the
    // pen width of 1 and the font size of 8 are back, though the card changed pen and font on
    // every call.
    preview.Canvas()->SetCoordsRelativeTo(gmFromMargins);
    printer.OnDrawLabel = [](QObject*, int, const TGmValueRect&, TGmCanvas* c) {
        EXPECT_EQ(c->CoordsRelativeTo(), gmFromPage);
        c->Pen.Width = 7;
        c->Font.Size = 30;
    };
    printer.DrawLabels(2);
    EXPECT_EQ(preview.Canvas()->CoordsRelativeTo(), gmFromMargins);
    EXPECT_EQ(preview.Canvas()->Pen.Width, 1);
    EXPECT_EQ(preview.Canvas()->Font.Size, 8);
}

TEST_F(DrawLabelsTest, PageTakesTheTemplatesPaper)
{
    // Paper and orientation come from the template as it stands when DrawLabels runs.
    info.SetPaperSize(TGmPaperSize::A4);
    info.Orientation = gmLandscape;
    printer.DrawLabels(1);
    EXPECT_EQ(preview.Pages()[0].PaperSize, TGmPaperSize::A4);
    EXPECT_EQ(preview.Pages()[0].Orientation, gmLandscape);

    info.SetPaperSize(TGmPaperSize::Custom);
    info.SetPageSize(gmCentimeters, {20, 30});
    // Drops the A4 page, so every page checked below comes from the five-card run, which spans two
    // pages with a centimetre size kept in inches, 20 / 2.54 by 30 / 2.54.
    preview.Clear();
    printer.DrawLabels(5);
    for (const TGmPage& page : preview.Pages()) {
        EXPECT_EQ(page.PaperSize, TGmPaperSize::Custom);
        EXPECT_NEAR(page.CustomSize.width(), 20 / 2.54, 1e-12);
        EXPECT_NEAR(page.CustomSize.height(), 30 / 2.54, 1e-12);
    }
}

TEST_F(DrawLabelsTest, CustomTemplateIdLeavesNoTemplateUntilOneIsGiven)
{
    // A new printer starts on L7159_Address, 24 labels a sheet.
    TGmLabelPrinter fresh;
    EXPECT_EQ(fresh.Template(), L7159_Address);
    EXPECT_EQ(fresh.LabelsPerPage(), 24);
    fresh.SetPreview(&preview);
    fresh.OnDrawLabel = printer.OnDrawLabel;
    // With no template DrawLabels draws no card and records no object, though a first page exists,
    // and raises no message.
    fresh.SetTemplate(Custom_Template);
    EXPECT_EQ(fresh.TemplateInfo(), nullptr);
    EXPECT_EQ(fresh.LabelsPerPage(), 0);
    fresh.DrawLabels(3);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(preview.Pages()[0].Objects.empty());
    fresh.SetTemplateInfo(nullptr); // ignored
    EXPECT_EQ(fresh.TemplateInfo(), nullptr);
    fresh.SetTemplateInfo(&info);
    fresh.DrawLabels(3);
    EXPECT_EQ(placed.size(), 3u);
    // Taking a template id drops the given template: after Avery_8160_Address there is none, after
    // Herma_4209 one with 32 labels.
    fresh.SetTemplate(Avery_8160_Address);
    EXPECT_EQ(fresh.TemplateInfo(), nullptr);
    fresh.SetTemplate(Herma_4209);
    EXPECT_EQ(fresh.LabelsPerPage(), 32);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DrawLabelsTest, ClearingOrReloadingItsListLeavesTheLabelPrinterWithoutATemplate)
{
    const QString file = QString::fromStdString(kinemo::test::MakeTempFolder("labels")) + "/one.ini";
    // A list file with a single section, so loading it replaces the printer's built-in list.
    TIniFile(file).WriteInteger("Loaded", "nh", 3);
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reloaded" : "cleared");
        TGmLabelPrinter fresh;
        fresh.SetPreview(&preview);
        fresh.OnDrawLabel = printer.OnDrawLabel;
        ASSERT_EQ(fresh.LabelsPerPage(), 24);
        if (reload)
            fresh.Templates()->LoadFromIniFile(file);
        else
            fresh.Templates()->Clear();
        EXPECT_EQ(fresh.TemplateInfo(), nullptr);
        EXPECT_EQ(fresh.LabelsPerPage(), 0);
        fresh.DrawLabels(2);
        EXPECT_TRUE(placed.empty());
    }

    // A template of its own list given as the current one lapses the same way; one from outside stays.
    TGmLabelPrinter fresh;
    // Herma_4209 holds 32 labels, so the count shows it was taken up before the Clear.
    fresh.SetTemplateInfo(fresh.Templates()->FindById(Herma_4209));
    EXPECT_EQ(fresh.LabelsPerPage(), 32);
    fresh.Templates()->Clear();
    EXPECT_EQ(fresh.TemplateInfo(), nullptr);
    fresh.SetTemplateInfo(&info);
    fresh.Templates()->LoadFromIniFile(file);
    EXPECT_EQ(fresh.TemplateInfo(), &info);
}

TEST_F(DrawLabelsTest, ZeroCountInTheTemplateDrawsNothing)
{
    // No rows leaves no cell, so nothing is drawn and, unlike a missing preview, nothing is
    // reported.
    info.CountV = 0;
    printer.DrawLabels(4);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DrawLabelsTest, WithoutAPreviewItSaysSoAndDrawsNothing)
{
    printer.SetPreview(nullptr);
    printer.DrawLabels(4);
    EXPECT_TRUE(placed.empty());
    ASSERT_EQ(messages.size(), 1);
    // Shown with the line breaks its two CRs make in a Windows box.
    EXPECT_EQ(messages[0],
              "TGmLabelPrinter Error!\n\nThe \"Preview\" property must be set to a TGmPreview component");
}

TEST_F(DrawLabelsTest, APreviewThatGoesAwayIsForgotten)
{
    // The printer notices the preview's deletion and reports no preview afterwards.
    auto* shortLived = new TGmPreview;
    printer.SetPreview(shortLived);
    delete shortLived;
    EXPECT_EQ(printer.Preview(), nullptr);
}

TEST_F(DrawLabelsTest, NewPageRequestedByTheCardStartsTheNextPage)
{
    // Requested while card 2 is drawn, the new page takes effect for card 3, which starts at page
    // 2's first cell though cell 3 of page 1 was free.
    printer.OnDrawLabel = [this](QObject*, int n, const TGmValueRect& r, TGmCanvas*) {
        placed.push_back({n, static_cast<double>(r.Left.AsInches()), static_cast<double>(r.Top.AsInches()),
                          static_cast<double>(r.Right.AsInches()), 0, preview.CurrentPage()});
        if (n == 2)
            printer.RequestNewPage();
    };
    printer.DrawLabels(3);
    ASSERT_EQ(placed.size(), 3u);
    ExpectCell(2, 3, 0.25, 0.5, 2);
}

TEST_F(DrawLabelsTest, AnExceptionFromTheCardLeavesThePreviewUsable)
{
    // Card 2's exception leaves DrawLabels, yet the preview is no longer updating and the pen
    // width the card set to 9 is back at 1, so the restore does not depend on the sheet finishing.
    printer.OnDrawLabel = [](QObject*, int n, const TGmValueRect&, TGmCanvas* c) {
        c->Pen.Width = 9;
        if (n == 2)
            throw std::runtime_error("card failed");
    };
    EXPECT_THROW(printer.DrawLabels(4), std::runtime_error);
    EXPECT_FALSE(preview.Updating());
    EXPECT_EQ(preview.Canvas()->Pen.Width, 1);
}

} // namespace

#include "platform/vcl/Dialogs.h"

namespace {

TEST(ComponentErrorBox, ReachesTheDialogLayer)
{
    // Outside the fixture no message hook is set, so the missing-preview error reaches the dialog
    // layer; the script answers it with mrOk, reports any unexpected dialog as a failure, and a
    // pending count of 0 shows the answer was used.
    TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    script.AnswerMessage(mrOk, "TGmLabelPrinter Error!");
    TGmLabelPrinter printer;
    printer.DrawLabels(1);
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_TRUE(script.Prompts()[0].text.endsWith("must be set to a TGmPreview component"));
    EXPECT_EQ(script.Pending(), 0u);
}

} // namespace
