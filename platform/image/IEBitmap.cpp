/*
 * Keeps one QImage in Format_RGB888 at every entry point, so pixel access can assume three bytes
 * per pixel in R, G, B order; a null image is the empty bitmap, and each accessor checks for it.
 */
#include "platform/image/IEBitmap.h"

TIEBitmap::TIEBitmap(int width, int height, const QColor& fill)
{
    Allocate(width, height, fill);
}

void TIEBitmap::Allocate(int width, int height, const QColor& fill)
{
    // Sizes of zero or less give the null image rather than a zero-sized allocation.
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, QImage::Format_RGB888);
    // QImage stays null when it could not allocate, so the fill is skipped then.
    if (!image_.isNull())
        image_.fill(fill);
}

void TIEBitmap::Fill(const QColor& color)
{
    if (!image_.isNull())
        image_.fill(color);
}

void TIEBitmap::Assign(const QImage& source)
{
    if (source.isNull())
        image_ = QImage();
    else if (source.format() == QImage::Format_RGB888)
        image_ = source;
    else
        image_ = source.convertToFormat(QImage::Format_RGB888);
}

uchar* TIEBitmap::ScanLine(int y)
{
    // A null image has height 0, so every row is out of range.
    if (y < 0 || y >= image_.height())
        return nullptr;
    return image_.scanLine(y);
}

const uchar* TIEBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= image_.height())
        return nullptr;
    return image_.constScanLine(y);
}

QColor TIEBitmap::Pixel(int x, int y) const
{
    if (!image_.valid(x, y))
        return {};
    // Three bytes per pixel: x = 2 starts at byte 6 of the row.
    const uchar* p = image_.constScanLine(y) + 3 * x;
    return QColor(p[0], p[1], p[2]);
}

void TIEBitmap::SetPixel(int x, int y, const QColor& color)
{
    if (!image_.valid(x, y))
        return;
    uchar* p = image_.scanLine(y) + 3 * x;
    p[0] = static_cast<uchar>(color.red());
    p[1] = static_cast<uchar>(color.green());
    p[2] = static_cast<uchar>(color.blue());
}
