/*
 * Checks the VCL-style layer on Qt without user input: colour names and numbers, font size and
 * height, string lists bound to widgets, combo boxes, component lookup, scripted dialogs, the
 * application's error box and hint, close queries, timers, window placement and control events.
 * Dialogs are answered by a TDialogScript, so no test here waits for a window, and FailTest turns
 * an unexpected prompt into a gtest failure. PropertyOf finds properties by name without regard to
 * case, and many tests read and write through it to check the published metadata.
 */
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <QAction>
#include <QMenu>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Reports each message from the dialog layer as a non-fatal failure, so the test goes on and shows
// the text.
auto FailTest()
{
    return [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
}

// A missing name fails the expectation and yields the property at index -1, an invalid
// QMetaProperty whose reads and writes fail.
QMetaProperty PropertyOf(const QObject* object, const char* name)
{
    const int index = IndexOfPropertyNoCase(object, QString::fromLatin1(name));
    EXPECT_GE(index, 0) << name;
    return object->metaObject()->property(index);
}

} // namespace

TEST(VclColors, NamesNumbersAndQtColors)
{
    struct Case
    {
        const char* text;
        TColor color;
    } const cases[] = {
        {"clBlack", 0},          {"clRed", 0x0000FF},      {"clGray", 0x808080}, {"clWindowText", -16777208},
        {"clInfoBk", -16777192}, {"clBtnFace", -16777201},
    };
    // Each name must parse to its number and print back to the same name; red in the low byte
    // (0x0000FF) reads as QColor(255, 0, 0) below, and the negative values are system colours.
    for (const auto& c : cases) {
        // Prefilled with a value no case uses, so a parse that leaves it untouched is caught.
        TColor parsed = 12345;
        EXPECT_TRUE(StringToColor(QString::fromLatin1(c.text), parsed)) << c.text;
        EXPECT_EQ(parsed, c.color) << c.text;
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.text));
    }
    TColor color = 0;
    // Names match without regard to case.
    EXPECT_TRUE(StringToColor(QStringLiteral("CLINFOBK"), color));
    EXPECT_EQ(color, clInfoBk);
    // A colour with no name prints as $ and eight hex digits and parses back from that form.
    EXPECT_EQ(ColorToString(0x123456), QStringLiteral("$00123456"));
    EXPECT_TRUE(StringToColor(QStringLiteral("$00123456"), color));
    EXPECT_EQ(color, 0x123456);
    EXPECT_FALSE(StringToColor(QStringLiteral("clNoSuchColour"), color));

    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(QColorToColor(QColor(128, 128, 128)), clGray);
    // System colours follow the running application palette rather than a fixed RGB value.
    EXPECT_EQ(ColorToQColor(clInfoBk), QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(ColorToQColor(clWindowText), QApplication::palette().color(QPalette::Text));
}

TEST(VclFont, SizeAndHeightAreOneValue)
{
    TFont font;
    EXPECT_EQ(font.Name(), QStringLiteral("MS Sans Serif"));
    // Height is stored negative; the expected values fit size*96/72 rounded: 8 gives 10.67, so
    // -11, and 18 gives -24.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Color(), clWindowText);
    font.SetSize(18);
    EXPECT_EQ(font.Height(), -24);
    // Setting the height converts back to the size, so the two never disagree.
    font.SetHeight(-11);
    EXPECT_EQ(font.Size(), 8);
}

