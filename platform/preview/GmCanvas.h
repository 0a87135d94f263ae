#pragma once

// The recording canvas of the print preview: every drawing call becomes an
// object of the current page, kept in inches from the page's top-left corner,
// so the same page can be painted on screen and on paper (see GmPagePainter.h).

#include "platform/preview/GmUnits.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

enum class TGmPenStyle
{
    Solid,
    Dash,
    Dot,
    DashDot,
    DashDotDot,
    Clear
};
enum class TGmBrushStyle
{
    Solid,
    Clear,
    Horizontal,
    Vertical,
    FDiagonal,
    BDiagonal,
    Cross,
    DiagCross
};

// Pen width is in screen pixels at actual size (1/96 in), so a line keeps its
// physical thickness on every zoom and on the printer; 0 is the thinnest line
// the device can draw.
struct TGmPen
{
    QColor Color = Qt::black;
    double Width = 1;
    TGmPenStyle Style = TGmPenStyle::Solid;

    bool operator==(const TGmPen& o) const
    {
        return Color == o.Color && Width == o.Width && Style == o.Style;
    }
    bool operator!=(const TGmPen& o) const { return !(*this == o); }
};

struct TGmBrush
{
    QColor Color = Qt::white;
    TGmBrushStyle Style = TGmBrushStyle::Solid;

    bool operator==(const TGmBrush& o) const { return Color == o.Color && Style == o.Style; }
    bool operator!=(const TGmBrush& o) const { return !(*this == o); }
};

// Style bits in the class library's order.
enum TGmFontStyle : unsigned
{
    gmFsBold = 1,
    gmFsItalic = 2,
    gmFsUnderline = 4,
    gmFsStrikeOut = 8
};

struct TGmFont
{
    QString Name = QStringLiteral("Arial");
    double Size = 8;    // points
    unsigned Style = 0; // TGmFontStyle bits
    QColor Color = Qt::black;
    int Charset = 1; // DEFAULT_CHARSET

    bool operator==(const TGmFont& o) const
    {
        return Name == o.Name && Size == o.Size && Style == o.Style && Color == o.Color &&
               Charset == o.Charset;
    }
    bool operator!=(const TGmFont& o) const { return !(*this == o); }
};

enum TGmCoordsRelative
{
    gmFromPage,
    gmFromMargins
};

enum class TGmHorzAlign
{
    Left,
    Center,
    Right
};
enum class TGmVertAlign
{
    Top,
    Center,
    Bottom
};

enum class TGmObjectKind
{
    Line,
    Rectangle,
    RoundRect,
    Ellipse,
    Text,
    TextBox,
    Picture,
    ClipRect,
    ClipRoundRect,
    ClipEllipse,
    RemoveClip
};

// One recorded drawing call. Geometry is in inches from the page's top-left
// corner; the state the call was made with travels with it.
struct TGmDrawObject
{
    TGmObjectKind Kind = TGmObjectKind::Line;
    QRectF Rect;   // two points for a line: topLeft -> (x1, y1), bottomRight -> (x2, y2)
    QSizeF Corner; // corner ellipse of a round rectangle
    TGmPen Pen;
    TGmBrush Brush;
    TGmFont Font;
    QString Text;
    double Angle = 0; // degrees, counter-clockwise, for Text
    TGmHorzAlign HorzAlign = TGmHorzAlign::Left;
    TGmVertAlign VertAlign = TGmVertAlign::Top;
    double Margin = 0; // inner margin of a text box, inches
    QImage Picture;
    // Or a picture made only while the object is painted (see StretchDraw).
    std::function<QImage()> MakePicture;
    bool PreviewOnly = false;

    // The picture to paint: Picture, or one made now.
    QImage PictureToPaint() const { return MakePicture ? MakePicture() : Picture; }

