#pragma once

#include "platform/image/IEBitmap.h"
#include "platform/image/ImageEnProc.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

// Where a picture of `picture` size shows in an `area`-sized view, centred.
// autoShrink shrinks pictures larger than the view; autoFit also enlarges
// smaller ones; with neither the picture shows at its own size.
QRect FitPictureRect(const QSize& picture, const QSize& area, bool autoFit, bool autoShrink);

// The view that shows the cover and back pictures. Its bitmap is the picture
// the card drawing uses; a cleared view holds an empty (0 x 0) bitmap and
// shows only its background colour.
class TImageEnVect : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool AutoFit READ AutoFit WRITE SetAutoFit)
    Q_PROPERTY(bool AutoShrink READ AutoShrink WRITE SetAutoShrink)
    Q_PROPERTY(QColor Background READ Background WRITE SetBackground)

public:
    explicit TImageEnVect(QWidget* parent = nullptr);

    bool AutoFit() const { return autoFit_; }
    void SetAutoFit(bool on);
    bool AutoShrink() const { return autoShrink_; }
    void SetAutoShrink(bool on);
    QColor Background() const { return background_; }
    void SetBackground(const QColor& colour);

    // The picture itself. After changing it through this reference, call Update().
    QImage& Bitmap() { return bitmap_; }
    const QImage& Bitmap() const { return bitmap_; }

    // Copies another bitmap (a picture, or the movie view's frame) into this
    // view's bitmap and repaints.
    void AssignBitmap(const QImage& source);
    void AssignBitmap(const TIEBitmap& source) { AssignBitmap(source.Image()); }

    // Empties the picture; the view shows its background colour.
    void Clear();

    // Loads a picture file, the reader chosen from the file's name. On failure
    // the view is left cleared and LastError() says why.
    bool LoadFromFile(const QString& fileName);
    QString LastError() const { return lastError_; }

    // The processing object working on this view's bitmap.
    TImageEnProc& Proc() { return proc_; }

    void Update() { update(); }

    // Where the picture is drawn in the view's current size.
    QRect PictureRect() const;

    QSize sizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bitmap_;
    QColor background_;
    QString lastError_;
    bool autoFit_ = true;
    bool autoShrink_ = true;
    TImageEnProc proc_{&bitmap_, [this] { update(); }};
};
