/*
 * Tests the picture view and its fitting rule. FitPictureRect is checked on its own: it places a
 * picture inside an area according to the fit and shrink flags. The tests then check how a
 * TImageEnVect loads, replaces and clears its bitmap, what it paints on its background, and that
 * its Proc() flips the bitmap the view itself holds.
 */
#include "platform/image/ImageEnVect.h"

#include "tests/platform/image/ImageFixtures.h"

#include <gtest/gtest.h>

using namespace kinemo::test;

namespace {

TEST(FitPictureRect, ShrinksFitsOrKeepsSizeCentred)
{
    // Worked cases: 400 x 300 into 200 x 200 scales by the smaller ratio, 200/400 = 0.5, to 200 x
    // 150, centred at y = (200 - 150) / 2 = 25. Without fit, 40 x 30 keeps its size at ((200 - 40)
    // / 2, (200 - 30) / 2) = (80, 85). 1 x 1000 scales by 0.1 to 100 high, is widened to 1 pixel
    // and lands at x = (100 - 1) / 2 = 49 in integer arithmetic.
    const struct
    {
        QSize picture, area;
        bool fit, shrink;
        QRect expected;
    } cases[] = {
        {{400, 300}, {200, 200}, true, true, {0, 25, 200, 150}},  // larger: shrunk
        {{40, 30}, {200, 200}, true, true, {0, 25, 200, 150}},    // smaller: enlarged to fit
        {{40, 30}, {200, 200}, false, true, {80, 85, 40, 30}},    // shrink only: kept
        {{400, 300}, {200, 200}, false, true, {0, 25, 200, 150}}, // shrink only: shrunk
        {{400, 300}, {200, 200}, false, false, {-100, -50, 400, 300}},
        {{1, 1000}, {100, 100}, true, true, {49, 0, 1, 100}}, // never thinner than a pixel
        {{0, 0}, {100, 100}, true, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitPictureRect(c.picture, c.area, c.fit, c.shrink), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " fit " << c.fit << " shrink " << c.shrink;
}

TEST(ImageEnVect, LoadsClearsAndCopiesItsBitmap)
{
    TImageEnVect view;
    view.resize(200, 200);
    EXPECT_TRUE(view.AutoFit());
    EXPECT_TRUE(view.AutoShrink());
    EXPECT_TRUE(view.Bitmap().isNull());

    ASSERT_TRUE(view.LoadFromFile(SaveWithQt(MakeTestPicture(64, 48), "view.png")));
    EXPECT_EQ(view.Bitmap().size(), QSize(64, 48));
    EXPECT_TRUE(view.LastError().isEmpty());
    // 64 x 48 in 200 x 200 scales by 200/64 = 3.125 to 200 x 150, so the default auto-fit places
    // it at y = 25.
    EXPECT_EQ(view.PictureRect(), QRect(0, 25, 200, 150));

    // A failed load leaves the view cleared, whatever it held before.
    const QString broken = TempFilePath("broken.jpg");
    // Sixteen bytes under a .jpg name that do not make a whole picture, loaded right after a good
    // one.
    WriteAll(broken, QByteArray("\xFF\xD8\xFF\xE0 not really", 16));
    EXPECT_FALSE(view.LoadFromFile(broken));
    EXPECT_TRUE(view.Bitmap().isNull());
    EXPECT_FALSE(view.LastError().isEmpty());

    QImage frame = MakeTestPicture(32, 24);
    view.AssignBitmap(frame);
    EXPECT_EQ(view.Bitmap(), frame);
    frame.fill(Qt::black); // the view holds its own copy
    EXPECT_NE(view.Bitmap(), frame);

    // The movie view's frame is a 24-bit bitmap of its own kind.
    const TIEBitmap movieFrame(MakeTestPicture(16, 12));
    // The TIEBitmap overload of AssignBitmap must give the same stored image as the bitmap's own
    // Image().
    view.AssignBitmap(movieFrame);
    EXPECT_EQ(view.Bitmap(), movieFrame.Image());

    view.Clear();
    EXPECT_TRUE(view.Bitmap().isNull());
    EXPECT_EQ(view.Bitmap().width(), 0);
}

TEST(ImageEnVect, PaintsThePictureFittedOnItsBackground)
{
    TImageEnVect view;
    view.resize(100, 100);
    view.SetBackground(Qt::white);
    view.AssignBitmap(MakeTestPicture(40, 20));
    const QImage shot = view.grab().toImage();
    // 40 x 20 in 100 x 100 scales by 2.5 to 100 x 50 at y = 25, so row 5 is background. (10, 40)
    // maps to picture pixel (4, 6), in the red top-left quadrant. (90, 70) maps to (36, 18), in
    // the blue bottom-right quadrant.
    EXPECT_EQ(shot.pixelColor(50, 5), QColor(Qt::white)); // above the fitted picture
    EXPECT_LE(ColourDistance(shot.pixel(10, 40), qRgb(230, 20, 20)), 10);
    EXPECT_LE(ColourDistance(shot.pixel(90, 70), qRgb(20, 20, 230)), 10);

    view.Clear();
    const QImage cleared = view.grab().toImage();
    // After Clear, no picture is drawn, so even the centre shows the background.
    EXPECT_EQ(cleared.pixelColor(50, 50), QColor(Qt::white));
}

TEST(ImageEnVect, ProcFlipsTheViewsOwnBitmap)
{
    TImageEnVect view;
    const QImage picture = MakeTestPicture(8, 6);
    view.AssignBitmap(picture);
    view.Proc().Flip(fdVertical);
    view.Proc().Flip(fdHorizontal);
    // A vertical then a horizontal flip equals mirroring both ways; the two flips in reverse order
    // restore the picture exactly.
    EXPECT_EQ(view.Bitmap(), picture.mirrored(true, true));
    view.Proc().Flip(fdHorizontal);
    view.Proc().Flip(fdVertical);
    EXPECT_EQ(view.Bitmap(), picture);
}

} // namespace
