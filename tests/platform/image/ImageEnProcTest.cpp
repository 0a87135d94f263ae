#include "platform/image/ImageEnProc.h"

#include <QTransform>
#include <gtest/gtest.h>

namespace {

// 3 x 2 with every pixel distinct, so any wrong mirror shows.
QImage Distinct(QImage::Format format)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x, ++n)
            image.setPixel(x, y, qRgba(40 * n, 255 - 30 * n, 7 * n, 255));
    return image.convertToFormat(format);
}

class Flips : public testing::TestWithParam<QImage::Format>
{
};

TEST_P(Flips, MirrorInPlaceAndTurnByHalfARound)
{
    const QImage original = Distinct(GetParam());

    QImage v = original;
    FlipBitmap(v, fdVertical);
    QImage h = original;
    FlipBitmap(h, fdHorizontal);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(v.pixel(x, y), original.pixel(x, 1 - y));
            EXPECT_EQ(h.pixel(x, y), original.pixel(2 - x, y));
        }
    EXPECT_EQ(v.format(), original.format());

    // The card drawing turns a picture by a vertical then a horizontal flip,
    // and back by the two in the other order.
    QImage turned = original;
    FlipBitmap(turned, fdVertical);
    FlipBitmap(turned, fdHorizontal);
    EXPECT_EQ(turned, original.transformed(QTransform().rotate(180)));
    FlipBitmap(turned, fdHorizontal);
    FlipBitmap(turned, fdVertical);
    EXPECT_EQ(turned, original);
}

INSTANTIATE_TEST_SUITE_P(Formats, Flips,
                         testing::Values(QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_RGB32));

TEST(ImageEnProc, FlipsTheAttachedBitmapAndReportsTheChange)
{
    QImage bitmap = Distinct(QImage::Format_RGB888);
    const QImage original = bitmap;
    int changes = 0;
    TImageEnProc proc(&bitmap, [&changes] { ++changes; });
    proc.Flip(fdHorizontal);
    EXPECT_EQ(bitmap, original.mirrored(true, false));
    EXPECT_EQ(changes, 1);
    // The original copy is untouched: flipping detaches a shared bitmap.
    EXPECT_EQ(original, Distinct(QImage::Format_RGB888));

    QImage empty;
    TImageEnProc onEmpty(&empty);
    onEmpty.Flip(fdVertical);
    EXPECT_TRUE(empty.isNull());
    TImageEnProc detached;
    detached.Flip(fdVertical); // nothing attached: nothing happens
}

} // namespace
