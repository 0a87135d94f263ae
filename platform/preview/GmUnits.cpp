/*
 * Converts lengths between the preview's units and gives each paper's name and portrait size.
 * Every conversion goes through inches: ToInches and FromInches are mirror-image switches, and
 * GmConvertValue chains them. The paper functions read one row of kPapers per TGmPaperSize value
 * and convert rows kept in millimetres when asked; an out-of-range paper value gives a zero size
 * or an empty name instead of reading past the table.
 */
#include "platform/preview/GmUnits.h"

namespace {

// gmUnits are hundredths of a millimetre, and pixels are taken at 96 per inch; any value outside
// the enumeration falls through to inches. Example: 21000 units is 210 mm, and 210 / 25.4 is about
// 8.27 in.
long double ToInches(TGmMeasurement unit, long double x)
{
    switch (unit) {
    case gmUnits:
        return x / 100 / 25.4L;
    case gmPixels:
        return x / 96;
    case gmMillimeters:
        return x / 25.4L;
    case gmCentimeters:
        return x * 10 / 25.4L;
    case gmTwips:
        return x / 1440;
    case gmInches:
    default:
        return x;
    }
}

long double FromInches(TGmMeasurement unit, long double x)
{
    switch (unit) {
    case gmUnits:
        return x * 25.4L * 100;
    case gmPixels:
        return x * 96;
    case gmMillimeters:
        return x * 25.4L;
    case gmCentimeters:
        return x * 25.4L / 10;
    case gmTwips:
        return x * 1440;
    case gmInches:
    default:
        return x;
    }
}

// One paper in its own unit: millimetres when the flag is set, otherwise inches.
struct PaperRow
{
    const char* name;
    long double width;
    long double height;
    bool millimetres;
};

// Indexed by TGmPaperSize.
constexpr PaperRow kPapers[kGmPaperSizeCount] = {
    {"A3", 297, 420, true},
    {"A4", 210, 297, true},
    {"A5", 148.5L, 210, true},
    {"A6", 105, 148, true},
    {"B5", 6.92L, 9.84L, false},
    {"C5", 6.38L, 9.02L, false},
    {"Legal", 8.5L, 14, false},
    {"Letter", 8.5L, 11, false},
    {"Custom", 0, 0, false},
    {"B4", 250, 354, true},
    {"Envelope_09", 3.78L, 8.78L, false},
    {"Envelope_10", 4.18L, 9.12L, false},
    {"Envelope_11", 4.12L, 10.38L, false},
    {"Envelope_12", 12.44L, 11, false},
    {"Envelope_14", 14.5L, 11.12L, false},
    {"Tabloid", 11, 17, false},
    {"Ledger", 17, 11, false},
    {"Executive", 7.14L, 10.12L, false},
};

} // namespace

long double GmConvertValue(TGmMeasurement from, TGmMeasurement to, long double value)
{
    if (from == to)
        return value;
    return FromInches(to, ToInches(from, value));
}

void GmPaperSizeInches(TGmPaperSize paper, long double& width, long double& height)
{
    const int i = static_cast<int>(paper);
    if (i < 0 || i >= kGmPaperSizeCount) {
        width = height = 0;
        return;
    }
    const PaperRow& row = kPapers[i];
    // A4's row, 210 by 297 mm, comes out as about 8.27 by 11.69 inches.
    if (row.millimetres) {
        width = GmConvertValue(gmMillimeters, gmInches, row.width);
        height = GmConvertValue(gmMillimeters, gmInches, row.height);
    } else {
        width = row.width;
        height = row.height;
    }
}

QSizeF GmPaperSizeInches(TGmPaperSize paper)
{
    long double w = 0, h = 0;
    GmPaperSizeInches(paper, w, h);
    return QSizeF(static_cast<double>(w), static_cast<double>(h));
}

QString GmPaperSizeName(TGmPaperSize paper)
{
    const int i = static_cast<int>(paper);
    if (i < 0 || i >= kGmPaperSizeCount)
        return QString();
    return QString::fromLatin1(kPapers[i].name);
}

bool GmPaperSizeFromName(const QString& name, TGmPaperSize& paper)
{
    // Linear search; the first row whose name matches exactly wins, and paper is left untouched
    // when no row matches.
    for (int i = 0; i < kGmPaperSizeCount; ++i) {
        if (name == QLatin1String(kPapers[i].name)) {
            paper = static_cast<TGmPaperSize>(i);
            return true;
        }
    }
    return false;
}
