#include "app/GmLabelPrinter.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct ConversionCase
{
    TGmMeasurement from;
    TGmMeasurement to;
    long double value;
    long double expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << static_cast<double>(c.value) << " unit " << c.from << " to unit " << c.to;
}

class ConvertValueTest : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConvertValueTest, ConvertsThroughInches)
{
    const ConversionCase& c = GetParam();
    EXPECT_NEAR(static_cast<double>(ConvertValue(c.from, c.to, c.value)), static_cast<double>(c.expected),
                1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertValueTest,
    testing::Values(ConversionCase{gmCentimeters, gmInches, 2.54L, 1},
                    ConversionCase{gmInches, gmUnits, 1, 2540}, ConversionCase{gmTwips, gmPixels, 1440, 96},
                    ConversionCase{gmMillimeters, gmUnits, 89, 8900},
                    ConversionCase{gmPixels, gmTwips, 96, 1440},
                    ConversionCase{gmUnits, gmCentimeters, 2540, 2.54L},
                    ConversionCase{gmInches, gmMillimeters, 1, 25.4L},
                    // A unit outside the enumeration counts as inches.
                    ConversionCase{static_cast<TGmMeasurement>(17), gmMillimeters, 1, 25.4L},
                    ConversionCase{gmMillimeters, static_cast<TGmMeasurement>(-3), 25.4L, 1}));

TEST(ConvertValue, SameUnitReturnsTheValueBitForBit)
{
    const long double odd = 0.1L / 3;
    for (int u = gmUnits; u <= gmTwips; ++u) {
        const auto unit = static_cast<TGmMeasurement>(u);
        EXPECT_EQ(ConvertValue(unit, unit, odd), odd);
    }
}

struct PaperCase
{
    TGmPaperSize paper;
    double width;
    double height;
};

void PrintTo(const PaperCase& c, std::ostream* os)
{
    *os << GmPaperSizeName(c.paper).toStdString();
}

class PaperDimensionsTest : public testing::TestWithParam<PaperCase>
{
};

TEST_P(PaperDimensionsTest, GivesThePortraitSizeInInches)
{
    const PaperCase& c = GetParam();
    const TGmSize size = GetPaperDimensions(c.paper);
    EXPECT_NEAR(static_cast<double>(size.Width), c.width, 1e-9);
    EXPECT_NEAR(static_cast<double>(size.Height), c.height, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, PaperDimensionsTest,
                         testing::Values(PaperCase{TGmPaperSize::A4, 210 / 25.4, 297 / 25.4},
                                         PaperCase{TGmPaperSize::A3, 297 / 25.4, 420 / 25.4},
                                         PaperCase{TGmPaperSize::A5, 148.5 / 25.4, 210 / 25.4},
                                         PaperCase{TGmPaperSize::B4, 250 / 25.4, 354 / 25.4},
                                         PaperCase{TGmPaperSize::Letter, 8.5, 11},
                                         PaperCase{TGmPaperSize::Ledger, 17, 11},
                                         PaperCase{TGmPaperSize::Envelope_12, 12.44, 11},
                                         PaperCase{TGmPaperSize::Executive, 7.14, 10.12}));

TEST(PaperDimensions, A4MatchesItsKnownInches)
{
    const TGmSize a4 = GetPaperDimensions(TGmPaperSize::A4);
    EXPECT_NEAR(static_cast<double>(a4.Width), 8.2677, 1e-4);
    EXPECT_NEAR(static_cast<double>(a4.Height), 11.6929, 1e-4);
}

TEST(ComponentError, NamesTheClassThenTwoCarriageReturns)
{
    TGmLabelPrinter printer;
    EXPECT_EQ(ComponentErrorText(&printer, "boom"), QString("TGmLabelPrinter Error!\r\rboom"));
}

TEST(SamePoint, ComparesBothCoordinates)
{
    EXPECT_TRUE(SamePoint(QPoint(3, 4), QPoint(3, 4)));
    EXPECT_FALSE(SamePoint(QPoint(3, 4), QPoint(4, 4)));
    EXPECT_FALSE(SamePoint(QPoint(3, 4), QPoint(3, 5)));
}

} // namespace
