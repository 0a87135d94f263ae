#pragma once

// The plan of a print run over plain values: cards per sheet, frame cards per
// copy and the frame step, copies, the placement of every card of every copy
// (stacked or sequential) and the print range. RecalcPrintInfo reads the
// controls, calls these functions and writes the results back.

#include <cstdint>
#include <vector>

// One position of the card sequence.
struct VirtualCard
{
    std::int32_t copy = -1;      // copy of the book, from 0; -1 on a free position
    std::int32_t frameSlot = -1; // frame card within its copy, from 0; -1 otherwise
    std::int32_t special = -1;   // 1 cover card, 2 back card, -1 otherwise

    static constexpr std::int32_t kCover = 1;
    static constexpr std::int32_t kBack = 2;

    bool Occupied() const { return copy != -1; }
    bool operator==(const VirtualCard& o) const
    {
        return copy == o.copy && frameSlot == o.frameSlot && special == o.special;
    }
    bool operator!=(const VirtualCard& o) const { return !(*this == o); }
};

// A spin edit's value as a whole number: truncated toward zero and held to the int range; 0 when it
// is not a number or infinite.
int TruncateToInt(double value);

// Cards per sheet from the spin edits' values: truncated product, at least 1.
int PlanLabelsPerPage(double countH, double countV);

// Frames between consecutive frame cards as the exact fraction frames / cards (cards above 0): a card's
// frame is then found in whole numbers, and the last card of a book is its end marker, which a step
// rounded to a double can miss by a frame.
struct FrameStep
{
    int frames = 1;
    int cards = 1;

    double Value() const { return static_cast<double>(frames) / cards; }
};

struct FrameCardPlan
{
    int count = 1;  // frame cards of one copy
    FrameStep step; // frames between consecutive frame cards
};

// Frame cards of one copy. `everyFrame`: every frame between the markers;
// otherwise `customCount` cards spread from the start to the end marker (a
// start after the end gives a negative step: the book runs backwards).
FrameCardPlan PlanFrameCards(double startMarker, double endMarker, bool everyFrame, double customCount);

// Copies from the Copies value: truncated, at most the cards per sheet.
int PlanCopies(double copiesValue, int labelsPerPage);

struct CardLayout
{
    std::vector<VirtualCard> cards; // totalCards positions
    int cardsPerCopy = 0;
    int totalCards = 0;
    int pageCount = 0;
};

// Places `copies` copies of `framesPerCopy` frame cards (with a cover card
// first and a back card last when asked) on sheets of `labelsPerPage` cards.
// Sequential: the copies follow one another. Stacked: card i of copy c goes
// to sheet i, slot c, wrapping back to the first sheets `copies` slots further
// on; a collision adds a sheet and starts again.
CardLayout PlaceCards(int labelsPerPage, int copies, int framesPerCopy, bool cover, bool back, bool stacked);

struct PrintRangePlan
{
    double startPage = 1; // start-page value after clamping (written back to its spin edit)
    double endPage = 0;   // end-page value after clamping
    int firstPrintPage = 1;
    int lastPrintPage = 0;
    int pagesToPrint = 0;
    int cardsToPrint = 0;
};

// The sheets to print: all of them, or the limited range with its values
// clamped into the run.
PrintRangePlan PlanPrintRange(int pageCount, int labelsPerPage, bool limited, double startPage,
                              double endPage);

// The whole plan in one call (what RecalcPrintInfo computes, without controls).
struct CardPlanInput
{
    double startMarker = 0;
    double endMarker = 0;
    bool everyFrame = false;
    double customCount = 40;
    double countH = 2;
    double countV = 2;
    double copiesValue = 1;
    bool cover = false;
    bool back = false;
    bool stacked = true;
    bool limitPrint = false;
    double startPrintPage = 1;
    double endPrintPage = 0;
};

struct CardPlan
{
    int labelsPerPage = 0;
    FrameCardPlan frames;
    int copies = 0;
    CardLayout layout;
    PrintRangePlan range;
};

CardPlan PlanCardSequence(const CardPlanInput& input);