TEST(VclFont, PublishedPropertiesForTheSaver)
{
    TMemo memo;
    // The memo's FONT property holds its TFont as a pointer, found here without regard to case.
    QObject* fontObject = PropertyOf(&memo, "FONT").read(&memo).value<TFont*>();
    ASSERT_NE(fontObject, nullptr);
    auto* font = qobject_cast<TFont*>(fontObject);
    ASSERT_NE(font, nullptr);

    QSignalSpy changed(font, &TFont::Changed);
    const QMetaProperty style = PropertyOf(font, "Style");
    ASSERT_TRUE(style.isFlagType());
    EXPECT_STREQ(style.enumerator().name(), "TFontStyles");
    // The flag value is built from key text, as a file reader would, and written as a plain int.
    const int bits = style.enumerator().keysToValue("fsBold|fsStrikeOut");
    ASSERT_TRUE(style.write(font, bits));
    EXPECT_EQ(font->Style(), TFont::TFontStyles(TFont::fsBold | TFont::fsStrikeOut));
    // valueToKeys turns the stored flags back into the same key text a saver writes.
    EXPECT_EQ(style.enumerator().valueToKeys(static_cast<int>(font->Style())),
              QByteArray("fsBold|fsStrikeOut"));

    const QMetaProperty pitch = PropertyOf(font, "PITCH");
    ASSERT_TRUE(pitch.isEnumType());
    // A fresh font reports the default pitch.
    EXPECT_STREQ(pitch.enumerator().valueToKey(pitch.read(font).toInt()), "fpDefault");

    EXPECT_TRUE(PropertyOf(font, "Color").write(font, clRed));
    EXPECT_TRUE(PropertyOf(font, "Size").write(font, 12));
    EXPECT_TRUE(PropertyOf(font, "Name").write(font, QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(PropertyOf(font, "Charset").write(font, 0));
    // Writing Size 12 moves Height to -16 (12*96/72 = 16).
    EXPECT_EQ(font->Height(), -16);
    // At least one Changed per write; more are allowed.
    EXPECT_GE(changed.count(), 5);
    // The memo carries its font's name and colour over to its own Qt font and palette.
    EXPECT_EQ(memo.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(memo.palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST(VclStrings, WholeTextAndBoundLists)
{
    TStringList list;
    // CRLF and LF endings split alike, and the final line break adds no empty item.
    list.SetText(QStringLiteral("a\r\nb\nc\r\n"));
    EXPECT_EQ(list.ToStringList(), QStringList({"a", "b", "c"}));
    // Text rejoins every line with CRLF, including a trailing one.
    EXPECT_EQ(list.Text(), QStringLiteral("a\r\nb\r\nc\r\n"));
    // IndexOf matches without regard to case.
    EXPECT_EQ(list.IndexOf(QStringLiteral("B")), 1);

    TMemo memo;
    QSignalSpy memoChanged(&memo, &TMemo::OnChange);
    // Lines is bound to the memo: assigning replaces the Qt text, joined with plain newlines, and
    // raises OnChange.
    memo.Lines()->Assign({"Welcome to", "My Flipbook"});
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Welcome to\nMy Flipbook"));
    EXPECT_EQ(memo.Lines()->Count(), 2);
    EXPECT_GE(memoChanged.count(), 1);
    memo.Lines()->Clear();
    EXPECT_EQ(memo.Lines()->Count(), 0);
}

TEST(VclComboBox, CodeChangesFireNothingUserPicksFireSelect)
{
    TComboBox box;
    box.Items()->Assign({"Draft Quality", "Low Quality", "Medium Quality", "High Quality"});
    // Filling the items selects nothing.
    EXPECT_EQ(box.ItemIndex(), -1);
    QSignalSpy changed(&box, &TComboBox::OnChange);
    QSignalSpy selected(&box, &TComboBox::OnSelect);
    box.SetItemIndex(2);
    EXPECT_EQ(box.Text(), QStringLiteral("Medium Quality"));
    // SetText selects the item that matches without regard to case, and -1 when none does.
    box.SetText(QStringLiteral("high quality"));
    EXPECT_EQ(box.ItemIndex(), 3);
    box.SetText(QStringLiteral("nothing like it"));
    EXPECT_EQ(box.ItemIndex(), -1);
    // None of these program-made changes fired OnChange.
    EXPECT_EQ(changed.count(), 0);
    // UserSelect stands for a pick by the user; it alone fires OnChange and OnSelect here, once
    // each.
    box.UserSelect(1);
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selected.count(), 1);

    TComboBox editable;
    editable.setEditable(true);
    editable.Items()->Assign({"Custom", "Avery"});
    // An editable box keeps free text that matches no item, and ItemIndex stays -1.
    editable.SetText(QStringLiteral("Something"));
    EXPECT_EQ(editable.Text(), QStringLiteral("Something"));
    EXPECT_EQ(PropertyOf(&editable, "itemindex").read(&editable).toInt(), -1);
}

TEST(VclForms, ComponentLookupIsCaseInsensitiveOverEverythingOwned)
{
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* pages = new TPageControl(&form);
    pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(pages);
    // Sheets are created without a parent; addTab reparents them into the page control, so the
    // form still holds them.
    auto* sheet1 = new TTabSheet;
    sheet1->setObjectName(QStringLiteral("TabSheetOne"));
    auto* sheet2 = new TTabSheet;
    sheet2->setObjectName(QStringLiteral("TabSheetTwo"));
    pages->addTab(sheet1, QStringLiteral("One"));
    pages->addTab(sheet2, QStringLiteral("Two"));
    auto* check = new TCheckBox(sheet2);
    check->setObjectName(QStringLiteral("CheckBoxDeep"));
    // The action belongs to the menu rather than to the form directly, so the lookup must search
    // below direct children.
    auto* menu = new QMenu(&form);
    auto* item = menu->addAction(QStringLiteral("&Exit"));
    item->setObjectName(QStringLiteral("ExitItem"));
    auto* timer = new TTimer(&form);
    timer->setObjectName(QStringLiteral("TimerDrawCurrent"));

    // Lookup by object name reaches widgets nested in tab pages, menu actions and non-widget
    // objects such as the timer.
    EXPECT_EQ(form.FindComponent(QStringLiteral("checkboxdeep")), check);
    EXPECT_EQ(form.FindComponent(QStringLiteral("EXITITEM")), item);
    EXPECT_EQ(form.FindComponent(QStringLiteral("timerdrawcurrent")), timer);
    // An unknown name gives nullptr.
    EXPECT_EQ(form.FindComponent(QStringLiteral("NoSuchThing")), nullptr);

    // ActivePage is a component reference the saver can write through QMetaProperty.
    QSignalSpy shown(sheet2, &TTabSheet::OnShow);
    const QMetaProperty active = PropertyOf(pages, "ActivePage");
    // The sheet pointer is wrapped in a QVariant, the form a component reference takes when
    // written.
    EXPECT_TRUE(active.write(pages, QVariant::fromValue(sheet2)));
    EXPECT_EQ(pages->ActivePage(), sheet2);
    // Switching the page through the property raises the new sheet's OnShow once.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(active.read(pages).value<TTabSheet*>(), sheet2);
    // Caption reads the tab's text.
    EXPECT_EQ(sheet1->Caption(), QStringLiteral("One"));
}

TEST(VclDialogs, ScriptedAnswersAreTakenInOrder)
{
    // Answers are queued in the order the prompts will come; each prompt is also recorded.
    TDialogScript script(FailTest());
    script.AnswerMessage(mrNo, QStringLiteral("first?"))
        .AnswerOpenFile(QStringLiteral("/tmp/a.ini"))
        .AnswerSaveFile({});
    EXPECT_EQ(MessageBox(QStringLiteral("Save first?"), QStringLiteral("Kinemo Confirmation.."),
                         TMsgDlgType::mtWarning, mbYesNoCancel),
              mrNo);
    TOpenDialog open;
    open.SetTitle(QStringLiteral("Browse for Project File"));
    open.SetFilter(QStringLiteral("Project Files (*.ini)|*.ini|All Files (*.*)|*.*"));
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), QStringLiteral("/tmp/a.ini"));
    TSaveDialog save;
    save.SetFileName(QStringLiteral("keep.ini"));
    // A cancelled dialog returns false and leaves the file name as it was.
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName(), QStringLiteral("keep.ini"));

    // One record per prompt, holding the title, buttons and filter that were asked, with nothing
    // left queued.
    ASSERT_EQ(script.Prompts().size(), 3u);
    EXPECT_EQ(script.Prompts()[0].title, QStringLiteral("Kinemo Confirmation.."));
    EXPECT_EQ(script.Prompts()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(script.Prompts()[1].filter, open.Filter());
    EXPECT_EQ(script.Pending(), 0u);
    // Each "text|patterns" pair becomes "text (patterns)"; ; separators become spaces and *.*
    // becomes *, so "*.*;*" gives "* *".
    EXPECT_EQ(TFileDialogBase::QtNameFilters(open.Filter()),
              QStringList({"Project Files (*.ini)", "All Files (*)"}));
    EXPECT_EQ(TFileDialogBase::QtNameFilters(QStringLiteral("Movies|*.avi;*.mpg|Any|*.*;*")),
              QStringList({"Movies (*.avi *.mpg)", "Any (* *)"}));
}

TEST(VclDialogs, UnexpectedPromptFailsInsteadOfBlocking)
{
    QStringList failures;
    TDialogScript script([&](const QString& m) { failures.append(m); });
    script.AnswerOpenFile(QStringLiteral("/tmp/x.avi"));
    // A message box where a file dialog was expected: Cancel, and a failure.
    EXPECT_EQ(MessageBox(QStringLiteral("Oops"), {}, TMsgDlgType::mtWarning, mbYesNoCancel), mrCancel);
    // The mismatched prompt is reported once with its text, and the queued file answer stays for a
    // later prompt.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Oops")));
    EXPECT_EQ(script.Pending(), 1u);

    TFontDialog fontDialog;
    // The font dialog also meets the wrong queued answer, fails a second time and is logged as
    // unanswered.
    EXPECT_FALSE(fontDialog.Execute());
    EXPECT_EQ(failures.size(), 2);
    EXPECT_FALSE(script.Prompts().back().answered);
}

TEST(VclDialogs, FontAndPrintDialogsKeepTheirChoice)
{
    TDialogScript script(FailTest());
    QFont picked(QStringLiteral("DejaVu Serif"));
    picked.setPointSize(14);
    picked.setItalic(true);
    // std::nullopt stands for a cancelled font dialog.
    script.AnswerFont(picked).AnswerFont(std::nullopt).AnswerPrint(true, QStringLiteral("PDF"), 3, true);

    TFontDialog fontDialog;
    EXPECT_TRUE(fontDialog.Execute());
    EXPECT_EQ(fontDialog.Font()->Name(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fontDialog.Font()->Size(), 14);
    EXPECT_EQ(fontDialog.Font()->Style(), TFont::TFontStyles(TFont::fsItalic));
    // The cancelled second Execute keeps the font from the first.
    EXPECT_FALSE(fontDialog.Execute());
    EXPECT_EQ(fontDialog.Font()->Size(), 14);

    TPrintDialog print;
    EXPECT_TRUE(print.Execute());
    EXPECT_EQ(print.PrinterName(), QStringLiteral("PDF"));
    EXPECT_EQ(print.Copies(), 3);
    EXPECT_TRUE(print.Collate());
}

TEST(VclApplication, ExceptionsBecomeTheStandardErrorBox)
{
    // The error box takes its title from the application title.
    Application()->SetTitle(QStringLiteral("Kinemo"));
    TDialogScript script(FailTest());
    // One OK for each failing Guard; the third call throws nothing and asks for no answer.
    script.AnswerMessage(mrOk).AnswerMessage(mrOk);
    EXPECT_FALSE(Application()->Guard([] { throw std::runtime_error("Disk full"); }));
    // A thrown value that is no std::exception still yields a box, with empty text.
    EXPECT_FALSE(Application()->Guard([] { throw 42; }));
    EXPECT_TRUE(Application()->Guard([] {}));
    ASSERT_EQ(script.Prompts().size(), 2u);
    // The exception message is shown with a full stop appended.
    EXPECT_EQ(script.Prompts()[0].text, QStringLiteral("Disk full."));
    EXPECT_EQ(script.Prompts()[0].title, QStringLiteral("Kinemo"));
    EXPECT_EQ(script.Prompts()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(script.Prompts()[1].text, QString());
}

TEST(VclApplication, StatusTipsBecomeTheApplicationsHint)
{
    // A status tip sent to any widget ends up as the application's Hint.
    QSignalSpy hinted(Application(), &TApplication::OnHint);
    QWidget widget;
    QStatusTipEvent tip(QStringLiteral("Print Cards Now"));
    QApplication::sendEvent(&widget, &tip);
    EXPECT_EQ(Application()->Hint(), QStringLiteral("Print Cards Now"));
    EXPECT_EQ(hinted.count(), 1);
    QApplication::sendEvent(&widget, &tip);
    EXPECT_EQ(hinted.count(), 1); // unchanged text: no event
}

namespace {

// Counts close queries, answers them from allowClose, and can ask to close from inside its own
// show.
class ProbeForm : public TForm
{
public:
    bool allowClose = false;
    bool closeOnShow = false;
    int queries = 0;

protected:
    // Runs while the form is being shown.
    void DoShow() override
    {
        if (closeOnShow)
            Close();
    }
    // Every Close asks here first; canClose false keeps the form open.
    void DoCloseQuery(bool& canClose) override
    {
        ++queries;
        canClose = allowClose;
    }
};

} // namespace

TEST(VclForms, CloseGoesThroughTheCloseQuery)
{
    ProbeForm form;
    form.show();
    // Refused: the query ran once and the form stays visible.
    form.Close();
    EXPECT_EQ(form.queries, 1);
    EXPECT_TRUE(form.isVisible());
    form.allowClose = true;
    form.Close();
    EXPECT_FALSE(form.isVisible());

    // Asked while showing, the close waits until the window is up.
    ProbeForm early;
    early.allowClose = true;
    early.closeOnShow = true;
    early.show();
    EXPECT_TRUE(early.isVisible());
    // The deferred close runs from the event loop after the show has finished.
    QTest::qWait(10);
    EXPECT_FALSE(early.isVisible());
    EXPECT_EQ(early.queries, 1);
}

TEST(VclTimer, FiresWhileEnabled)
{
    TTimer timer;
    // Disabled before the short interval is set, so no tick can arrive during the first wait.
    timer.SetEnabled(false);
    timer.SetInterval(5);
    QSignalSpy fired(&timer, &TTimer::OnTimer);
    QTest::qWait(30);
    EXPECT_EQ(fired.count(), 0);
    timer.SetEnabled(true);
    // Enabling starts it; one tick within a second is enough.
    EXPECT_TRUE(fired.wait(1000));
}

TEST(VclForms, WindowPlacementRoundTrip)
{
    TForm form;
    form.resize(400, 300);
    form.show();
    // The normal frame comes back as left, top, right, bottom, so width is right minus left.
    TWindowPlacement placement = form.GetWindowPlacement();
    EXPECT_EQ(placement.showCmd, TWindowPlacement::SW_SHOWNORMAL);
    EXPECT_EQ(placement.normalRight - placement.normalLeft, 400);
    EXPECT_EQ(placement.normalBottom - placement.normalTop, 300);

    placement.normalLeft = 40;
    placement.normalTop = 50;
    placement.normalRight = 40 + 640;
    placement.normalBottom = 50 + 480;
    form.SetWindowPlacement(placement);
    const TWindowPlacement back = form.GetWindowPlacement();
    // The rectangle comes back exactly as it was set.
    EXPECT_EQ(back.normalLeft, 40);
    EXPECT_EQ(back.normalTop, 50);
    EXPECT_EQ(back.normalRight, 680);
    EXPECT_EQ(back.normalBottom, 530);

    // showCmd drives the window state both ways: set it to maximize, read it back as maximized.
    placement.showCmd = TWindowPlacement::SW_SHOWMAXIMIZED;
    form.SetWindowPlacement(placement);
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.GetWindowPlacement().showCmd, TWindowPlacement::SW_SHOWMAXIMIZED);

    TForm hidden;
    // A form never shown reports SW_HIDE.
    EXPECT_EQ(hidden.GetWindowPlacement().showCmd, TWindowPlacement::SW_HIDE);
}

TEST(VclControls, EventsFireAsTheProgramExpects)
{
    TEdit edit;
    QList<int> keys;
    // OnKeyPress hands the character by reference; clearing it to a null QChar drops the key.
    QObject::connect(&edit, &TEdit::OnKeyPress, [&](QChar& key) {
        keys.append(key.unicode());
        if (key == QLatin1Char('x'))
            key = QChar(); // swallowed
    });
    edit.show();
    QTest::keyClicks(&edit, "axb");
    QTest::keyClick(&edit, Qt::Key_Return);
    // Return reaches the handler as 13, the carriage return character.
    EXPECT_EQ(keys, QList<int>({'a', 'x', 'b', 13}));
    EXPECT_EQ(edit.Text(), QStringLiteral("ab"));

    TCheckBox check;
    QSignalSpy checkClicks(&check, &TCheckBox::OnClick);
    check.SetChecked(true); // also a change made by the program
    // Setting the same state again fires nothing more.
    check.SetChecked(true);
    EXPECT_EQ(checkClicks.count(), 1);

    QWidget group;
    auto* first = new TRadioButton(&group);
    auto* second = new TRadioButton(&group);
    first->SetChecked(true);
    QSignalSpy firstClicks(first, &TRadioButton::OnClick);
    QSignalSpy secondClicks(second, &TRadioButton::OnClick);
    second->SetChecked(true); // only the button that became checked reports
    EXPECT_EQ(secondClicks.count(), 1);
    EXPECT_EQ(firstClicks.count(), 0);
    // The two buttons share a parent, so checking one unchecks the other.
    EXPECT_FALSE(first->Checked());

    TCheckBox coloured;
    // The font colour is carried over to the control's palette.
    coloured.Font()->SetColor(clRed);
    EXPECT_EQ(coloured.palette().color(QPalette::WindowText), QColor(255, 0, 0));

    TStatusBar bar;
    bar.SetSimpleText(QStringLiteral("Printing Page #3."));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Printing Page #3."));
}
