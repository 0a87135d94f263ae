/*
 * Declares two small QObject types whose published properties cover each value kind the streaming
 * handles: int, 64-bit integer, double, bool, string, enum, flag set, string list, size, a nested
 * object and a read-only computed value. TestWidget creates its TestFont in the constructor with
 * itself as parent and exposes it only through a read accessor.
 */
#pragma once

#include <QObject>
#include <QSize>
#include <QStringList>

// Objects with one published property of each kind the streaming knows.
class TestFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER name)
    Q_PROPERTY(int Size MEMBER size)
public:
    using QObject::QObject;
    QString name = "Sans";
    int size = 8;
};

class TestWidget : public QObject
{
    Q_OBJECT
public:
    enum Shape
    {
        stRectangle,
        stRoundRect,
        stEllipse
    };
    Q_ENUM(Shape)
    enum StyleFlag
    {
        fsBold = 1,
        fsItalic = 2,
        fsUnderline = 4
    };
    // Style is a QFlags over StyleFlag; the values are distinct powers of two, so a mix such as
    // fsBold|fsUnderline = 5 splits back into its keys.
    Q_DECLARE_FLAGS(Style, StyleFlag)
    Q_FLAG(Style)

    Q_PROPERTY(int Count MEMBER count)
    Q_PROPERTY(qlonglong Big MEMBER big)
    Q_PROPERTY(double Value MEMBER value)
    Q_PROPERTY(bool Checked MEMBER checked)
    Q_PROPERTY(QString Text MEMBER text)
    Q_PROPERTY(Shape LabelShape MEMBER shape)
    Q_PROPERTY(Style FontStyle READ fontStyle WRITE setFontStyle)
    Q_PROPERTY(QStringList Lines MEMBER lines)
    Q_PROPERTY(QSize Extent MEMBER extent)
    Q_PROPERTY(TestFont* Font READ font)
    Q_PROPERTY(int Computed READ computed)

    Q_INVOKABLE explicit TestWidget(QObject* parent = nullptr) : QObject(parent), font_(new TestFont(this)) {}

    TestFont* font() const { return font_; }
    // Read-only with a fixed result, so a reader always sees 42 and there is no setter to write it
    // back through.
    int computed() const { return 42; }
    Style fontStyle() const { return style; }
    void setFontStyle(Style s) { style = s; }

    int count = 0;
    qlonglong big = 0;
    double value = 0;
    bool checked = false;
    QString text;
    Shape shape = stRectangle;
    Style style;
    QStringList lines;
    QSize extent;

private:
    // Parented to the widget in the constructor, so Qt deletes it with the widget.
    TestFont* font_;
};

// Gives Style the | and & operators on StyleFlag values; the macro must sit at namespace scope,
// outside the class.
Q_DECLARE_OPERATORS_FOR_FLAGS(TestWidget::Style)
