/*
 * Declares the test form and helper objects that the property saver tests read and write. The form
 * holds named standard controls, a page control with two named sheets, and a non-visual
 * TestControl whose Qt properties cover int, int64, double, enum, variant, collection and object
 * types. The saver finds components by objectName, so the names set here are the ones that test
 * lines and saved keys use.
 */
#pragma once

#include "platform/rtl/Collections.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QVariant>

// One column of a test list: its items carry two published properties.
class TestColumn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER width)
    Q_PROPERTY(QString Title MEMBER title)
public:
    int width = 50;
    QString title;
};

// Settings held as an object property: saved whole, as a byte block.
class TestExtra : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Level MEMBER level)
    Q_PROPERTY(QString Tag MEMBER tag)
public:
    using QObject::QObject;
    int level = 1;
    QString tag = "none";
};

// A non-visual component with one published property of each remaining kind.
class TestControl : public QObject
{
    Q_OBJECT
public:
    enum TShape
    {
        stRectangle,
        stRoundRect,
        stEllipse
    };
    // Q_ENUM makes the enum known to Qt's meta-object system, and the saved text holds the value's
    // name, such as "stEllipse".
    Q_ENUM(TShape)

    Q_PROPERTY(int Count MEMBER count)
    Q_PROPERTY(qlonglong Big MEMBER big)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(TShape Shape MEMBER shape)
    Q_PROPERTY(QVariant Any MEMBER any)
    Q_PROPERTY(TCollection* Columns READ Columns)
    Q_PROPERTY(TestExtra* Extra READ Extra)

    explicit TestControl(QObject* parent)
        : QObject(parent), columns_(new TCollection([] { return new TestColumn; }, this)),
          extra_(new TestExtra(this))
    {
    }
    // Columns and Extra have READ but no WRITE, so the saver changes what these objects hold,
    // never the pointers.
    TCollection* Columns() const { return columns_; }
    TestExtra* Extra() const { return extra_; }
    // qobject_cast gives null if the item is not a TestColumn.
    TestColumn* Column(int i) const { return qobject_cast<TestColumn*>(columns_->Item(i)); }

    int count = 0;
    qlonglong big = 0;
    double ratio = 0;
    TShape shape = stRectangle;
    QVariant any;

private:
    // The collection builds each new item with the factory passed in the constructor, which makes
    // TestColumn objects.
    TCollection* columns_;
    TestExtra* extra_;
};

class SaverTestForm : public TForm
{
    Q_OBJECT
public:
    // A second form can be built under another name to test form-qualified lookup.
    explicit SaverTestForm(const QString& name = "TestForm")
    {
        setObjectName(name);
        Edit1 = Make<TEdit>("Edit1");
        Edit2 = Make<TEdit>("Edit2");
        CheckBox1 = Make<TCheckBox>("CheckBox1");
        Memo1 = Make<TMemo>("Memo1");
        ComboBox1 = Make<TComboBox>("ComboBox1");
        // Three items make ItemIndex 2 a valid choice.
        ComboBox1->Items()->Assign({"Draft", "Normal", "High"});
        PageControl = Make<TPageControl>("PageControl");
        // The second sheet's name is the text saved for ActivePage.
        for (const char* sheetName : {"TabSheetMovie", "TabSheetCardLayout"}) {
            auto* sheet = new TTabSheet;
            sheet->setObjectName(sheetName);
            PageControl->addTab(sheet, sheetName);
        }
        Control1 = new TestControl(this);
        Control1->setObjectName("Control1");
    }

    // Each control is parented to the form and named, so the saver can find it by name.
    template <typename T> T* Make(const char* name)
    {
        auto* control = new T(this);
        control->setObjectName(name);
        return control;
    }

    TEdit* Edit1;
    TEdit* Edit2;
    TCheckBox* CheckBox1;
    TMemo* Memo1;
    TComboBox* ComboBox1;
    TPageControl* PageControl;
    TestControl* Control1;
};
