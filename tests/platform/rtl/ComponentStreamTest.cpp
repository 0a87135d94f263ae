#include "platform/rtl/ComponentStream.h"

#include "tests/platform/rtl/TestObjects.h"

#include <gtest/gtest.h>

namespace {

TestWidget* Filled(TestWidget& w)
{
    w.setObjectName("Widget1");
    w.count = -7;
    w.big = 1LL << 40;
    w.value = 2.5;
    w.checked = true;
    w.text = "Grüße";
    w.shape = TestWidget::stEllipse;
    w.style = TestWidget::fsBold | TestWidget::fsUnderline;
    w.lines = {"ab", "", "cd"};
    w.extent = QSize(3, 4);
    w.font()->name = "Serif";
    w.font()->size = 12;
    return &w;
}

void ExpectSame(const TestWidget& a, const TestWidget& b)
{
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.big, b.big);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.checked, b.checked);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.shape, b.shape);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.extent, b.extent);
    EXPECT_EQ(a.font()->name, b.font()->name);
    EXPECT_EQ(a.font()->size, b.font()->size);
}

TEST(ComponentStream, PropertiesReadBackAsWritten)
{
    TestWidget source;
    Filled(source);
    TMemoryStream s;
    WriteProperties(s, source);
    s.SetPosition(0);
    TestWidget target;
    ReadProperties(s, target);
    ExpectSame(source, target);
    EXPECT_EQ(s.Position(), s.Size()); // stopped at the end-of-list marker
    EXPECT_TRUE(target.objectName().isEmpty());
}

TEST(ComponentStream, ComponentIntoInstanceOrNew)
{
    TestWidget source;
    Filled(source);
    TMemoryStream s;
    WriteComponent(s, source);

    s.SetPosition(0);
    TestWidget target;
    EXPECT_EQ(ReadComponent(s, &target), &target);
    EXPECT_EQ(target.objectName(), "Widget1");
    ExpectSame(source, target);

    RegisterComponentClass(&TestWidget::staticMetaObject);
    s.SetPosition(0);
    QObject owner;
    QObject* created = ReadComponent(s, nullptr, &owner);
    ASSERT_NE(qobject_cast<TestWidget*>(created), nullptr);
    EXPECT_EQ(created->parent(), &owner);
    ExpectSame(source, *qobject_cast<TestWidget*>(created));
}

TEST(ComponentStream, BadStreamsRaiseStreamErrors)
{
    TestWidget target;
    TMemoryStream empty;
    EXPECT_THROW(ReadComponent(empty, &target), EFilerError);
    TMemoryStream notComponent;
    notComponent.WriteBuffer("hello world", 11);
    notComponent.SetPosition(0);
    EXPECT_THROW(ReadComponent(notComponent, &target), EFilerError);

    TestWidget source;
    Filled(source);
    TMemoryStream full;
    WriteComponent(full, source);
    // Every truncation raises, none reads past the end.
    for (int64_t length = 0; length < full.Size(); ++length) {
        TMemoryStream cut;
        cut.WriteBuffer(full.Memory(), length);
        cut.SetPosition(0);
        TestWidget t;
        EXPECT_THROW(ReadComponent(cut, &t), EStreamError) << length;
    }

    // A property the class does not have.
    TestFont font;
    TMemoryStream s;
    WriteProperties(s, source);
    s.SetPosition(0);
    EXPECT_THROW(ReadProperties(s, font), EFilerError);
}

} // namespace
