/*
 * Checks how a card cell becomes drawing geometry and how cards map to movie frames. CardBox
 * insets the cell into a box, mirrored for cards right of the page middle when flipForBinding is
 * set. FitPictureBox then shapes that box to a picture's aspect. CropMarks and CardNumberPosition
 * read the result. PlanFrameCards gives a count and step, and CardFrameNumber turns the step into
 * each card's frame.
 */
#include "app/CardDrawing.h"

#include "app/CardSequence.h"

#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace {

// An 89 x 51 mm card whose cell begins 10 mm from the left and 15 mm from the top.
CardGeometry ExampleCard(bool flipForBinding, double pageWidth)
{
    CardBoxOptions options;
    options.flipForBinding = flipForBinding;
    options.pageWidth = pageWidth;
    // The cell is 8900 x 5100 units, so the expected box sits 255 in from top and bottom (5 % of
    // 5100), 445 from the right and 2225 from the left (5 % and 25 % of 8900).
    return CardBox(1000, 1500, 9900, 6600, options);
}

void ExpectBox(const CardGeometry& g, double l, double t, double r, double b)
{
    EXPECT_DOUBLE_EQ(g.L, l);
    EXPECT_DOUBLE_EQ(g.T, t);
    EXPECT_DOUBLE_EQ(g.R, r);
    EXPECT_DOUBLE_EQ(g.B, b);
}

TEST(CardGeometry, ExampleCardKeepsItsOuterEdgeAndGivesTheExtraWidthToTheBindingSide)
{
    CardGeometry g = ExampleCard(false, 21000);
    EXPECT_FALSE(g.flipped);
    EXPECT_EQ(g.textAngle, 0);
    ExpectBox(g, 3225, 1755, 9455, 6345);
    // The box is 6230 x 4590, and a 4:3 picture 4590 high needs 6120 of width, so 110 comes off
    // the left side.
    FitPictureBox(g, 320, 240);
    ExpectBox(g, 3335, 1755, 9455, 6345);
    EXPECT_EQ(CardNumberPosition(g), QPointF(1260, 4050));

    const auto ticks = CropMarks(g);
    // Horizontal ticks are a thirtieth of the cell width (296.67) and vertical ones a fifteenth of
    // its height (5100 / 15 = 340).
    EXPECT_EQ(ticks[0], QLineF(1000, 1500, 1000 + 8900.0 / 30, 1500));
    EXPECT_NEAR(ticks[0].length(), 296.67, 0.005);
    EXPECT_EQ(ticks[3], QLineF(9900, 6600, 9900 - 8900.0 / 30, 6600));
    EXPECT_EQ(ticks[4], QLineF(1000, 1500, 1000, 1840));
    EXPECT_EQ(ticks[7], QLineF(9900, 6600, 9900, 6260));
    for (const QLineF& tick : ticks)
        EXPECT_TRUE(tick.length() == 340 || std::abs(tick.length() - 296.67) < 0.005);
}

TEST(CardGeometry, CardRightOfThePageMiddleIsTurnedForEdgeBinding)
{
    // The card's middle, 5450, lies past half of 10000, so the insets swap sides: 1445 = 1000 +
    // 445 and 7675 = 9900 − 2225.
    CardGeometry g = ExampleCard(true, 10000);
    EXPECT_TRUE(g.flipped);
    EXPECT_EQ(g.textAngle, 180);
    ExpectBox(g, 1445, 1755, 7675, 6345);
    FitPictureBox(g, 320, 240);
    ExpectBox(g, 1445, 1755, 7565, 6345);
    EXPECT_EQ(CardNumberPosition(g), QPointF(9280, 4050));

    // Its middle (5450) exactly on half the page width: not turned; without the box ticked: never.
    EXPECT_FALSE(ExampleCard(true, 10900).flipped);
    EXPECT_TRUE(ExampleCard(true, 10899).flipped);
    EXPECT_FALSE(ExampleCard(false, 10000).flipped);
}

