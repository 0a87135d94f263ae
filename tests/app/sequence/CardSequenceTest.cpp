/*
 * Checks the card placement planner: how each copy's cover, frame and back cards are laid onto
 * sheets, stacked or one copy after another. It also checks the small planners for frame count and
 * step, labels a sheet, copies and the printed sheet range. Describe turns cards into short text,
 * so whole runs compare as string vectors in failure output. StackedByRebuilding finds a stacked
 * run by a slow grow-and-retry search, and the first test requires PlaceCards to give the
 * identical run for every small sheet size, copy count and frame count.
 */
#include "app/CardSequence.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// "c0 f3", "c1 cover", "c0 back" or "free", as the sheets are written down by hand.
std::string Describe(const VirtualCard& card)
{
    // Empty positions print as free, so unused slots at the end of the last sheet show up in the
    // comparisons.
    if (!card.Occupied())
        return "free";
    std::string text = "c" + std::to_string(card.copy) + " ";
    if (card.special == VirtualCard::kCover)
        return text + "cover";
    if (card.special == VirtualCard::kBack)
        return text + "back";
    // frameSlot counts frame cards only, starting at 0 after any cover.
    return text + "f" + std::to_string(card.frameSlot);
}

std::vector<std::string> Describe(const std::vector<VirtualCard>& cards)
{
    std::vector<std::string> out;
    for (const auto& card : cards)
        out.push_back(Describe(card));
    return out;
}

// Stacked placement the long way: place every card; at the first collision add one sheet and start
// over. PlaceCards must give the same run without the rebuilds.
std::vector<VirtualCard> StackedByRebuilding(int perPage, int copies, int d, bool cover, bool back)
{
    // Starts from the card count rounded up to whole sheets. For example, 2 copies of 5 cards at 4
    // per sheet is 10 cards, which gives 3 sheets and 12 positions.
    int total = (copies * d + perPage - 1) / perPage * perPage;
    for (;;) {
        std::vector<VirtualCard> cards(static_cast<std::size_t>(total));
        bool failed = false;
        for (int c = 0; c < copies && !failed; ++c) {
            for (int i = 0; i < d && !failed; ++i) {
                // Starts as copy c; the branch below sets either the special kind or the frame
                // slot.
                VirtualCard card{c, -1, -1};
                if (i == 0 && cover)
                    card.special = VirtualCard::kCover;
                else if (i == d - 1 && back)
                    card.special = VirtualCard::kBack;
                else
                    card.frameSlot = cover ? i - 1 : i;
                // Card i of copy c goes to sheet i at slot c, and past the last position it wraps
                // to the first sheet with the slot moved on by the copy count. With 12 positions,
                // 2 copies and 4 per sheet, copy 0 card 3 lands at 12 and wraps to 0 + 2 = 2, and
                // card 4 at 16 wraps to 4 + 2 = 6.
                int a = i * perPage, b = c, m = a + b;
                while (m >= total && a >= 0) {
                    a -= total;
                    b += copies;
                    m = a + b;
                }
                // A negative a means the shifted slot ran past the end with no sheet left to wrap
                // onto. An occupied position means two cards met. Either way the current size
                // cannot hold the run.
                failed = a < 0 || cards[static_cast<std::size_t>(m)].Occupied();
                if (!failed)
                    cards[static_cast<std::size_t>(m)] = card;
            }
        }
        if (!failed)
            return cards;
        // Grows one sheet at a time and rebuilds from scratch. With copies no more than perPage,
        // as every test here uses, d sheets put card i on sheet i with no wrap, so the loop stops
        // by then at the latest.
        total += perPage;
    }
}

} // namespace

TEST(CardSequence, StackedRunIsTheOneThatGrowingSheetBySheetFinds)
{
    for (int perPage = 1; perPage <= 12; ++perPage) {
        for (int copies = 1; copies <= perPage; ++copies) {
            for (int frames = 1; frames <= 40; ++frames) {
                for (int extras = 0; extras < 4; ++extras) {
                    // The two low bits of extras choose cover and back, covering all four
                    // combinations.
                    const bool cover = extras & 1, back = extras & 2;
                    const int d = frames + (cover ? 1 : 0) + (back ? 1 : 0);
                    SCOPED_TRACE(testing::Message()
                                 << perPage << " per sheet, " << copies << " copies, " << d << " cards");
                    // The final true asks for stacked placement, the flag the later test passes as
                    // stacked.
                    const CardLayout layout = PlaceCards(perPage, copies, frames, cover, back, true);
                    ASSERT_EQ(Describe(layout.cards),
                              Describe(StackedByRebuilding(perPage, copies, d, cover, back)));
                }
            }
        }
    }
}

