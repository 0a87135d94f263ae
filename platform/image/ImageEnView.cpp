/*
 * Shows a TIEBitmap centred over the background, scaled either by a stored zoom or, with AutoFit,
 * by a zoom worked out again from the picture and widget sizes at every paint. The movie player is
 * made on first use as a child object, and its notifications are re-emitted as the view's own
 * signals; copying frames is left to the handler.
 */
#include "platform/image/ImageEnView.h"

#include "platform/media/IEDirectShow.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

double FitZoom(QSize image, QSize view, bool stretch, bool shrink)
{
    if (image.width() <= 0 || image.height() <= 0 || view.width() <= 0 || view.height() <= 0)
        return 1.0;
    const double zoom =
        std::min(double(view.width()) / image.width(), double(view.height()) / image.height());
    // For example, a 640 x 480 picture in a 320 x 240 view gives 0.5, which becomes 1.0 without
    // shrink.
    if (zoom > 1.0 && !stretch)
        return 1.0;
    if (zoom < 1.0 && !shrink)
        return 1.0;
    return zoom;
}

TImageEnView::TImageEnView(QWidget* parent) : QWidget(parent), background_(palette().color(QPalette::Window))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TImageEnView::~TImageEnView() = default;

void TImageEnView::SetBackground(const QColor& color)
{
    background_ = color;
    update();
}

void TImageEnView::SetAutoFit(bool on)
{
    autoFit_ = on;
    update();
}

void TImageEnView::SetAutoStretch(bool on)
{
    autoStretch_ = on;
    update();
}

void TImageEnView::SetAutoShrink(bool on)
{
    autoShrink_ = on;
    update();
}

void TImageEnView::Clear()
{
    bitmap_.Fill(background_);
    update();
}

void TImageEnView::Update()
{
    update();
}

void TImageEnView::Fit()
{
    // Allows both stretching and shrinking whatever the flags say; while AutoFit is on, painting
    // ignores the stored zoom.
    zoom_ = FitZoom(QSize(bitmap_.Width(), bitmap_.Height()), size(), true, true);
    update();
}

double TImageEnView::Zoom() const
{
    return EffectiveZoom() * 100.0;
}

void TImageEnView::SetZoom(double percent)
{
    // Zero, negative and NaN percentages leave the zoom unchanged.
    if (percent > 0) {
        zoom_ = percent / 100.0;
        update();
    }
}

double TImageEnView::EffectiveZoom() const
{
    if (autoFit_)
        return FitZoom(QSize(bitmap_.Width(), bitmap_.Height()), size(), autoStretch_, autoShrink_);
    return zoom_;
}

TIEDirectShow* TImageEnView::DShowParams()
{
    if (!player_) {
        player_ = new TIEDirectShow(this);
        // The lambdas pass the view, not the player, as the sender.
        connect(player_, &TIEDirectShow::NewFrame, this, [this] { emit OnDShowNewFrame(this); });
        connect(player_, &TIEDirectShow::GraphEvent, this, [this] { emit OnDShowEvent(this); });
    }
    return player_;
}

TImageEnView::TIOParams TImageEnView::IOParams() const
{
    if (!player_)
        return {};
    return {player_->VideoWidth(), player_->VideoHeight()};
}

void TImageEnView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (bitmap_.IsEmpty())
        return;
    const double zoom = EffectiveZoom();
    const QSizeF shown(bitmap_.Width() * zoom, bitmap_.Height() * zoom);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    // Smoothing is used only when shrinking, so enlarged pixels stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1.0);
    painter.drawImage(target, bitmap_.Image());
}

void TImageEnView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With AutoFit the zoom depends on the widget size, so a resize has to repaint.
    update();
}
