#pragma once

// Lengths of the print-preview layer: units, paper sizes and the length objects
// handed to drawing callbacks. Every length is held in inches internally.

#include <QSizeF>
#include <QString>

// Every int is a value: a unit outside the list (a stored or chosen index) counts as inches.
enum TGmMeasurement : int
{
    gmUnits,
    gmPixels,
    gmMillimeters,
    gmCentimeters,
    gmInches,
    gmTwips
};

enum TGmOrientation
{
    gmPortrait,
    gmLandscape
};

// Scoped: the member names (A4, Letter, Custom...) are the papers' own names and
// would collide with other headers unscoped.
enum class TGmPaperSize
{
    A3,
    A4,
    A5,
    A6,
    B5,
    C5,
    Legal,
    Letter,
    Custom,
    B4,
    Envelope_09,
    Envelope_10,
    Envelope_11,
    Envelope_12,
    Envelope_14,
    Tabloid,
    Ledger,
    Executive
};

constexpr int kGmPaperSizeCount = 18;

// Converts through inches with 25.4 mm to the inch; a unit outside the
// enumeration counts as inches. The same unit on both sides returns the value
// untouched.
long double GmConvertValue(TGmMeasurement from, TGmMeasurement to, long double value);

// Portrait width and height of a paper in inches. Custom has no size of its
// own and gives (0, 0).
QSizeF GmPaperSizeInches(TGmPaperSize paper);
void GmPaperSizeInches(TGmPaperSize paper, long double& width, long double& height);

// "A4", "Letter", "Custom"... and back; false when the name is not a paper's
// (matched exactly, letter case included).
QString GmPaperSizeName(TGmPaperSize paper);
bool GmPaperSizeFromName(const QString& name, TGmPaperSize& paper);

// A length, readable and writable in any unit.
class TGmValue
{
public:
    TGmValue() = default;
    explicit TGmValue(long double inches) : m_inches(inches) {}
    TGmValue(long double value, TGmMeasurement unit) : m_inches(GmConvertValue(unit, gmInches, value)) {}

    long double AsInches() const { return m_inches; }
    void SetAsInches(long double inches) { m_inches = inches; }
    long double AsUnit(TGmMeasurement unit) const { return GmConvertValue(gmInches, unit, m_inches); }
    void SetAsUnit(TGmMeasurement unit, long double value)
    {
        m_inches = GmConvertValue(unit, gmInches, value);
    }

private:
    long double m_inches = 0;
};

// Four lengths: left, top, right, bottom.
class TGmValueRect
{
public:
    TGmValueRect() = default;
    TGmValueRect(long double leftIn, long double topIn, long double rightIn, long double bottomIn)
        : Left(leftIn), Top(topIn), Right(rightIn), Bottom(bottomIn)
    {
    }

    long double Width(TGmMeasurement unit) const { return Right.AsUnit(unit) - Left.AsUnit(unit); }
    long double Height(TGmMeasurement unit) const { return Bottom.AsUnit(unit) - Top.AsUnit(unit); }

    TGmValue Left;
    TGmValue Top;
    TGmValue Right;
    TGmValue Bottom;
};
