/*
 * Works out where one card's parts sit in its sheet cell. CardBox builds the outer cell and an
 * indented picture box, and decides whether the card is flipped. FitPictureBox then narrows that
 * box to the picture's aspect ratio. CardNumberPosition and CropMarks read only the outer cell.
 * CardFrameNumber maps a frame slot to a movie frame, and CardStockProblem rejects card stock
 * choices on which no sheet can be drawn.
 */
#include "app/CardDrawing.h"
#include "app/CardSequence.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

double RoundUnits(long double value)
{
    // nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    const int mode = std::fegetround();
    // The caller's rounding mode is saved and restored, so the floating-point environment is left
    // as it was found. With to-nearest, 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const long double rounded = std::nearbyintl(value);
    std::fesetround(mode);
    return static_cast<double>(rounded);
}

CardGeometry CardBox(double left, double top, double right, double bottom, const CardBoxOptions& options)
{
    CardGeometry g;
    g.L0 = left;
    g.T0 = top;
    g.R0 = right;
    g.B0 = bottom;
    g.W0 = g.R0 - g.L0;
    g.H0 = g.B0 - g.T0;

    // Half of the overall percentage comes off each side. With 10 % and a cell 0..1000 by 0..600,
    // f is 0.05, giving L 50, R 950, T 30 and B 570.
    const double f = options.overallIndentPercent * 0.01 * 0.5;
    g.L = g.L0 + g.W0 * f;
    g.R = g.R0 - g.W0 * f;
    g.T = g.T0 + g.H0 * f;
    g.B = g.B0 - g.H0 * f;

    g.flipped = options.flipForBinding && (g.L0 + g.R0) / 2 > options.pageWidth / 2;
    // The whole binding indent goes to one side: the right on a flipped card, otherwise the left.
    // At 20 %, the 1000-wide cell above moves L from 50 to 250.
    const double binding = g.W0 * options.bindingIndentPercent * 0.01;
    if (g.flipped) {
        g.R -= binding;
        g.textAngle = 180;
    } else {
        g.L += binding;
        g.textAngle = 0;
    }
    return g;
}

void FitPictureBox(CardGeometry& g, int pictureWidth, int pictureHeight)
{
    // If either side is zero or negative, a 320 x 240 picture is assumed, so r is never a division
    // by zero.
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        pictureWidth = 320;
        pictureHeight = 240;
    }
    const double boxWidth = g.R - g.L, boxHeight = g.B - g.T;
    if (boxWidth <= 0 || boxHeight <= 0)
        return;
    // Both ratios are width over height. A 400 x 200 box (q 2) holding a 320 x 240 picture (r
    // about 1.33) keeps its height and narrows to about 266.7. A 300 x 300 box (q 1) keeps its
    // width and loses 37.5 above and 37.5 below.
    const double r = double(pictureWidth) / pictureHeight;
    const double q = boxWidth / boxHeight;
    if (q < r) {
        const double newHeight = boxWidth / r;
        const double shrink = (boxHeight - newHeight) / 2;
        g.T += shrink;
        g.B -= shrink;
    } else {
        const double newWidth = boxHeight * r;
        // The trimmed width comes off the binding side, the same side CardBox indented.
        if (g.flipped)
            g.R = g.L + newWidth;
        else
            g.L = g.R - newWidth;
    }
}

QPointF CardNumberPosition(const CardGeometry& g)
{
    const double y = (g.T0 + g.B0) / 2;
    return g.flipped ? QPointF(g.R0 - 620, y) : QPointF(g.L0 + 260, y);
}

std::array<QLineF, 8> CropMarks(const CardGeometry& g)
{
    const double a = g.W0 / 30, e = g.H0 / 15;
    return {QLineF(g.L0, g.T0, g.L0 + a, g.T0), QLineF(g.L0, g.B0, g.L0 + a, g.B0),
            QLineF(g.R0, g.T0, g.R0 - a, g.T0), QLineF(g.R0, g.B0, g.R0 - a, g.B0),
            QLineF(g.L0, g.T0, g.L0, g.T0 + e), QLineF(g.R0, g.T0, g.R0, g.T0 + e),
            QLineF(g.L0, g.B0, g.L0, g.B0 - e), QLineF(g.R0, g.B0, g.R0, g.B0 - e)};
}

int CardFrameNumber(int startFrame, int frameSlot, const FrameStep& frameStep)
{
    std::int64_t offset = 0;
    if (frameStep.cards > 0) {
        // In whole numbers: int x int fits, and no rounding can land a hair below a whole frame.
        const std::int64_t along = std::int64_t{frameSlot} * frameStep.frames;
        offset = along / frameStep.cards;
        // Turns truncation into floor division. For slot 1 with a step of -9/4, along is -9,
        // truncation gives -2, and this step makes it -3.
        if (along % frameStep.cards != 0 && along < 0)
            --offset; // division truncates towards zero
    }
    // The sum is done in 64 bits, so a large start plus offset cannot overflow before it is
    // clamped to 0..INT_MAX.
    return static_cast<int>(
        std::clamp<std::int64_t>(startFrame + offset, 0, std::numeric_limits<int>::max()));
}

QString RenderingLabelText(int labelNum, int labelsPerPage, int copy, int frame)
{
    return QStringLiteral("Rendering label %1 of %2 (copy %3 / frame %4).")
        .arg(labelNum)
        .arg(labelsPerPage)
        .arg(copy)
        .arg(frame);
}

QString CardStockProblem(const CardStockChoice& c)
{
    // The checks run in this order, and only the first failing one is reported.
    if (c.countH < 1 || c.countV < 1)
        return QStringLiteral("Nothing to print: the card stock has no card positions (Count Horiz. %1, "
                              "Count Vert. %2).")
            .arg(c.countH)
            .arg(c.countV);
    constexpr int kPapers = 18, kCustomPaper = 8, kOrientations = 2, kShapes = 3;
    if (c.paper < 0 || c.paper >= kPapers)
        return QStringLiteral("Nothing to print: the card stock has no paper size.");
    // The test is written negated so that a NaN width or height also counts as missing.
    if (c.paper == kCustomPaper && !(c.customWidth > 0 && c.customHeight > 0))
        return QStringLiteral("Nothing to print: the card stock's custom paper has no size (%1 x %2).")
            .arg(c.customWidth)
            .arg(c.customHeight);
    if (c.orientation < 0 || c.orientation >= kOrientations)
        return QStringLiteral("Nothing to print: the card stock has no page orientation.");
    if (c.shape < 0 || c.shape >= kShapes)
        return QStringLiteral("Nothing to print: the card stock has no card shape.");
    return {};
}