TEST(CardSequence, StackedWorkedExample)
{
    // Only the card count and copies are set; the expectations show the defaults give 4 labels a
    // sheet and stacked placement.
    CardPlanInput in; // 2 x 2, "Custom:" 5 cards, 2 copies, stacked
    in.customCount = 5;
    in.copiesValue = 2;
    const CardPlan plan = PlanCardSequence(in);
    EXPECT_EQ(plan.labelsPerPage, 4);
    EXPECT_EQ(plan.copies, 2);
    EXPECT_EQ(plan.layout.cardsPerCopy, 5);
    EXPECT_EQ(plan.layout.totalCards, 12);
    EXPECT_EQ(plan.layout.pageCount, 3);
    // Traced through the wrap rule: frames 0 to 2 fill the first two slots of sheets 1 to 3.
    // Frames 3 and 4 wrap back to the last two slots of sheets 1 and 2.
    const std::vector<std::string> expected{"c0 f0", "c1 f0", "c0 f3", "c1 f3", // sheet 1
                                            "c0 f1", "c1 f1", "c0 f4", "c1 f4", // sheet 2
                                            "c0 f2", "c1 f2", "free",  "free"}; // sheet 3
    EXPECT_EQ(Describe(plan.layout.cards), expected);
}

TEST(CardSequence, SequentialWorkedExample)
{
    CardPlanInput in;
    in.customCount = 5;
    in.copiesValue = 2;
    in.stacked = false;
    const CardPlan plan = PlanCardSequence(in);
    // Sequential placement lays each copy down whole before the next, so free positions only
    // appear at the end.
    const std::vector<std::string> expected{"c0 f0", "c0 f1", "c0 f2", "c0 f3", "c0 f4", "c1 f0",
                                            "c1 f1", "c1 f2", "c1 f3", "c1 f4", "free",  "free"};
    EXPECT_EQ(Describe(plan.layout.cards), expected);
    EXPECT_EQ(plan.layout.pageCount, 3);
}

TEST(CardSequence, StackedCollisionsGrowTheRunBySingleSheets)
{
    // 6 frame cards with cover and back (8 cards a copy), 3 copies on 2 x 2: 6 sheets by count, 8 placed.
    const CardLayout layout = PlaceCards(4, 3, 6, true, true, true);
    // At 6 sheets, copy 1's card 6 wraps onto position 4, already copy 0's frame 0. At 7 sheets,
    // copy 1's back card wraps onto that same position. At 8 sheets every card sits on its own
    // sheet, and slot 4 is never used.
    EXPECT_EQ(layout.cardsPerCopy, 8);
    ASSERT_EQ(layout.pageCount, 8);
    ASSERT_EQ(layout.totalCards, 32);
    for (int i = 0; i < 8; ++i) {
        for (int c = 0; c < 3; ++c) {
            const VirtualCard& card = layout.cards[static_cast<std::size_t>(i * 4 + c)];
            EXPECT_EQ(card.copy, c) << "sheet " << i + 1 << " slot " << c + 1;
            // Sheet 1 holds the covers, sheet 8 the backs, and sheets 2 to 7 frames 0 to 5.
            const std::string expected = i == 0 ? "cover" : i == 7 ? "back" : "f" + std::to_string(i - 1);
            EXPECT_EQ(Describe(card), "c" + std::to_string(c) + " " + expected);
        }
        EXPECT_FALSE(layout.cards[static_cast<std::size_t>(i * 4 + 3)].Occupied()) << "slot 4 stays free";
    }
}

TEST(CardSequence, EveryCardOfEveryCopyHasExactlyOnePosition)
{
    for (int perPage = 1; perPage <= 12; ++perPage) {
        for (int copies = 1; copies <= perPage; ++copies) {
            for (int frames = 1; frames <= 13; frames += 3) {
                for (int extras = 0; extras < 4; ++extras) {
                    for (bool stacked : {false, true}) {
                        const bool cover = extras & 1, back = extras & 2;
                        const CardLayout layout = PlaceCards(perPage, copies, frames, cover, back, stacked);
                        const int d = frames + (cover ? 1 : 0) + (back ? 1 : 0);
                        SCOPED_TRACE(testing::Message() << perPage << " per sheet, " << copies << " copies, "
                                                        << d << " cards, stacked " << stacked);
                        // Every layout must be whole sheets, with one card entry per position.
                        ASSERT_EQ(layout.cards.size(), static_cast<std::size_t>(layout.totalCards));
                        ASSERT_EQ(layout.totalCards, layout.pageCount * perPage);
                        std::set<std::pair<int, std::string>> seen;
                        for (const auto& card : layout.cards) {
                            if (card.Occupied()) {
                                // Keyed by copy and description, so a card placed twice fails the
                                // insert.
                                EXPECT_TRUE(seen.insert({card.copy, Describe(card)}).second)
                                    << Describe(card);
                            }
                        }
                        // Together with the duplicate check, the count proves that each of the
                        // copies times d cards appears exactly once.
                        EXPECT_EQ(seen.size(), static_cast<std::size_t>(copies * d));
                        // bySize is the sheet count from card count alone. Stacked placement may
                        // need more, but never more than d sheets, where each card has a sheet of
                        // its own.
                        const int bySize = (copies * d + perPage - 1) / perPage;
                        if (!stacked) {
                            EXPECT_EQ(layout.pageCount, bySize); // sequential never grows
                        } else {
                            EXPECT_TRUE(layout.pageCount >= bySize &&
                                        layout.pageCount <= std::max(bySize, d));
                        }
                    }
                }
            }
        }
    }
}

