#pragma once

#include "platform/image/IEBitmap.h"
#include "platform/image/ImageEnProc.h"

#include <QColor>
#include <QWidget>
class TIEDirectShow;

// The zoom (1.0 = one picture pixel per screen pixel) that fits `image` into `view` keeping its shape.
// Without `stretch` a small picture keeps its size, without `shrink` a large one does.
double FitZoom(QSize image, QSize view, bool stretch, bool shrink);

// A view of one 24-bit picture, and the movie view: its movie player (made on first use) posts new-frame
// and graph notifications that arrive here as the signals OnDShowNewFrame and OnDShowEvent. The view never
// draws a frame by itself: the handler copies the player's frame into IEBitmap() and calls Update().
class TImageEnView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor Background READ Background WRITE SetBackground)
    Q_PROPERTY(bool AutoFit READ AutoFit WRITE SetAutoFit)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(bool AutoShrink READ AutoShrink WRITE SetAutoShrink)
public:
    // Size of the picture the I/O side holds: the open movie's frame size.
    struct TIOParams
    {
        int Width = 0;
        int Height = 0;
    };

    explicit TImageEnView(QWidget* parent = nullptr);
    ~TImageEnView() override;

    TIEBitmap* IEBitmap() { return &bitmap_; }
    const TIEBitmap* IEBitmap() const { return &bitmap_; }

    QColor Background() const { return background_; }
    void SetBackground(const QColor& color);
    // With AutoFit the picture is refitted whenever it or the view changes size.
    bool AutoFit() const { return autoFit_; }
    void SetAutoFit(bool on);
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool on);
    bool AutoShrink() const { return autoShrink_; }
    void SetAutoShrink(bool on);

    // The picture becomes the background colour (its size stays) and the view repaints.
    void Clear();
    // Repaints after the bitmap changed.
    void Update();
    // Zooms so the whole picture fits the view.
    void Fit();
    // Current zoom in percent.
    double Zoom() const;
    void SetZoom(double percent);

    // The processing object working on this view's bitmap.
    TImageEnProc& Proc() { return proc_; }

    // The movie player; created on first use and kept for the life of the view.
    TIEDirectShow* DShowParams();
    TIOParams IOParams() const;

    QSize sizeHint() const override { return {320, 240}; }

signals:
    // A frame (or a graph event, fetched with DShowParams()->GetEventCode()) is waiting; sender is the view.
    void OnDShowNewFrame(QObject* sender);
    void OnDShowEvent(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double EffectiveZoom() const;

    TIEBitmap bitmap_;
    QColor background_;
    bool autoFit_ = false;
    bool autoStretch_ = false;
    bool autoShrink_ = false;
    double zoom_ = 1.0;
    TIEDirectShow* player_ = nullptr; // child object
    TImageEnProc proc_{&bitmap_.Image(), [this] { update(); }};
};
