#pragma once

// Where the parts of one card go on the sheet. Everything here is in
// hundredths of a millimetre from the page's top-left corner, and free of
// widgets, so the card geometry can be checked without a display.

#include "app/CardSequence.h"

#include <QLineF>
#include <QPointF>
#include <QString>
#include <array>

// The indents and placement choices of the card drawing.
struct CardBoxOptions
{
    double overallIndentPercent = 10; // "All Indent %:", half on each side
    double bindingIndentPercent = 20; // "Left Indent %:", on the binding side only
    bool flipForBinding = false;
    double pageWidth = 0; // the template's page width
};

struct CardGeometry
{
    // The card's cell, rounded to whole units.
    double L0 = 0, T0 = 0, R0 = 0, B0 = 0;
    double W0 = 0, H0 = 0;
    // The picture box: the cell less the indents, later fitted to the picture.
    double L = 0, T = 0, R = 0, B = 0;
    bool flipped = false;
    double textAngle = 0; // degrees
};

// Rounds a length to the nearest whole unit, ties to the even one.
double RoundUnits(long double value);

// The cell less the indents; decides whether the card is turned for edge binding
// (its middle strictly right of half the page width).
CardGeometry CardBox(double left, double top, double right, double bottom, const CardBoxOptions& options);

// Fits the picture box to a picture of that size. A zero width counts as a
// 320 x 240 picture. The extra width goes to the binding side; extra height is
// shared above and below. A box without area is left as it is.
void FitPictureBox(CardGeometry& g, int pictureWidth, int pictureHeight);

// Top-left of the card number (turned with the card when flipped).
QPointF CardNumberPosition(const CardGeometry& g);

// The eight crop ticks along the cell's corners, in drawing order.
std::array<QLineF, 8> CropMarks(const CardGeometry& g);

// The movie frame a frame card shows: start + slot x step, rounded down (towards the start of the movie
// also in a book that runs backwards), never below 0 and held to the int range.
int CardFrameNumber(int startFrame, int frameSlot, const FrameStep& frameStep);

// The status text while a card is drawn.
QString RenderingLabelText(int labelNum, int labelsPerPage, int copy, int frame);

// The "Card Stock" choices as their controls hold them (list positions as they are, -1 for none).
struct CardStockChoice
{
    int countH = 0, countV = 0;
    int paper = 0;       // position in the paper list; 8 is "*CUSTOM*"
    int orientation = 0; // position in the orientation list
    int shape = 0;       // position in the shape list
    double customWidth = 0, customHeight = 0;
};

// Why no sheet can be drawn on this card stock, or an empty text when one can.
QString CardStockProblem(const CardStockChoice& choice);