TEST(CardGeometry, FittingATallerBoxCentresThePictureVertically)
{
    CardBoxOptions options;
    options.overallIndentPercent = 0;
    options.bindingIndentPercent = 0;
    CardGeometry g = CardBox(0, 0, 4000, 4000, options);
    // A 2:1 picture across 4000 needs 2000 of height, leaving 1000 above and below.
    FitPictureBox(g, 400, 200);
    ExpectBox(g, 0, 1000, 4000, 3000);

    // No picture yet: a 320 x 240 one is assumed.
    CardGeometry none = CardBox(0, 0, 8000, 3000, options);
    FitPictureBox(none, 0, 0);
    // 3000 high at 4:3 gives 4000 wide, kept against the right edge.
    ExpectBox(none, 8000 - 4000, 0, 8000, 3000);

    // A cell without area is left alone rather than divided by zero.
    CardGeometry empty = CardBox(500, 500, 500, 900, options);
    FitPictureBox(empty, 320, 240);
    ExpectBox(empty, 500, 500, 500, 900);
}

TEST(CardGeometry, CellSidesRoundToTheNearestUnitTiesToEven)
{
    EXPECT_EQ(RoundUnits(2.5L), 2);
    EXPECT_EQ(RoundUnits(3.5L), 4);
    EXPECT_EQ(RoundUnits(1000.4999L), 1000);
    EXPECT_EQ(RoundUnits(1499.9999999L), 1500);
}

// The frames some cards show, the last card's among them, in books whose step is a whole number or a
// fraction that floating point rounds a hair below one.
TEST(CardFrames, EveryCardShowsItsOwnFrameAndTheLastTheEndMarker)
{
    const struct
    {
        const char* what;
        int startMarker, endMarker, cards;
        std::vector<std::pair<int, int>> slotFrames;
    } books[] = {
        {"40 cards over 0..99", 0, 99, 40, {{0, 0}, {1, 2}, {2, 5}, {3, 7}, {4, 10}, {39, 99}}},
        {"40 cards over 0..45", 0, 45, 40, {{1, 1}, {13, 15}, {26, 30}, {39, 45}}},
        {"a 400-frame movie", 0, 399, 40, {{13, 133}, {39, 399}}},
        {"an 800-frame movie", 0, 799, 40, {{39, 799}}},
        {"a 2955-frame movie", 0, 2954, 40, {{1, 75}, {39, 2954}}},
        {"backwards from 17 to 0", 17, 0, 40, {{0, 17}, {1, 16}, {38, 0}, {39, 0}}},
        {"backwards from 10 to 0 in 26 cards", 10, 0, 26, {{15, 4}, {25, 0}}},
    };
    for (const auto& book : books) {
        const FrameCardPlan plan = PlanFrameCards(book.startMarker, book.endMarker, false, book.cards);
        ASSERT_EQ(plan.count, book.cards) << book.what;
        // The expected frames equal the floor of start + slot × span / (cards − 1); for card 3
        // over 0..99 that is 3 × 99 / 39 = 7.6, so 7, and card 39 must land exactly on the end
        // marker.
        for (const auto& [slot, frame] : book.slotFrames)
            EXPECT_EQ(CardFrameNumber(book.startMarker, slot, plan.step), frame)
                << book.what << ", card " << slot;
    }
}

TEST(CardFrames, FarOffFramesStayInTheIntRangeAndNeverBelowZero)
{
    constexpr int most = std::numeric_limits<int>::max();
    EXPECT_EQ(CardFrameNumber(0, 3, FrameStep{most, 1}), most);
    // 2147483000 + 1000 exceeds the int range and is clamped to its maximum, and a step that would
    // go below zero gives 0.
    EXPECT_EQ(CardFrameNumber(2147483000, 1000, FrameStep{1, 1}), most);
    EXPECT_EQ(CardFrameNumber(0, 3, FrameStep{std::numeric_limits<int>::min(), 1}), 0);
    EXPECT_EQ(CardFrameNumber(30, 3, FrameStep{1, 1}), 33);
}

} // namespace
