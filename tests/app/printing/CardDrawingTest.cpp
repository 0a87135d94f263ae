#include "app/CardDrawing.h"

#include "app/CardSequence.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// An 89 x 51 mm card whose cell begins 10 mm from the left and 15 mm from the top.
CardGeometry ExampleCard(bool flipForBinding, double pageWidth)
{
    CardBoxOptions options;
    options.flipForBinding = flipForBinding;
    options.pageWidth = pageWidth;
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
    FitPictureBox(g, 320, 240);
    ExpectBox(g, 3335, 1755, 9455, 6345);
    EXPECT_EQ(CardNumberPosition(g), QPointF(1260, 4050));

    const auto ticks = CropMarks(g);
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
    FitPictureBox(g, 400, 200);
    ExpectBox(g, 0, 1000, 4000, 3000);

    // No picture yet: a 320 x 240 one is assumed.
    CardGeometry none = CardBox(0, 0, 8000, 3000, options);
    FitPictureBox(none, 0, 0);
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

TEST(CardFrames, FortyCardsOverFramesZeroToNinetyNine)
{
    const FrameCardPlan plan = PlanFrameCards(0, 99, false, 40);
    ASSERT_EQ(plan.count, 40);
    std::vector<int> frames;
    for (int slot = 0; slot < plan.count; ++slot)
        frames.push_back(CardFrameNumber(0, slot, plan.step));
    EXPECT_EQ((std::vector<int>(frames.begin(), frames.begin() + 5)), (std::vector<int>{0, 2, 5, 7, 10}));
    EXPECT_EQ(frames.back(), 99);
    EXPECT_EQ(CardFrameNumber(30, 3, 1.0), 33);
}

TEST(CardFrames, AStepBeyondTheIntRangeOrNotANumberStaysAWholeFrameNumber)
{
    EXPECT_EQ(CardFrameNumber(0, 3, 1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(CardFrameNumber(0, 3, -1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(CardFrameNumber(2147483000, 1000, 1.0), std::numeric_limits<int>::max());
    EXPECT_EQ(CardFrameNumber(7, 3, std::numeric_limits<double>::quiet_NaN()), 0);
}

} // namespace
