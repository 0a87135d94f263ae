/*
 * Mirrors the attached image in place, then calls the change callback, which the views pass in to
 * repaint themselves.
 */
#include "platform/image/ImageEnProc.h"

void FlipBitmap(QImage& bitmap, TFlipDir direction)
{
    if (bitmap.isNull())
        return;
    bitmap.mirror(direction == fdHorizontal, direction == fdVertical);
}

void TImageEnProc::Flip(TFlipDir direction)
{
    if (!bitmap_)
        return;
    FlipBitmap(*bitmap_, direction);
    if (changed_)
        changed_();
}
