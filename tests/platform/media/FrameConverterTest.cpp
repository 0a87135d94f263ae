#include "platform/media/FrameConverter.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

using kinemo::media::DecodedPicture;
using kinemo::media::TFrameConverter;

namespace {

// A picture of one colour in planar 4:2:0, its planes kept alive with it.
struct Yuv420
{
    Yuv420(int width, int height, int y, int u, int v, int format = AV_PIX_FMT_YUV420P)
        : luma(size_t(width) * height, uint8_t(y)),
          blue(size_t((width + 1) / 2) * ((height + 1) / 2), uint8_t(u)),
          red(blue.size(), uint8_t(v)), planes{luma.data(), blue.data(), red.data(), nullptr},
          strides{width, (width + 1) / 2, (width + 1) / 2, 0}
    {
        picture.planes = planes;
        picture.strides = strides;
        picture.width = width;
        picture.height = height;
        picture.pixelFormat = format;
    }
    std::vector<uint8_t> luma, blue, red;
    const uint8_t* planes[4];
    int strides[4];
    DecodedPicture picture;
};

struct ColourCase
{
    const char* what;
    int width, height;
    int format, colorSpace, colorRange;
    int y, u, v;
    QRgb expected;
};

class ConvertsColours : public testing::TestWithParam<ColourCase>
{
};

} // namespace

// The matrix and range decide what a YUV triple means: red in one matrix is another colour in the other.
TEST_P(ConvertsColours, AsTheMatrixAndRangeSay)
{
    const ColourCase& c = GetParam();
    Yuv420 source(c.width, c.height, c.y, c.u, c.v, c.format);
    source.picture.colorSpace = c.colorSpace;
    source.picture.colorRange = c.colorRange;
    TFrameConverter converter;
    const QImage image = converter.ToRgb(source.picture, c.width, c.height);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    for (const QPoint at :
         {QPoint(0, 0), QPoint(c.width / 2, c.height / 2), QPoint(c.width - 1, c.height - 1)}) {
        const QRgb pixel = image.pixel(at);
        EXPECT_NEAR(qRed(pixel), qRed(c.expected), 4) << c.what;
        EXPECT_NEAR(qGreen(pixel), qGreen(c.expected), 4) << c.what;
        EXPECT_NEAR(qBlue(pixel), qBlue(c.expected), 4) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertsColours,
    testing::Values(ColourCase{"limited white", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
                               AVCOL_RANGE_UNSPECIFIED, 235, 128, 128, qRgb(255, 255, 255)},
                    ColourCase{"limited black", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
                               AVCOL_RANGE_MPEG, 16, 128, 128, qRgb(0, 0, 0)},
                    // Unspecified matrices: BT.601 below high definition, BT.709 from 720 lines.
                    ColourCase{"BT.601 red, small", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
                               AVCOL_RANGE_UNSPECIFIED, 81, 90, 240, qRgb(255, 0, 0)},
                    ColourCase{"BT.709 red, 720p", 1280, 720, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
                               AVCOL_RANGE_UNSPECIFIED, 63, 102, 240, qRgb(255, 0, 0)},
                    ColourCase{"BT.709 red, small but tagged", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709,
                               AVCOL_RANGE_UNSPECIFIED, 63, 102, 240, qRgb(255, 0, 0)},
                    // Full range, by the format (JPEG-style) or by the tag: the limited range's black and
                    // white are greys there.
                    ColourCase{"full, by format", 320, 240, AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED,
                               AVCOL_RANGE_UNSPECIFIED, 16, 128, 128, qRgb(16, 16, 16)},
                    ColourCase{"full, by tag", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG,
                               AVCOL_RANGE_JPEG, 235, 128, 128, qRgb(235, 235, 235)},
                    // Odd sizes leave the direct routines; every pixel is still written.
                    ColourCase{"odd size", 33, 17, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
                               AVCOL_RANGE_UNSPECIFIED, 81, 90, 240, qRgb(255, 0, 0)}));

TEST(FrameConverter, ScalesToTheSizeAskedForAndFollowsChangesOfSize)
{
    TFrameConverter converter;
    Yuv420 large(64, 48, 235, 128, 128);
    Yuv420 small(32, 24, 16, 128, 128);
    EXPECT_EQ(converter.ToRgb(large.picture, 32, 24).size(), QSize(32, 24));
    const QImage fromSmall = converter.ToRgb(small.picture, 32, 24);
    ASSERT_EQ(fromSmall.size(), QSize(32, 24));
    EXPECT_EQ(qRed(fromSmall.pixel(5, 5)), 0);
    EXPECT_EQ(converter.ToRgb(large.picture, 64, 48).pixel(5, 5), qRgb(255, 255, 255));
}

TEST(FrameConverter, RefusesWhatItCannotRead)
{
    TFrameConverter converter;
    Yuv420 source(32, 24, 100, 128, 128);
    DecodedPicture unknownFormat = source.picture;
    unknownFormat.pixelFormat = -1;
    DecodedPicture noPlanes = source.picture;
    noPlanes.planes = nullptr;
    for (const DecodedPicture& picture : {unknownFormat, noPlanes})
        EXPECT_TRUE(converter.ToRgb(picture, 32, 24).isNull());
    EXPECT_TRUE(converter.ToRgb(source.picture, 0, 24).isNull());
    EXPECT_FALSE(converter.ToRgb(source.picture, 32, 24).isNull());
}

// Buffers are reused only once every holder has let go: a picture still held never changes, one let go of
// gives its memory to the next frame, and pictures live on after the converter and across size changes.
TEST(FrameConverter, ReusesOnlyWhatNobodyHolds)
{
    auto converter = std::make_unique<TFrameConverter>();
    Yuv420 white(32, 24, 235, 128, 128);
    Yuv420 black(32, 24, 16, 128, 128);
    std::vector<QImage> held;
    for (int i = 0; i < 6; ++i)
        held.push_back(converter->ToRgb((i % 2 ? black : white).picture, 32, 24));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(held[size_t(i)].pixel(3, 3), i % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << i;

    std::set<const uchar*> released;
    for (const QImage& picture : held)
        released.insert(picture.constBits());
    held.clear();
    const QImage next = converter->ToRgb(white.picture, 32, 24);
    EXPECT_EQ(next.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(released.count(next.constBits()), 1u);

    // A larger size while a smaller picture is held; that one comes back after the change.
    Yuv420 large(64, 48, 16, 128, 128);
    QImage small = converter->ToRgb(black.picture, 32, 24);
    const QImage big = converter->ToRgb(large.picture, 64, 48);
    small = QImage();
    EXPECT_EQ(converter->ToRgb(large.picture, 64, 48).pixel(63, 47), qRgb(0, 0, 0));
    converter.reset();
    EXPECT_EQ(big.pixel(63, 47), qRgb(0, 0, 0));
    EXPECT_EQ(next.pixel(31, 23), qRgb(255, 255, 255));
}
