#include "app/KNE_MainFormUnit.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(MainWindowPreview, UpperPaneHoldsThePreviewItsNavigatorAndTheLabelPrinter)
{
    TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    TKNE_MainForm form;
    ASSERT_NE(form.GmPreview, nullptr);
    EXPECT_EQ(form.GmPreview->parentWidget(), form.acSplitterPanelTop);
    EXPECT_EQ(form.GmPageNavigator->Preview(), form.GmPreview);
    EXPECT_EQ(form.GmPreview->Zoom(), 12);
    EXPECT_EQ(form.GmPreview->GmPrinter()->Title(), "<document>");
    EXPECT_EQ(form.GmPreview->GmPrinter()->PrintQuality(), gmMedium);
    EXPECT_TRUE(form.GmPreview->ShowMargins());
    ASSERT_NE(form.GmLabelPrinter, nullptr);
    EXPECT_EQ(form.GmLabelPrinter->Preview(), form.GmPreview);
    EXPECT_EQ(form.GmLabelPrinter->Template(), Avery_5160_Address);
    EXPECT_EQ(form.GmLabelPrinter->LabelsPerPage(), 30);
    EXPECT_EQ(form.GmPageNavigator->height(), 46);
}

TEST(MainWindowPreview, ResizingTheUpperPaneFitsTheWholePage)
{
    TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    TKNE_MainForm form;
    form.resize(700, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(20);
    EXPECT_EQ(form.GmPreview->Zoom(), form.GmPreview->FitWholePageZoom());
    const int small = form.GmPreview->Zoom();

    form.GmPageNavigator->ButtonZoomIn()->click();
    EXPECT_GT(form.GmPreview->Zoom(), small);

    // A taller upper pane: the splitter moves down in a taller window.
    form.resize(900, 1200);
    form.acSplitterPanelMain->SetSplitterPos(form.acSplitterPanelMain->SplitterPos() + 300);
    QTest::qWait(20);
    EXPECT_EQ(form.GmPreview->Zoom(), form.GmPreview->FitWholePageZoom());
    EXPECT_GT(form.GmPreview->Zoom(), small);
}

TEST(MainWindowPreview, TheLabelPrinterDrawsOnThePreview)
{
    TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    TKNE_MainForm form;
    int cards = 0;
    form.GmLabelPrinter->OnDrawLabel = [&](QObject*, int, const TGmValueRect&, TGmCanvas*) { ++cards; };
    form.GmPreview->Clear();
    form.GmLabelPrinter->DrawLabels(form.GmLabelPrinter->LabelsPerPage());
    EXPECT_EQ(cards, 30);
    EXPECT_EQ(form.GmPreview->Pages()[0].PaperSize, TGmPaperSize::Letter);
}

} // namespace
