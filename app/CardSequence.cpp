/*
 * Turns raw control values into the plan for a print run. PlanCardSequence first computes cards
 * per sheet and caps the copies by that number. It then spreads frame cards between the markers
 * and places every card with PlaceCards. Finally it derives the printable page range from the
 * resulting sheet count. Each double taken from a control passes through TruncateToInt.
 */
#include "app/CardSequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

int TruncateToInt(double value)
{
    // NaN and infinities become 0. Finite values are clamped before truncation, so 3e10 gives
    // INT_MAX and -2.7 gives -2.
    if (!std::isfinite(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(value, lo, hi)));
}

int PlanLabelsPerPage(double countH, double countV)
{
    const int perPage = TruncateToInt(countV * countH);
    return perPage <= 0 ? 1 : perPage;
}

FrameCardPlan PlanFrameCards(double startMarker, double endMarker, bool everyFrame, double customCount)
{
    // Start 10 and end 109 give a span of 100. A start after the end gives a span of 0 or less,
    // which in every-frame mode still yields one card.
    const int span = TruncateToInt(endMarker - startMarker + 1);
    FrameCardPlan plan;
    if (everyFrame) {
        plan.count = std::max(span, 1);
        plan.step = {1, 1};
        return plan;
    }
    plan.count = TruncateToInt(customCount);
    if (plan.count <= 0)
        plan.count = 1;
    // The last card lands exactly on the end marker. Span 100 with 40 cards gives a step of 99/39,
    // so card 39 falls at start + 99. Running backwards from 109 to 10 gives -99/39. Subtracting
    // in double keeps span - 1 from overflowing at INT_MIN.
    plan.step = plan.count > 1 ? FrameStep{TruncateToInt(static_cast<double>(span) - 1), plan.count - 1}
                               : FrameStep{span, 1};
    return plan;
}

int PlanCopies(double copiesValue, int labelsPerPage)
{
    return std::min(TruncateToInt(copiesValue), labelsPerPage);
}

CardLayout PlaceCards(int labelsPerPage, int copies, int framesPerCopy, bool cover, bool back, bool stacked)
{
    CardLayout layout;
    labelsPerPage = std::max(labelsPerPage, 1);
    // More copies than slots on a sheet could never be stacked without collisions.
    copies = std::clamp(copies, 0, labelsPerPage);
    const int d = framesPerCopy + (cover ? 1 : 0) + (back ? 1 : 0);
    layout.cardsPerCopy = d;
    int total = copies * d;
    // Pads the run to whole sheets. With 10 per sheet and 3 copies of 12 cards, 36 cards become
    // 40, which is 4 sheets. With no copies the total is 0, so the layout is empty with 0 sheets.
    if (total % labelsPerPage != 0)
        total += labelsPerPage - total % labelsPerPage;
    int pages = total / labelsPerPage;
    if (stacked && copies > 0) {
        // Card i of copy c lands on sheet i mod P, pass i / P: the placement holds exactly when a copy
        // needs no more passes through the sheets than there are slots for its passes (L / copies),
        // so the smallest run without collisions is known before anything is placed.
        const int passes = labelsPerPage / copies;
        // For that example, passes is 10 / 3 = 3 and needed is ceil(12 / 3) = 4. That equals the 4
        // sheets already counted, so no sheet is added.
        const int needed = (d + passes - 1) / passes;
        if (needed > pages) {
            pages = needed;
            total = pages * labelsPerPage;
        }
    }

    for (;;) {
        std::vector<VirtualCard> cards(static_cast<std::size_t>(total));
        bool failed = false;
        for (int c = 0; c < copies && !failed; ++c) {
            for (int i = 0; i < d; ++i) {
                VirtualCard card;
                card.copy = c;
                if (i == 0 && cover) {
                    card.special = VirtualCard::kCover;
                } else if (i == d - 1 && back) {
                    card.special = VirtualCard::kBack;
                } else {
                    // Frame slots count from 0 among the frame cards alone, skipping the cover.
                    card.frameSlot = cover ? i - 1 : i;
                }
                long long m;
                if (!stacked) {
                    // Copies follow one another, so positions never collide and the retry loop
                    // ends on its first pass.
                    m = static_cast<long long>(c) * d + i;
                } else {
                    long long a = static_cast<long long>(i) * labelsPerPage;
                    long long b = c;
                    m = a + b;
                    // Each wrap steps back one whole run and `copies` slots further on. With a
                    // total of 40 and 3 copies, card 4 of copy 0 goes from 40 to 3, and card 10
                    // goes 100, 63, 26. A negative a means the wrap passed the start.
                    while (m >= total && a >= 0) {
                        a -= total;
                        b += copies;
                        m = a + b;
                    }
                    if (a < 0 || cards[static_cast<std::size_t>(m)].Occupied()) {
                        failed = true;
                        break;
                    }
                }
                cards[static_cast<std::size_t>(m)] = card;
            }
        }
        if (!failed) {
            layout.cards = std::move(cards);
            break;
        }
        // A collision (the run sized above leaves none): one sheet more, and place everything again.
        total += labelsPerPage;
        ++pages;
    }
    layout.totalCards = total;
    layout.pageCount = pages;
    return layout;
}

PrintRangePlan PlanPrintRange(int pageCount, int labelsPerPage, bool limited, double startPage,
                              double endPage)
{
    PrintRangePlan plan;
    plan.startPage = startPage;
    plan.endPage = endPage;
    plan.firstPrintPage = 1;
    plan.lastPrintPage = pageCount;
    if (limited && pageCount > 0) {
        // Start is held to 1..pageCount and end is capped at pageCount. An end of 0 or less means
        // the last sheet, and a last sheet before the first is raised to match it. With 5 sheets,
        // start 7 and end 3 print sheet 5 alone.
        if (plan.startPage <= 1)
            plan.startPage = 1;
        else if (plan.startPage > pageCount)
            plan.startPage = pageCount;
        if (plan.endPage > pageCount)
            plan.endPage = pageCount;
        plan.firstPrintPage = TruncateToInt(plan.startPage);
        plan.lastPrintPage = plan.endPage > 0 ? TruncateToInt(plan.endPage) : pageCount;
        if (plan.firstPrintPage > plan.lastPrintPage)
            plan.lastPrintPage = plan.firstPrintPage;
    }
    // With no sheets the range is 1..0, so nothing is printed; max keeps both counts at zero or
    // above.
    plan.pagesToPrint = std::max(plan.lastPrintPage - plan.firstPrintPage + 1, 0);
    plan.cardsToPrint = std::max(plan.pagesToPrint * labelsPerPage, 0);
    return plan;
}

CardPlan PlanCardSequence(const CardPlanInput& in)
{
    CardPlan plan;
    plan.labelsPerPage = PlanLabelsPerPage(in.countH, in.countV);
    plan.frames = PlanFrameCards(in.startMarker, in.endMarker, in.everyFrame, in.customCount);
    plan.copies = PlanCopies(in.copiesValue, plan.labelsPerPage);
    plan.layout =
        PlaceCards(plan.labelsPerPage, plan.copies, plan.frames.count, in.cover, in.back, in.stacked);
    plan.range = PlanPrintRange(plan.layout.pageCount, plan.labelsPerPage, in.limitPrint, in.startPrintPage,
                                in.endPrintPage);
    return plan;
}
