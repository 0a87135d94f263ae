/*
 * Fits a loaded or assigned picture into the widget: FitPictureRect works out a centred target
 * from the picture size, the widget size and the two fit flags, and paintEvent draws the bitmap
 * there over the background. Each setter and each bitmap change calls update(), so painting always
 * uses the current state.
 */
#include "platform/image/ImageEnVect.h"

#include "platform/image/ImageLoader.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

QRect FitPictureRect(const QSize& picture, const QSize& area, bool autoFit, bool autoShrink)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // The largest scale at which both sides fit: a 400 x 300 picture in a 200 x 150 view gives 0.5
    // and the rect (0, 0, 200, 150).
    const double fit =
        std::min(double(area.width()) / picture.width(), double(area.height()) / picture.height());
    double scale = 1.0;
    if (autoFit)
        scale = fit;
    else if (autoShrink)
        scale = std::min(fit, 1.0);
    // Rounded and at least one pixel, so a very large shrink never yields an empty rect.
    const int w = std::max(1, int(std::lround(picture.width() * scale)));
    const int h = std::max(1, int(std::lround(picture.height() * scale)));
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

TImageEnVect::TImageEnVect(QWidget* parent) : QWidget(parent), background_(palette().color(QPalette::Window))
{
    // paintEvent covers the updated region with the background itself, so Qt need not erase it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageEnVect::SetAutoFit(bool on)
{
    autoFit_ = on;
    update();
}

void TImageEnVect::SetAutoShrink(bool on)
{
    autoShrink_ = on;
    update();
}

void TImageEnVect::SetBackground(const QColor& colour)
{
    background_ = colour;
    update();
}

void TImageEnVect::AssignBitmap(const QImage& source)
{
    bitmap_ = source;
    update();
}

void TImageEnVect::Clear()
{
    bitmap_ = QImage();
    update();
}

bool TImageEnVect::LoadFromFile(const QString& fileName)
{
    kinemo::image::ImageLoadResult result = kinemo::image::LoadImageFile(fileName);
    bitmap_ = result.image;
    lastError_ = result.error;
    update();
    return result.ok();
}

QRect TImageEnVect::PictureRect() const
{
    return FitPictureRect(bitmap_.size(), size(), autoFit_, autoShrink_);
}

void TImageEnVect::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), background_);
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, bitmap_);
}
