/*
 * Replays a page's recorded objects onto a QPainter, turning each object's inch geometry, pen,
 * brush and font into Qt's. GmPaintPage sets one transform from twips to device pixels, so every
 * helper multiplies inches by 1440 and sizes fonts and pen widths in that same unit. Objects are
 * painted in recording order, and a clip object limits every object after it until a RemoveClip or
 * another clip replaces it. When painting for the printer, preview-only objects, the white paper
 * and the margin frame are left out.
 */
#include "platform/preview/GmPagePainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// The painter works in twips: fine enough for every unit and whole numbers for
// font sizes in points.
constexpr double kLogical = 1440.0;

// Normalized so a rectangle recorded with its corners swapped (x2 < x1) still paints and clips at
// the same place.
QRectF ToLogical(const QRectF& inches)
{
    return QRectF(QPointF(inches.left() * kLogical, inches.top() * kLogical),
                  QPointF(inches.right() * kLogical, inches.bottom() * kLogical))
        .normalized();
}

QPen MakePen(const TGmPen& pen)
{
    if (pen.Style == TGmPenStyle::Clear)
        return QPen(Qt::NoPen);
    QPen p(pen.Color);
    // Width is in 1/96 in; 0 stays 0, Qt's thinnest (cosmetic) line.
    p.setWidthF(pen.Width > 0 ? pen.Width * kLogical / 96.0 : 0.0);
    switch (pen.Style) {
    case TGmPenStyle::Dash:
        p.setStyle(Qt::DashLine);
        break;
    case TGmPenStyle::Dot:
        p.setStyle(Qt::DotLine);
        break;
    case TGmPenStyle::DashDot:
        p.setStyle(Qt::DashDotLine);
        break;
    case TGmPenStyle::DashDotDot:
        p.setStyle(Qt::DashDotDotLine);
        break;
    default:
        p.setStyle(Qt::SolidLine);
        break;
    }
    // Gives rectangles square corners instead of Qt's default bevelled joins.
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

QBrush MakeBrush(const TGmBrush& brush)
{
    switch (brush.Style) {
    case TGmBrushStyle::Clear:
        return QBrush(Qt::NoBrush);
    case TGmBrushStyle::Horizontal:
        return QBrush(brush.Color, Qt::HorPattern);
    case TGmBrushStyle::Vertical:
        return QBrush(brush.Color, Qt::VerPattern);
    case TGmBrushStyle::FDiagonal:
        return QBrush(brush.Color, Qt::FDiagPattern);
    case TGmBrushStyle::BDiagonal:
        return QBrush(brush.Color, Qt::BDiagPattern);
    case TGmBrushStyle::Cross:
        return QBrush(brush.Color, Qt::CrossPattern);
    case TGmBrushStyle::DiagCross:
        return QBrush(brush.Color, Qt::DiagCrossPattern);
    default:
        return QBrush(brush.Color, Qt::SolidPattern);
    }
}

QFont MakeFont(const TGmFont& font)
{
    QFont f(font.Name);
    // Pixel size in the painter's logical units: points are twentieths here.
    f.setPixelSize(qMax(1, qRound(font.Size * kLogical / 72.0)));
    f.setBold(font.Style & gmFsBold);
    f.setItalic(font.Style & gmFsItalic);
    f.setUnderline(font.Style & gmFsUnderline);
    f.setStrikeOut(font.Style & gmFsStrikeOut);
    // Metrics must not follow the device's hinting at one zoom or another.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString PlainLineBreaks(QString text)
{
    // CRLF pairs are replaced before lone CRs, so a CRLF becomes one line break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QPainterPath ShapePath(const TGmDrawObject& o)
{
    QPainterPath path;
    const QRectF r = ToLogical(o.Rect);
    switch (o.Kind) {
    case TGmObjectKind::ClipRoundRect:
        // Corner holds the full width and height of the corner ellipse, while Qt takes radii,
        // hence the halving; drawing a RoundRect halves it the same way.
        path.addRoundedRect(r, o.Corner.width() * kLogical / 2, o.Corner.height() * kLogical / 2);
        break;
    case TGmObjectKind::ClipEllipse:
        path.addEllipse(r);
        break;
    default:
        path.addRect(r);
        break;
    }
    return path;
}

} // namespace

void GmPaintPage(QPainter& painter, const TGmPage& page, const TGmPaintOptions& options)
{
    // Saved and restored around the whole page, so the caller's transform, pen, brush, font and
    // clip are unchanged afterwards.
    painter.save();
    painter.translate(options.Offset);
    // Example: at 96 dpi a twip is 96/1440 of a device pixel, so one inch spans 96 pixels; zoom is
    // already folded into the dpi the caller passes.
    painter.scale(options.DpiX / kLogical, options.DpiY / kLogical);

    const QSizeF sizeIn = page.SizeInches();
    const QRectF pageRect(0, 0, sizeIn.width() * kLogical, sizeIn.height() * kLogical);

    if (!options.ForPrinter) {
        painter.fillRect(pageRect, Qt::white);
        if (options.ShowMargins) {
            const double m = options.MarginInches * kLogical;
            QPen marginPen(QColor(192, 192, 192), 0, Qt::DotLine); // silver, one device pixel
            painter.setPen(marginPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(pageRect.adjusted(m, m, -m, -m));
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Nothing drawn past the paper's edge shows, and each clip object below starts again from this
    // rectangle.
    painter.setClipRect(pageRect);

    for (const TGmDrawObject& o : page.Objects) {
        if (options.ForPrinter && o.PreviewOnly)
            continue;
        const QRectF r = ToLogical(o.Rect);
        switch (o.Kind) {
        case TGmObjectKind::Line:
            painter.setPen(MakePen(o.Pen));
            // A line reads its two points straight from Rect without normalizing, so it runs from
            // (x1, y1) to (x2, y2) as recorded.
            painter.drawLine(QPointF(o.Rect.left() * kLogical, o.Rect.top() * kLogical),
                             QPointF(o.Rect.right() * kLogical, o.Rect.bottom() * kLogical));
            break;
        case TGmObjectKind::Rectangle:
            painter.setPen(MakePen(o.Pen));
            painter.setBrush(MakeBrush(o.Brush));
            painter.drawRect(r);
            break;
        case TGmObjectKind::RoundRect:
            painter.setPen(MakePen(o.Pen));
            painter.setBrush(MakeBrush(o.Brush));
            painter.drawRoundedRect(r, o.Corner.width() * kLogical / 2, o.Corner.height() * kLogical / 2);
            break;
        case TGmObjectKind::Ellipse:
            painter.setPen(MakePen(o.Pen));
            painter.setBrush(MakeBrush(o.Brush));
            painter.drawEllipse(r);
            break;
        case TGmObjectKind::Text: {
            painter.setFont(MakeFont(o.Font));
            painter.setPen(o.Font.Color);
            const QFontMetricsF fm(painter.font());
            painter.save();
            painter.translate(o.Rect.left() * kLogical, o.Rect.top() * kLogical);
            // Turns about the text's top-left point; drawText takes a baseline point, so the
            // ascent offset puts (x, y) at the top of the text.
            painter.rotate(-o.Angle); // angles turn counter-clockwise
            painter.drawText(QPointF(0, fm.ascent()), PlainLineBreaks(o.Text));
            painter.restore();
            break;
        }
        case TGmObjectKind::TextBox: {
            // Drawn with no brush, so whatever was painted under the box stays visible.
            if (o.Pen.Style != TGmPenStyle::Clear) {
                painter.setPen(MakePen(o.Pen));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            const double m = o.Margin * kLogical;
            const QRectF inner = r.adjusted(m, m, -m, -m);
            int flags = Qt::TextWordWrap;
            flags |= o.HorzAlign == TGmHorzAlign::Center  ? Qt::AlignHCenter
                     : o.HorzAlign == TGmHorzAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft;
            flags |= o.VertAlign == TGmVertAlign::Center   ? Qt::AlignVCenter
                     : o.VertAlign == TGmVertAlign::Bottom ? Qt::AlignBottom
                                                           : Qt::AlignTop;
            painter.setFont(MakeFont(o.Font));
            painter.setPen(o.Font.Color);
            painter.drawText(inner, flags, PlainLineBreaks(o.Text));
            break;
        }
        case TGmObjectKind::Picture:
            // A made picture lives only for this statement and is released afterwards; a null
            // image paints nothing.
            if (const QImage picture = o.PictureToPaint(); !picture.isNull())
                painter.drawImage(r, picture);
            break;
        case TGmObjectKind::ClipRect:
        case TGmObjectKind::ClipRoundRect:
        case TGmObjectKind::ClipEllipse:
            // Each clip replaces the one before: reset to the page, then intersect with the shape,
            // so clips never nest.
            painter.setClipRect(pageRect);
            painter.setClipPath(ShapePath(o), Qt::IntersectClip);
            break;
        case TGmObjectKind::RemoveClip:
            painter.setClipRect(pageRect);
            break;
        }
    }
    painter.restore();
}
