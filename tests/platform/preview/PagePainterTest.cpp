/*
 * Paints recorded pages into an image through GmPaintPage and checks pixels, painting the same
 * page once for the screen and once for a printer. The fixture sets a custom 4 × 3 inch page and
 * paints it at 100 dots per inch into a 400 × 300 image, so a point at (x, y) inches lands on
 * pixel (100x, 100y). Tests draw with a TGmCanvas on that page, then probe single pixels or scan
 * areas with AnyPixel.
 */
#include "platform/preview/GmPagePainter.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A 4 x 3 inch page painted at 100 dots per inch.
class PagePainterTest : public testing::Test
{
protected:
    PagePainterTest()
    {
        page.PaperSize = TGmPaperSize::Custom;
        page.CustomSize = QSizeF(4, 3);
    }

    // Each call paints a fresh white image, so the screen and printer results come from the same
    // page.
    QImage Paint(bool forPrinter)
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TGmPaintOptions options;
        options.DpiX = options.DpiY = 100;
        options.ForPrinter = forPrinter;
        GmPaintPage(painter, page, options);
        return image;
    }

    // The scan is inclusive: QRect's bottom() is top + height - 1.
    static bool AnyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (test(image.pixelColor(x, y)))
                    return true;
        return false;
    }
    // Lightness runs from 0 to 255, so under 100 takes in black and the dark edges of smoothed
    // text.
    static bool Dark(QColor c) { return c.lightness() < 100; }

    TGmPage page;
    TGmCanvas canvas{[this] { return &page; }};
};

TEST_F(PagePainterTest, PreviewOnlyObjectsNeverReachThePrinter)
{
    canvas.Brush.Color = Qt::black;
    canvas.Rectangle(1, 1, 2, 2, gmInches);
    canvas.MarkLastObjectPreviewOnly();
    canvas.Brush.Color = Qt::blue;
    canvas.Rectangle(3, 1, 3.5, 2, gmInches);

    const QImage screen = Paint(false);
    const QImage printed = Paint(true);
    // (150, 150) lies inside the 1–2 inch rectangle, and (325, 150) inside the 3–3.5 inch one.
    EXPECT_EQ(screen.pixelColor(150, 150), QColor(Qt::black));
    EXPECT_EQ(printed.pixelColor(150, 150), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(325, 150), QColor(Qt::blue));
    EXPECT_EQ(printed.pixelColor(325, 150), QColor(Qt::blue));
}

TEST_F(PagePainterTest, MarginsAreSilverDotsOnScreenOnly)
{
    auto silver = [](QColor c) { return c == QColor(192, 192, 192); };
    // A one-pixel column at x = 50, from y = 60 to 239.
    const QRect marginLine(50, 60, 1, 180); // the left margin, half an inch in
    EXPECT_TRUE(AnyPixel(Paint(false), marginLine, silver));
    EXPECT_FALSE(AnyPixel(Paint(true), marginLine, silver));
}

TEST_F(PagePainterTest, ClipKeepsDrawingInsideTheShapeUntilRemoved)
{
    canvas.Brush.Color = Qt::black;
    canvas.ClipEllipse(1, 1, 2, 2, gmInches);
    canvas.Rectangle(0.5, 0.5, 2.5, 2.5, gmInches);
    canvas.RemoveClipRgn();
    canvas.Rectangle(3, 0.2, 3.8, 0.8, gmInches);
    const QImage image = Paint(true);
    EXPECT_EQ(image.pixelColor(150, 150), QColor(Qt::black)); // centre of the ellipse
    // (105, 105) is inside the box but about 64 pixels from the ellipse's centre (150, 150), which
    // is more than its 50-pixel radius.
    EXPECT_EQ(image.pixelColor(105, 105), QColor(Qt::white)); // corner of the box, outside the ellipse
    EXPECT_EQ(image.pixelColor(60, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(340, 50), QColor(Qt::black)); // after the removal
}

TEST_F(PagePainterTest, PicturesStretchAndTextAppears)
{
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    canvas.StretchDraw(0.5, 0.5, 1.5, 1.0, red, gmInches);
    canvas.Font.Name = "DejaVu Sans";
    canvas.Font.Size = 24;
    canvas.TextOut(2, 1, "TEST", gmInches);
    canvas.Pen.Style = TGmPenStyle::Clear;
    canvas.TextBox(0, 2, 4, 3, "line one\r\nline two", TGmHorzAlign::Center, TGmVertAlign::Center, 0,
                   gmInches);
    const QImage image = Paint(true);
    // The picture covers pixels 50–150 across and 50–100 down, so (100, 75) is inside it and (160,
    // 75) is past its right edge.
    EXPECT_EQ(image.pixelColor(100, 75), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(160, 75), QColor(Qt::white));
    // 24 pt is a third of an inch: the text lies below and right of its point.
    EXPECT_TRUE(AnyPixel(image, QRect(200, 100, 120, 34), Dark));
    EXPECT_FALSE(AnyPixel(image, QRect(200, 60, 120, 38), Dark));
    // Two centred lines, no frame around the box.
    EXPECT_TRUE(AnyPixel(image, QRect(150, 215, 100, 70), Dark));
    EXPECT_FALSE(AnyPixel(image, QRect(0, 200, 400, 2), Dark));
}

TEST_F(PagePainterTest, TurnedTextRunsTheOtherWay)
{
    canvas.Font.Name = "DejaVu Sans";
    canvas.Font.Size = 24;
    canvas.TextOut(2, 1.5, "TEST", gmInches, 180);
    const QImage image = Paint(true);
    // Turned by 180 degrees, the text lies in x 100–199 and y 115–148, left of and above (200,
    // 150).
    EXPECT_TRUE(AnyPixel(image, QRect(100, 115, 100, 34), Dark)); // left of and above the point
    EXPECT_FALSE(AnyPixel(image, QRect(205, 150, 150, 40), Dark));
}

TEST_F(PagePainterTest, PenWidthKeepsItsPhysicalSize)
{
    // 9.6 units is a tenth of an inch, so at 100 dpi the line around y = 150 is about 10 pixels
    // thick. Rows 146 and 153 are inside it; row 140 is not.
    canvas.Pen.Width = 9.6; // a tenth of an inch
    canvas.Line(0.5, 1.5, 3.5, 1.5, gmInches);
    const QImage image = Paint(true);
    EXPECT_TRUE(Dark(image.pixelColor(200, 146)));
    EXPECT_TRUE(Dark(image.pixelColor(200, 153)));
    EXPECT_FALSE(Dark(image.pixelColor(200, 140)));
}

} // namespace
