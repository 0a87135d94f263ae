/*
 * Checks that TBMSpinEdit clamps every value into MinValue..MaxValue, whether set by code, forced
 * by a new limit or typed by the user. OnChange fires only when the value really changes, also for
 * changes made by code. When the limits cross, the minimum wins, and the published Value property
 * is a double so fractions reach the files.
 */
#include "platform/widgets/BMSpinEdit.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(BMSpinEdit, SettingValueClampsIntoTheLimits)
{
    struct Case
    {
        // Equal limits of 0 still clamp, so 5000 becomes 0.
        double min, max, set, expected;
    } const cases[] = {
        {0, 100, 50, 50}, {0, 100, 150, 100}, {1, 100, 0, 1}, {1, 100, -5, 1}, {0, 0, 5000, 0},
        {0, 0, -7, 0},    {3, 3, 12.5, 3},    {0, -1, 5, 0}, // crossed limits: the minimum wins
    };
    // A fresh spin per case, so earlier limits do not carry over.
    for (const auto& c : cases) {
        TBMSpinEdit spin;
        spin.SetMinValue(c.min);
        spin.SetMaxValue(c.max);
        spin.SetValue(c.set);
        EXPECT_EQ(spin.Value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST(BMSpinEdit, LoweringTheMaximumLowersTheValueAndFiresOnChange)
{
    TBMSpinEdit spin;
    spin.SetMinValue(1);
    spin.SetMaxValue(100);
    spin.SetValue(5);
    QSignalSpy changed(&spin, &TBMSpinEdit::OnChange);
    // Lowering the maximum below 5 pulls the value down to 4 and counts as one change.
    spin.SetMaxValue(4);
    EXPECT_EQ(spin.Value(), 4);
    EXPECT_EQ(changed.count(), 1);
    spin.SetMaxValue(10); // raising never moves the value
    EXPECT_EQ(spin.Value(), 4);
    EXPECT_EQ(changed.count(), 1);
    spin.SetValue(4); // unchanged: silent
    EXPECT_EQ(changed.count(), 1);
    spin.SetValue(7); // a programmatic change fires too
    EXPECT_EQ(changed.count(), 2);
    // Raising the minimum above 7 pushes the value up to 9, a third change.
    spin.SetMinValue(9);
    EXPECT_EQ(spin.Value(), 9);
    EXPECT_EQ(changed.count(), 3);
}

TEST(BMSpinEdit, AMaximumEqualToTheMinimumLowersTheValueToIt)
{
    TBMSpinEdit spin;
    spin.SetMinValue(1);
    spin.SetMaxValue(100);
    spin.SetValue(3);
    QSignalSpy changed(&spin, &TBMSpinEdit::OnChange);
    spin.SetMaxValue(1);
    EXPECT_EQ(spin.Value(), 1);
    // The shown text follows the clamped value.
    EXPECT_EQ(spin.text(), QStringLiteral("1"));
    EXPECT_EQ(changed.count(), 1);

    // The user cannot type past the one value either.
    spin.show();
    spin.setFocus();
    spin.selectAll();
    // Neither typing 50 nor pressing Up leaves 1.
    QTest::keyClicks(&spin, "50");
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 1);
}

TEST(BMSpinEdit, UserEditsGoThroughTheSameRules)
{
    TBMSpinEdit spin;
    // The minimum stays at its default.
    spin.SetMaxValue(50);
    QSignalSpy changed(&spin, &TBMSpinEdit::OnChange);
    spin.show();
    spin.setFocus();
    spin.selectAll();
    QTest::keyClicks(&spin, "42");
    // Typed digits set Value as they are entered, firing at least one change.
    EXPECT_EQ(spin.Value(), 42);
    EXPECT_GE(changed.count(), 1);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 43);
    EXPECT_EQ(spin.AsInteger(), 43);
}

TEST(BMSpinEdit, PublishedPropertiesForFilesAndForms)
{
    TBMSpinEdit spin;
    EXPECT_TRUE(spin.setProperty("MaxValue", 999.0));
    // Precision 2 makes 12.25 show with two decimals.
    EXPECT_TRUE(spin.setProperty("Precision", 2));
    EXPECT_TRUE(spin.setProperty("Value", 12.25));
    EXPECT_DOUBLE_EQ(spin.property("Value").toDouble(), 12.25);
    EXPECT_EQ(spin.text(), QStringLiteral("12.25"));
    // Value is published as a double, so fractional values are kept.
    EXPECT_EQ(spin.metaObject()->property(spin.metaObject()->indexOfProperty("Value")).typeId(),
              QMetaType::Double);
}