    // Geometry read back in any unit.
    double X1(TGmMeasurement u) const { return In(u, Rect.left()); }
    double Y1(TGmMeasurement u) const { return In(u, Rect.top()); }
    double X2(TGmMeasurement u) const { return In(u, Rect.right()); }
    double Y2(TGmMeasurement u) const { return In(u, Rect.bottom()); }

private:
    static double In(TGmMeasurement u, double inches)
    {
        return static_cast<double>(GmConvertValue(gmInches, u, inches));
    }
};

// One page: its paper and the objects recorded on it.
struct TGmPage
{
    TGmPaperSize PaperSize = TGmPaperSize::A4;
    TGmOrientation Orientation = gmPortrait;
    QSizeF CustomSize; // inches, portrait sense; used when PaperSize is Custom
    std::vector<TGmDrawObject> Objects;

    // Width and height in inches as the page lies (landscape swaps them).
    QSizeF SizeInches() const;
};

class TGmCanvas
{
public:
    // pageSource gives the page being drawn on; marginInches is where
    // gmFromMargins puts the origin.
    // changed is called after every recorded object.
    TGmCanvas(std::function<TGmPage*()> pageSource, std::function<double()> marginInches = {},
              std::function<void()> changed = {});

    TGmPen Pen;
    TGmBrush Brush;
    TGmFont Font;

    TGmCoordsRelative CoordsRelativeTo() const { return m_coords; }
    void SetCoordsRelativeTo(TGmCoordsRelative c) { m_coords = c; }

    // Origin, brush, font and pen.
    void Save();
    void Restore();

    void Line(double x1, double y1, double x2, double y2, TGmMeasurement unit);
    void Rectangle(double x1, double y1, double x2, double y2, TGmMeasurement unit);
    // (x3, y3): width and height of the corner ellipse.
    void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3, TGmMeasurement unit);
    void Ellipse(double x1, double y1, double x2, double y2, TGmMeasurement unit);
    // Top-left of the text at (x, y), turned about that point.
    void TextOut(double x, double y, const QString& text, TGmMeasurement unit, double angleDegrees = 0);
    // Word-wrapped text; framed with the pen unless the pen is clear.
    void TextBox(double x1, double y1, double x2, double y2, const QString& text, TGmHorzAlign horz,
                 TGmVertAlign vert, double margin, TGmMeasurement unit);
    // The canvas keeps the picture as it is now: it shares the pixels, and QImage copies them before the
    // caller's next change (so the picture must own its pixels, as every QImage the program makes does).
    void StretchDraw(double x1, double y1, double x2, double y2, const QImage& picture, TGmMeasurement unit);
    // A picture made each time the page is painted, and let go of once it is: a sheet's cards then hold no
    // image memory of their own, and the images of one sheet after another take the same memory.
    void StretchDraw(double x1, double y1, double x2, double y2, std::function<QImage()> makePicture,
                     TGmMeasurement unit);

    void ClipRect(double x1, double y1, double x2, double y2, TGmMeasurement unit);
    void ClipRoundRect(double x1, double y1, double x2, double y2, double x3, double y3, TGmMeasurement unit);
    void ClipEllipse(double x1, double y1, double x2, double y2, TGmMeasurement unit);
    void RemoveClipRgn();

    // Shows the last recorded object in the preview only; it never reaches the printer.
    void MarkLastObjectPreviewOnly();
    const TGmDrawObject* LastObject() const;

private:
    struct State
    {
        TGmCoordsRelative Coords;
        TGmPen Pen;
        TGmBrush Brush;
        TGmFont Font;
    };

    TGmDrawObject& Add(TGmObjectKind kind, double x1, double y1, double x2, double y2, TGmMeasurement unit);
    void Changed() const
    {
        if (m_changed)
            m_changed();
    }
    double OriginInches() const;

    std::function<TGmPage*()> m_pageSource;
    std::function<double()> m_marginInches;
    std::function<void()> m_changed;
    TGmCoordsRelative m_coords = gmFromPage;
    std::vector<State> m_saved;
};
