#pragma once

#include <QImage>
#include <functional>

// Mirror directions of the image-processing object: fdVertical turns the
// picture upside down, fdHorizontal swaps left and right. A vertical flip
// followed by a horizontal one turns a picture by 180 degrees.
enum TFlipDir
{
    fdHorizontal,
    fdVertical
};

// Mirrors a bitmap in place.
void FlipBitmap(QImage& bitmap, TFlipDir direction);

// The processing object of an image view: works on the bitmap the view holds
// and tells the view to repaint afterwards.
class TImageEnProc
{
public:
    TImageEnProc() = default;
    explicit TImageEnProc(QImage* bitmap, std::function<void()> changed = {})
        : bitmap_(bitmap), changed_(std::move(changed))
    {
    }

    void AttachBitmap(QImage* bitmap) { bitmap_ = bitmap; }
    QImage* AttachedBitmap() const { return bitmap_; }

    void Flip(TFlipDir direction);

private:
    QImage* bitmap_ = nullptr;
    std::function<void()> changed_;
};
