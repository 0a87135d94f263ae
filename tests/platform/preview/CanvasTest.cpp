/*
 * Tests a recording canvas: each drawing call on TGmCanvas adds a TGmDrawObject to the page it
 * gets from a callback. The call's coordinates are converted from the given unit into page inches,
 * and the pen, brush, font and picture in use at that moment are copied into the record. TGmValue
 * converts between units, Save and Restore stack the origin and drawing state, and the last record
 * can be marked preview-only. A final part converts a class-library TFont into a TGmFont.
 */
#include "platform/preview/GmCanvas.h"

#include <gtest/gtest.h>

namespace {

class CanvasTest : public testing::Test
{
protected:
    TGmPage page;
    // The second callback returns 0.5, which the margin test shows as a half-inch shift of the
    // origin.
    TGmCanvas canvas{[this] { return &page; }, [] { return 0.5; }};
    // The newest record. The page must not be empty when this is called.
    const TGmDrawObject& Last() const { return page.Objects.back(); }
};

TEST(GmValue, ReadsAndWritesInAnyUnit)
{
    TGmValue v;
    // 25.4 mm is one inch, which is 2540 gmUnits (100 per mm) and 1440 twips.
    v.SetAsUnit(gmMillimeters, 25.4L);
    EXPECT_NEAR(static_cast<double>(v.AsInches()), 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(v.AsUnit(gmUnits)), 2540, 1e-9);
    EXPECT_NEAR(static_cast<double>(v.AsUnit(gmTwips)), 1440, 1e-9);
    // Width is right minus left, 3.5 - 1 = 2.5 inches = 63.5 mm. A bottom of 4 inches is 384
    // pixels, at 96 pixels per inch.
    const TGmValueRect r(1, 2, 3.5L, 4);
    EXPECT_NEAR(static_cast<double>(r.Width(gmMillimeters)), 63.5, 1e-9);
    EXPECT_NEAR(static_cast<double>(r.Bottom.AsUnit(gmPixels)), 384, 1e-9);
}

TEST_F(CanvasTest, RecordsEveryShapeInPageInches)
{
    // 1000 units at 100 per mm is 10 mm, so the stored left edge is 10 / 25.4 inches.
    canvas.Line(1000, 1500, 9900, 6600, gmUnits);
    EXPECT_EQ(Last().Kind, TGmObjectKind::Line);
    EXPECT_NEAR(Last().X1(gmUnits), 1000, 1e-9);
    EXPECT_NEAR(Last().Y2(gmUnits), 6600, 1e-9);
    EXPECT_NEAR(Last().Rect.left(), 10 / 25.4, 1e-12);

    canvas.RoundRect(1, 1, 2, 2, 0.2, 0.3, gmCentimeters);
    EXPECT_EQ(Last().Kind, TGmObjectKind::RoundRect);
    EXPECT_NEAR(Last().Corner.width(), 0.2 / 2.54, 1e-12);
    EXPECT_NEAR(Last().Corner.height(), 0.3 / 2.54, 1e-12);

    // 96 pixels is one inch and 48 pixels is half an inch.
    canvas.Ellipse(0, 0, 96, 48, gmPixels);
    EXPECT_NEAR(Last().X2(gmInches), 1, 1e-12);
    EXPECT_NEAR(Last().Y2(gmInches), 0.5, 1e-12);

    // 1440 twips is one inch, and the angle 180 is stored as given.
    canvas.TextOut(1440, 720, "12", gmTwips, 180);
    EXPECT_EQ(Last().Kind, TGmObjectKind::Text);
    EXPECT_EQ(Last().Text, "12");
    EXPECT_EQ(Last().Angle, 180);
    EXPECT_NEAR(Last().X1(gmInches), 1, 1e-12);

    canvas.TextBox(10, 20, 30, 40, "cover", TGmHorzAlign::Center, TGmVertAlign::Center, 2, gmMillimeters);
    EXPECT_EQ(Last().HorzAlign, TGmHorzAlign::Center);
    EXPECT_NEAR(Last().Margin, 2 / 25.4, 1e-12);

    canvas.ClipEllipse(0, 0, 1, 1, gmInches);
    EXPECT_EQ(Last().Kind, TGmObjectKind::ClipEllipse);
    canvas.RemoveClipRgn();
    EXPECT_EQ(Last().Kind, TGmObjectKind::RemoveClip);
    // Seven records: line, round rectangle, ellipse, text, text box, clip ellipse and clip
    // removal.
    EXPECT_EQ(page.Objects.size(), 7u);
}

TEST_F(CanvasTest, ObjectsCarryTheStateTheyWereDrawnWith)
{
    canvas.Pen.Width = 3;
    canvas.Pen.Style = TGmPenStyle::Dash;
    canvas.Brush.Style = TGmBrushStyle::Clear;
    canvas.Font.Name = "DejaVu Sans";
    canvas.Font.Size = 6;
    canvas.Font.Style = gmFsBold | gmFsItalic;
    canvas.Font.Color = QColor(255, 255, 225);
    canvas.Rectangle(0, 0, 1, 1, gmInches);
    // The pen changes after the rectangle was drawn, yet the record keeps width 3, because each
    // record holds its own copy of the state.
    canvas.Pen.Width = 1;
    EXPECT_EQ(Last().Pen.Width, 3);
    EXPECT_EQ(Last().Pen.Style, TGmPenStyle::Dash);
    EXPECT_EQ(Last().Brush.Style, TGmBrushStyle::Clear);
    EXPECT_EQ(Last().Font.Name, "DejaVu Sans");
    EXPECT_EQ(Last().Font.Style, unsigned(gmFsBold | gmFsItalic));
    EXPECT_EQ(Last().Font.Color, QColor(255, 255, 225));
}

TEST_F(CanvasTest, SaveAndRestoreCoverOriginPenBrushAndFont)
{
    canvas.Save();
    canvas.SetCoordsRelativeTo(gmFromMargins);
    canvas.Pen.Color = Qt::red;
    canvas.Brush.Color = Qt::green;
    canvas.Font.Size = 20;
    canvas.Restore();
    EXPECT_EQ(canvas.CoordsRelativeTo(), gmFromPage);
    EXPECT_EQ(canvas.Pen, TGmPen());
    EXPECT_EQ(canvas.Brush, TGmBrush());
    EXPECT_EQ(canvas.Font, TGmFont());
    // Restore with nothing saved changes nothing.
    canvas.Restore(); // nothing saved: no change, no crash
    EXPECT_EQ(canvas.CoordsRelativeTo(), gmFromPage);
}

TEST_F(CanvasTest, MarginOriginShiftsByTheMargins)
{
    canvas.SetCoordsRelativeTo(gmFromMargins);
    canvas.Rectangle(0, 0, 1, 1, gmInches);
    EXPECT_NEAR(Last().X1(gmInches), 0.5, 1e-12);
    EXPECT_NEAR(Last().Y2(gmInches), 1.5, 1e-12);
}

TEST_F(CanvasTest, KeepsItsOwnCopyOfAPicture)
{
    QImage frame(4, 3, QImage::Format_RGB888);
    frame.fill(Qt::red);
    canvas.StretchDraw(0, 0, 1, 1, frame, gmInches);
    // The frame is refilled with blue after drawing, and the record keeps red, so the canvas took
    // its own copy.
    frame.fill(Qt::blue);
    EXPECT_EQ(Last().Picture.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(Last().Picture.size(), QSize(4, 3));
    // Changed in place, row by row and mirrored, as the movie view's bitmap is.
    canvas.StretchDraw(0, 0, 1, 1, frame, gmInches);
    frame.scanLine(0)[0] = 0;
    frame.mirror(true, true);
    EXPECT_EQ(Last().Picture.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(Last().Picture.pixelColor(3, 2), QColor(Qt::blue));
}

TEST_F(CanvasTest, PreviewOnlyMarkGoesOnTheLastObjectOnly)
{
    canvas.MarkLastObjectPreviewOnly(); // empty page: nothing to mark
    canvas.Rectangle(0, 0, 1, 1, gmInches);
    canvas.Line(0, 0, 1, 1, gmInches);
    canvas.MarkLastObjectPreviewOnly();
    EXPECT_FALSE(page.Objects[0].PreviewOnly);
    EXPECT_TRUE(page.Objects[1].PreviewOnly);
    // LastObject points at the newest record in page.Objects.
    EXPECT_EQ(canvas.LastObject(), &page.Objects[1]);
}

TEST(GmPage, LandscapeTurnsThePaper)
{
    TGmPage page;
    page.PaperSize = TGmPaperSize::Letter;
    page.Orientation = gmLandscape;
    // A Letter page turned to landscape measures 11 by 8.5 inches. A custom size is used as given
    // in portrait.
    EXPECT_EQ(page.SizeInches(), QSizeF(11, 8.5));
    page.PaperSize = TGmPaperSize::Custom;
    page.CustomSize = QSizeF(3, 5);
    page.Orientation = gmPortrait;
    EXPECT_EQ(page.SizeInches(), QSizeF(3, 5));
}

} // namespace

#include "platform/preview/GmVclFont.h"
#include "platform/vcl/Graphics.h"

namespace {

TEST(GmVclFont, CopiesAClassLibraryFont)
{
    TFont font;
    font.SetName("DejaVu Serif");
    font.SetSize(8);
    font.SetStyle(TFont::fsBold | TFont::fsStrikeOut);
    font.SetColor(QColorToColor(QColor(10, 20, 30)));
    font.SetCharset(238);
    const TGmFont f = GmFontFromTFont(font);
    EXPECT_EQ(f.Name, "DejaVu Serif");
    EXPECT_NEAR(f.Size, 8, 0.5);
    EXPECT_EQ(f.Style, unsigned(gmFsBold | gmFsStrikeOut));
    EXPECT_EQ(f.Color, QColor(10, 20, 30));
    EXPECT_EQ(f.Charset, 238);
    // A negative height is read in pixels: at 96 pixels per inch, 11 × 72 / 96 gives 8.25 pt.
    font.SetHeight(-11); // the form's "MS Sans Serif" 8 pt
    EXPECT_DOUBLE_EQ(GmFontFromTFont(font).Size, 8.25);
}

} // namespace
