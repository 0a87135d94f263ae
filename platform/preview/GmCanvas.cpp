/*
 * Records drawing calls as objects on a preview page instead of painting them. Add does the shared
 * work: it fetches the current page, converts coordinates to inches, and offsets them by the
 * margin when coordinates count from margins. It also stamps the current pen, brush and font, and
 * each drawing call then fills its own fields on the returned object. Save and Restore stack those
 * settings.
 */
#include "platform/preview/GmCanvas.h"

#include <utility>

namespace {

double Inches(TGmMeasurement unit, double value)
{
    return static_cast<double>(GmConvertValue(unit, gmInches, value));
}

} // namespace

QSizeF TGmPage::SizeInches() const
{
    // A landscape page swaps width and height, so 8.5 by 11 inches becomes 11 by 8.5.
    QSizeF size = PaperSize == TGmPaperSize::Custom ? CustomSize : GmPaperSizeInches(PaperSize);
    if (Orientation == gmLandscape)
        size.transpose();
    return size;
}

TGmCanvas::TGmCanvas(std::function<TGmPage*()> pageSource, std::function<double()> marginInches,
                     std::function<void()> changed)
    : m_pageSource(std::move(pageSource)), m_marginInches(std::move(marginInches)),
      m_changed(std::move(changed))
{
}

void TGmCanvas::Save()
{
    m_saved.push_back(State{m_coords, Pen, Brush, Font});
}

void TGmCanvas::Restore()
{
    // A Restore without a matching Save leaves the settings unchanged.
    if (m_saved.empty())
        return;
    const State s = m_saved.back();
    m_saved.pop_back();
    m_coords = s.Coords;
    Pen = s.Pen;
    Brush = s.Brush;
    Font = s.Font;
}

double TGmCanvas::OriginInches() const
{
    // Only margin-based coordinates with a margin source are offset; every other case records
    // positions unshifted.
    if (m_coords == gmFromMargins && m_marginInches)
        return m_marginInches();
    return 0;
}

TGmDrawObject& TGmCanvas::Add(TGmObjectKind kind, double x1, double y1, double x2, double y2,
                              TGmMeasurement unit)
{
    // With no current page the call records nothing and returns this reset placeholder. The
    // caller's follow-up writes of corner, text or picture land here and are wiped by the next
    // pageless call.
    static TGmDrawObject discarded;
    TGmPage* page = m_pageSource ? m_pageSource() : nullptr;
    if (!page) {
        discarded = TGmDrawObject();
        return discarded;
    }
    const double o = OriginInches();
    auto in = [unit](double v) { return Inches(unit, v); };
    TGmDrawObject obj;
    obj.Kind = kind;
    // Both corners get the same origin on each axis. With a 0.5 inch margin, an inch-based Line(1,
    // 1, 2, 2) records the rectangle from (1.5, 1.5) to (2.5, 2.5).
    obj.Rect.setCoords(in(x1) + o, in(y1) + o, in(x2) + o, in(y2) + o);
    obj.Pen = Pen;
    obj.Brush = Brush;
    obj.Font = Font;
    page->Objects.push_back(std::move(obj));
    // Only schedules a repaint, so the caller may still complete the object.
    Changed();
    // The reference is to the object as stored in the page, so the caller's later assignments
    // change what gets drawn.
    return page->Objects.back();
}

void TGmCanvas::Line(double x1, double y1, double x2, double y2, TGmMeasurement unit)
{
    Add(TGmObjectKind::Line, x1, y1, x2, y2, unit);
}

void TGmCanvas::Rectangle(double x1, double y1, double x2, double y2, TGmMeasurement unit)
{
    Add(TGmObjectKind::Rectangle, x1, y1, x2, y2, unit);
}

void TGmCanvas::RoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                          TGmMeasurement unit)
{
    TGmDrawObject& o = Add(TGmObjectKind::RoundRect, x1, y1, x2, y2, unit);
    // The corner is a size, so it is converted to inches but not shifted by the origin.
    o.Corner = QSizeF(Inches(unit, x3), Inches(unit, y3));
}

void TGmCanvas::Ellipse(double x1, double y1, double x2, double y2, TGmMeasurement unit)
{
    Add(TGmObjectKind::Ellipse, x1, y1, x2, y2, unit);
}

void TGmCanvas::TextOut(double x, double y, const QString& text, TGmMeasurement unit, double angleDegrees)
{
    // Text is anchored at a point, so its rectangle has zero size at (x, y).
    TGmDrawObject& o = Add(TGmObjectKind::Text, x, y, x, y, unit);
    o.Text = text;
    o.Angle = angleDegrees;
}

void TGmCanvas::TextBox(double x1, double y1, double x2, double y2, const QString& text, TGmHorzAlign horz,
                        TGmVertAlign vert, double margin, TGmMeasurement unit)
{
    TGmDrawObject& o = Add(TGmObjectKind::TextBox, x1, y1, x2, y2, unit);
    o.Text = text;
    o.HorzAlign = horz;
    o.VertAlign = vert;
    o.Margin = Inches(unit, margin);
}

void TGmCanvas::StretchDraw(double x1, double y1, double x2, double y2, const QImage& picture,
                            TGmMeasurement unit)
{
    TGmDrawObject& o = Add(TGmObjectKind::Picture, x1, y1, x2, y2, unit);
    // Shared, not copied: QImage copies its pixels on the next write, so the caller changing its bitmap
    // later (the next movie frame) leaves the recorded picture as it was. A copy of every card's frame cost
    // more than decoding it.
    o.Picture = picture;
}

void TGmCanvas::StretchDraw(double x1, double y1, double x2, double y2, std::function<QImage()> makePicture,
                            TGmMeasurement unit)
{
    // Only the function is stored; no picture is made here.
    Add(TGmObjectKind::Picture, x1, y1, x2, y2, unit).MakePicture = std::move(makePicture);
}

void TGmCanvas::ClipRect(double x1, double y1, double x2, double y2, TGmMeasurement unit)
{
    Add(TGmObjectKind::ClipRect, x1, y1, x2, y2, unit);
}

void TGmCanvas::ClipRoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                              TGmMeasurement unit)
{
    TGmDrawObject& o = Add(TGmObjectKind::ClipRoundRect, x1, y1, x2, y2, unit);
    o.Corner = QSizeF(Inches(unit, x3), Inches(unit, y3));
}

void TGmCanvas::ClipEllipse(double x1, double y1, double x2, double y2, TGmMeasurement unit)
{
    Add(TGmObjectKind::ClipEllipse, x1, y1, x2, y2, unit);
}

void TGmCanvas::RemoveClipRgn()
{
    Add(TGmObjectKind::RemoveClip, 0, 0, 0, 0, gmInches);
}

void TGmCanvas::MarkLastObjectPreviewOnly()
{
    TGmPage* page = m_pageSource ? m_pageSource() : nullptr;
    if (page && !page->Objects.empty())
        page->Objects.back().PreviewOnly = true;
    // Changed runs even when there was no page or no object to mark.
    Changed();
}

const TGmDrawObject* TGmCanvas::LastObject() const
{
    TGmPage* page = m_pageSource ? m_pageSource() : nullptr;
    if (!page || page->Objects.empty())
        return nullptr;
    return &page->Objects.back();
}