TEST(CardSequence, FrameCardsAndStep)
{
    struct Case
    {
        const char* what;
        double start, end;
        bool everyFrame;
        double custom;
        int count;
        double step;
    } const cases[] = {
        {"every frame of 0..99", 0, 99, true, 40, 100, 1.0},
        {"custom 40 over 0..99", 0, 99, false, 40, 40, 99.0 / 39.0},
        {"custom 1: the span, only the start shown", 0, 99, false, 1, 1, 100.0},
        {"custom 0 counts as 1", 10, 19, false, 0, 1, 10.0},
        {"custom runs backwards", 50, 10, false, 5, 5, -10.0},
        {"every frame, start after end: one card", 50, 10, true, 40, 1, 1.0},
        {"fractional count truncated", 0, 9, false, 4.9, 4, 3.0},
    };
    for (const auto& c : cases) {
        // The expected step is the span over count minus one, e.g. 99 / 39 for 40 cards over
        // 0..99. With one card it is the inclusive span, 19 - 10 + 1 = 10. A backwards range gives
        // a negative step, (10 - 50) / 4 = -10.
        const FrameCardPlan plan = PlanFrameCards(c.start, c.end, c.everyFrame, c.custom);
        EXPECT_EQ(plan.count, c.count) << c.what;
        EXPECT_DOUBLE_EQ(plan.step.Value(), c.step) << c.what;
    }
    // With a cover and a back card every copy of a 100-frame range has 102 cards.
    EXPECT_EQ(PlaceCards(4, 1, 100, true, true, false).cardsPerCopy, 102);
}

TEST(CardSequence, SheetSizeAndCopies)
{
    // A zero dimension still gives one label a sheet, and 2.5 x 3 = 7.5 is truncated to 7. Copies
    // are capped by the second argument (5 against 4 gives 4), and fractions drop (3.9 gives 3).
    EXPECT_EQ(PlanLabelsPerPage(0, 2), 1);
    EXPECT_EQ(PlanLabelsPerPage(2, 2), 4);
    EXPECT_EQ(PlanLabelsPerPage(2.5, 3), 7); // product truncated
    EXPECT_EQ(PlanCopies(5, 4), 4);
    EXPECT_EQ(PlanCopies(3.9, 10), 3);
}

TEST(CardSequence, PrintRange)
{
    struct Case
    {
        const char* what;
        bool limited;
        double start, end;
        double startAfter, endAfter;
        int first, last, pages;
    } const cases[] = {
        {"not limited: the whole run", false, 2, 2, 2, 2, 1, 3, 3},
        {"start 1, end 0: to the last sheet", true, 1, 0, 1, 0, 1, 3, 3},
        {"start 3, end 2: one sheet", true, 3, 2, 3, 2, 3, 3, 1},
        {"end beyond the run is pulled in", true, 1, 7, 1, 3, 1, 3, 3},
        {"start beyond the run", true, 9, 0, 3, 0, 3, 3, 1},
        {"start below 1", true, -4, 2, 1, 2, 1, 2, 2},
    };
    for (const auto& c : cases) {
        // Every case plans 3 sheets of 4 labels. An end of 0 means through the last sheet and
        // stays 0 in the plan, and an end before the start prints only the start sheet. Ends and
        // starts past the run are pulled to 3, and starts below 1 to 1. Without a limit the given
        // values are kept and the whole run prints.
        const PrintRangePlan plan = PlanPrintRange(3, 4, c.limited, c.start, c.end);
        EXPECT_EQ(plan.startPage, c.startAfter) << c.what;
        EXPECT_EQ(plan.endPage, c.endAfter) << c.what;
        EXPECT_EQ(plan.firstPrintPage, c.first) << c.what;
        EXPECT_EQ(plan.lastPrintPage, c.last) << c.what;
        EXPECT_EQ(plan.pagesToPrint, c.pages) << c.what;
        // Cards to print are always whole sheets: pages times 4.
        EXPECT_EQ(plan.cardsToPrint, c.pages * 4) << c.what;
    }
    // A run without sheets prints nothing and never counts below zero.
    const PrintRangePlan empty = PlanPrintRange(0, 4, true, 1, 0);
    EXPECT_EQ(empty.pagesToPrint, 0);
    EXPECT_EQ(empty.cardsToPrint, 0);
}
