#pragma once

#include <QColor>
#include <QImage>

// A 24-bit RGB picture (bytes R, G, B per pixel, rows padded to 4 bytes) over QImage::Format_RGB888.
// Every way in converts, so the picture is always 24-bit RGB whatever it was given.
class TIEBitmap
{
public:
    TIEBitmap() = default;
    TIEBitmap(int width, int height, const QColor& fill = Qt::black);
    explicit TIEBitmap(const QImage& image) { Assign(image); }

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool IsEmpty() const { return image_.isNull(); }

    // New size; the pixels become `fill`. A size of 0 (or less) in either direction empties the bitmap.
    void Allocate(int width, int height, const QColor& fill = Qt::black);
    void Fill(const QColor& color);
    void Assign(const TIEBitmap& source) { image_ = source.image_; }
    void Assign(const QImage& source);
    void Clear() { image_ = QImage(); }

    // Row y: Width() * 3 bytes; nullptr outside the bitmap.
    uchar* ScanLine(int y);
    const uchar* ScanLine(int y) const;
    QColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, const QColor& color);

    // The picture itself, for painting and saving; always Format_RGB888 (or null when empty). Whoever
    // changes it in place (a flip) keeps that format.
    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }

private:
    QImage image_;
};
