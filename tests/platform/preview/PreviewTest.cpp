#include "platform/preview/GmPageNavigator.h"
#include "platform/preview/GmPreview.h"

#include <QSignalSpy>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(Preview, StartsAndClearsToOneEmptyPage)
{
    TGmPreview preview;
    EXPECT_EQ(preview.NumPages(), 1);
    preview.Canvas()->Line(0, 0, 1, 1, gmInches);
    preview.NewPage();
    preview.Canvas()->Line(0, 0, 1, 1, gmInches);
    EXPECT_EQ(preview.NumPages(), 2);
    EXPECT_EQ(preview.CurrentPage(), 2);
    EXPECT_EQ(preview.Pages()[1].Objects.size(), 1u);
    preview.Clear();
    EXPECT_EQ(preview.NumPages(), 1);
    EXPECT_EQ(preview.CurrentPage(), 1);
    EXPECT_TRUE(preview.Pages()[0].Objects.empty());
}

TEST(Preview, GotoPageStaysWithinThePages)
{
    TGmPreview preview;
    preview.NewPage();
    preview.NewPage();
    preview.GotoPage(0);
    EXPECT_EQ(preview.CurrentPage(), 1);
    preview.GotoPage(9);
    EXPECT_EQ(preview.CurrentPage(), 3);
    preview.GotoPage(2);
    preview.Canvas()->Rectangle(0, 0, 1, 1, gmInches);
    EXPECT_EQ(preview.Pages()[1].Objects.size(), 1u); // the canvas draws on the current page
    preview.FirstPage();
    EXPECT_EQ(preview.CurrentPage(), 1);
}

TEST(Preview, PaperAppliesToTheCurrentAndLaterPages)
{
    TGmPreview preview;
    preview.SetPaperSize(TGmPaperSize::Letter);
    preview.SetOrientation(gmLandscape);
    preview.NewPage();
    for (const TGmPage& page : preview.Pages()) {
        EXPECT_EQ(page.PaperSize, TGmPaperSize::Letter);
        EXPECT_EQ(page.Orientation, gmLandscape);
    }
    EXPECT_EQ(preview.PageSizeInches(), QSizeF(11, 8.5));
    preview.SetCustomPageSize(gmMillimeters, 254, 127);
    EXPECT_EQ(preview.PaperSize(), TGmPaperSize::Custom);
    EXPECT_NEAR(preview.GetCurrentPage().CustomSize.width(), 10, 1e-12);
    EXPECT_EQ(preview.Pages()[0].PaperSize, TGmPaperSize::Letter); // earlier pages keep theirs
    preview.Clear();
    EXPECT_EQ(preview.Pages()[0].PaperSize, TGmPaperSize::Custom);
}

TEST(Preview, UpdatesNest)
{
    TGmPreview preview;
    preview.BeginUpdate();
    preview.BeginUpdate();
    preview.EndUpdate();
    EXPECT_TRUE(preview.Updating());
    preview.EndUpdate();
    EXPECT_FALSE(preview.Updating());
    preview.EndUpdate(); // unbalanced: ignored
    EXPECT_FALSE(preview.Updating());
}

TEST(Preview, ZoomIsAPropertyKeptWithinItsRange)
{
    TGmPreview preview;
    QSignalSpy spy(&preview, &TGmPreview::ZoomChanged);
    EXPECT_TRUE(preview.setProperty("Zoom", 12));
    EXPECT_EQ(preview.Zoom(), 12);
    EXPECT_EQ(preview.property("Zoom").toInt(), 12);
    preview.SetZoom(0);
    EXPECT_EQ(preview.Zoom(), TGmPreview::kMinZoom);
    preview.SetZoom(100000);
    EXPECT_EQ(preview.Zoom(), TGmPreview::kMaxZoom);
    EXPECT_EQ(spy.count(), 3);
}

TEST(Preview, FitZoomsFitThePageIntoTheView)
{
    TGmPreview preview;
    preview.SetPaperSize(TGmPaperSize::Letter);
    preview.resize(400, 300);
    preview.show();
    preview.FitWholePage();
    const double dpi = preview.logicalDpiY();
    // The whole page fits the height, the limiting side of a portrait page in a wide view.
    EXPECT_LE(11 * dpi * preview.Zoom() / 100.0, 300);
    EXPECT_GT(11 * dpi * (preview.Zoom() + 1) / 100.0, 300 - 2 * TGmPreview::kPageGap - 4);
    EXPECT_EQ(preview.Zoom(), preview.FitHeightZoom());
    preview.FitWidth();
    EXPECT_GT(preview.Zoom(), preview.FitHeightZoom());
    EXPECT_LE(8.5 * preview.logicalDpiX() * preview.Zoom() / 100.0, 400);
}

// A custom page whose size is not a number, far too large or far too small (a broken template) gives
// a page view within a widget's sizes and fitting zooms within the zoom range.
TEST(Preview, PageSizesOutsideAnyScreenKeepTheViewAndZoomsInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double inches;
        int pagePixels;
        int fitZoom;
    } cases[] = {{nan, 0, 100}, {1e300, QWIDGETSIZE_MAX, TGmPreview::kMinZoom}, {-3, 0, 100},
                 {1e-300, 1, TGmPreview::kMaxZoom}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inches);
        TGmPreview preview;
        preview.resize(400, 300);
        preview.show();
        preview.SetCustomPageSize(gmInches, c.inches, c.inches);
        const int border = 2 * TGmPreview::kPageGap + 4;
        EXPECT_EQ(preview.widget()->width(), std::min(c.pagePixels + border, QWIDGETSIZE_MAX));
        EXPECT_EQ(preview.FitWidthZoom(), c.fitZoom);
        EXPECT_EQ(preview.FitHeightZoom(), c.fitZoom);
        preview.FitWholePage();
        EXPECT_EQ(preview.Zoom(), c.fitZoom);
    }
}

TEST(PageNavigator, ItsSixButtonsDriveTheZoom)
{
    TGmPreview preview;
    preview.resize(500, 400);
    preview.show();
    TGmPageNavigator navigator;
    EXPECT_FALSE(navigator.ButtonZoomIn()->isEnabled()); // not bound yet
    navigator.SetPreview(&preview);
    preview.SetZoom(12);

    navigator.ButtonZoomIn()->click();
    EXPECT_GT(preview.Zoom(), 12);
    const int zoomedIn = preview.Zoom();
    navigator.ButtonZoomOut()->click();
    EXPECT_LT(preview.Zoom(), zoomedIn);
    navigator.ButtonActualSize()->click();
    EXPECT_EQ(preview.Zoom(), 100);
    navigator.ButtonFitWholePage()->click();
    EXPECT_EQ(preview.Zoom(), preview.FitWholePageZoom());
    navigator.ButtonFitWidth()->click();
    EXPECT_EQ(preview.Zoom(), preview.FitWidthZoom());
    navigator.ButtonFitHeight()->click();
    EXPECT_EQ(preview.Zoom(), preview.FitHeightZoom());

    const auto buttons = navigator.findChildren<QToolButton*>();
    EXPECT_EQ(buttons.size(), 6);
}

TEST(PageNavigator, ForgetsAPreviewThatGoesAway)
{
    TGmPageNavigator navigator;
    {
        TGmPreview preview;
        navigator.SetPreview(&preview);
    }
    EXPECT_EQ(navigator.Preview(), nullptr);
    navigator.ButtonZoomIn()->click(); // disabled or not, nothing to crash on
}

} // namespace
