/*
 * Runs TrsPropSaver end to end on a test form whose listed properties go through a TrsStorage
 * backed by TrsIniData. Save calls SaveValues, then storage.Save with an OnSaveToStream hook that
 * captures the INI text in a string. Load does the reverse: it feeds a given text through
 * OnLoadFromStream, then calls LoadValues to apply the storage to the form. Tests cover every
 * property kind, defaults and missing keys, per-line flags, user and custom properties, events
 * around a failing load, form placement including moving an off-screen window back, and how the
 * option sets follow each other.
 */
#include "storage/rsIniData.h"
#include "storage/rsPropSaver.h"
#include "tests/storage/saver/SaverTestForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// A form with a storage, its INI back-end over a text in memory, and a saver.
struct SaverFixture
{
    // The form is declared first, so it is built before storage and ini and destroyed after them.
    SaverTestForm form;
    TrsStorage storage;
    TrsIniData ini;
    TrsPropSaver* saver;
    std::string text;

    explicit SaverFixture(const std::vector<std::string>& lines)
    {
        storage.SetOptions(0);
        storage.SetStorageData(&ini);
        ini.SetFileDir(fdCustom);
        ini.SetOptions(0);
        saver = new TrsPropSaver(&form);
        saver->SetStorage(&storage);
        // Every expected text in these tests starts with this section.
        saver->SetRootSection("TestForm.rsPropSaver");
        // Each line names a property path, optionally followed by a default value, a key name and
        // flags, as the later tests show.
        saver->SetProperties(lines);
        // This is the starting rectangle. It is saved as left, top, right, bottom, which gives
        // 10,20,310,220.
        form.setGeometry(10, 20, 300, 200);
    }
    std::string Save()
    {
        // SaveValues copies form values into the storage, and only then does storage.Save write
        // them, so this order is required.
        saver->SaveValues();
        // doStandard = false stops the normal file write. The hook is removed afterwards so later
        // saves do not reuse it.
        ini.OnSaveToStream = [this](TrsStreamData*, TStream& stream, bool& doStandard) {
            text.assign(static_cast<size_t>(stream.Size()), '\0');
            stream.ReadBuffer(text.data(), stream.Size());
            doStandard = false;
        };
        storage.Save();
        ini.OnSaveToStream = nullptr;
        return text;
    }
    void Load(const std::string& file)
    {
        // The given text is written into the load stream in place of reading a file.
        ini.OnLoadFromStream = [file](TrsStreamData*, TStream& stream, bool& doStandard) {
            stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
            doStandard = false;
        };
        // The storage is filled first, and only then does LoadValues apply it to the form.
        storage.Load();
        ini.OnLoadFromStream = nullptr;
        saver->LoadValues();
    }
};

// One line for each kind of property: string, bool, string list, nested font fields, set, integer,
// component reference, int64, double, enum, variant and a collection item field.
const std::vector<std::string> kAllKinds = {
    "Edit1.Text",       "CheckBox1.Checked",      "Memo1.Lines",         "Memo1.Font.Name",
    "Memo1.Font.Style", "Memo1.Font.Size",        "ComboBox1.ItemIndex", "PageControl.ActivePage",
    "Control1.Count",   "Control1.Big",           "Control1.Ratio",      "Control1.Shape",
    "Control1.Any",     "Control1.Columns.Width",
};

TEST(PropSaver, EveryKindRoundTripsThroughTheFile)
{
    SaverFixture a(kAllKinds);
    a.form.Edit1->SetText("Hello");
    a.form.CheckBox1->SetChecked(true);
    a.form.Memo1->Lines()->Assign({"Welcome to", "Kinemo"});
    a.form.Memo1->Font()->SetName("MS Sans Serif");
    a.form.Memo1->Font()->SetStyle(TFont::fsUnderline);
    a.form.Memo1->Font()->SetSize(12);
    a.form.ComboBox1->SetItemIndex(2);
    a.form.PageControl->SetActivePage(a.form.PageControl->Pages(1));
    a.form.Control1->count = -7;
    a.form.Control1->big = 5000000000LL;
    a.form.Control1->ratio = 120;
    a.form.Control1->shape = TestControl::stEllipse;
    a.form.Control1->any = QVariant(QString("free"));
    for (int width : {10, 20, 30})
        qobject_cast<TestColumn*>(a.form.Control1->Columns()->Add())->width = width;

    const std::string text = a.Save();
    // Keys come out sorted by name, not in line order. Strings, enums and sets are quoted and
    // numbers are not. The double keeps ".0", line breaks in the list are written as $-escapes,
    // column widths are joined by commas, and ActivePage is saved as the sheet's name.
    // FormPlacement appears because the default options include poStoreFormPlacement.
    EXPECT_EQ(text, "[TestForm.rsPropSaver]\r\n"
                    "CheckBox1.Checked=\"True\"\r\n"
                    "ComboBox1.ItemIndex=2\r\n"
                    "Control1.Any=\"free\"\r\n"
                    "Control1.Big=5000000000\r\n"
                    "Control1.Columns.Width=\"10,20,30\"\r\n"
                    "Control1.Count=-7\r\n"
                    "Control1.Ratio=120.0\r\n"
                    "Control1.Shape=\"stEllipse\"\r\n"
                    "Edit1.Text=\"Hello\"\r\n"
                    "FormPlacement=\"0,1,-1,-1,-1,-1,10,20,310,220\"\r\n"
                    "Memo1.Font.Name=\"MS Sans Serif\"\r\n"
                    "Memo1.Font.Size=12\r\n"
                    "Memo1.Font.Style=\"[fsUnderline]\"\r\n"
                    "Memo1.Lines=text:\"Welcome to$0D$0AKinemo$0D$0A\"\r\n"
                    "PageControl.ActivePage=\"TabSheetCardLayout\"\r\n"
                    "\r\n");

    SaverFixture b(kAllKinds);
    // b starts with one column of width 99. After loading it has three columns (checked below), so
    // the saved list sets the item count as well as the widths.
    qobject_cast<TestColumn*>(b.form.Control1->Columns()->Add())->width = 99;
    b.Load(text);
    EXPECT_EQ(b.form.Edit1->Text(), "Hello");
    EXPECT_TRUE(b.form.CheckBox1->Checked());
    EXPECT_EQ(b.form.Memo1->Lines()->ToStringList(), QStringList({"Welcome to", "Kinemo"}));
    EXPECT_EQ(b.form.Memo1->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(b.form.Memo1->Font()->Style(), TFont::TFontStyles(TFont::fsUnderline));
    EXPECT_EQ(b.form.Memo1->Font()->Size(), 12);
    EXPECT_EQ(b.form.ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(b.form.PageControl->ActivePage(), b.form.PageControl->Pages(1));
    EXPECT_EQ(b.form.Control1->count, -7);
    EXPECT_EQ(b.form.Control1->big, 5000000000LL);
    EXPECT_EQ(b.form.Control1->ratio, 120.0);
    EXPECT_EQ(b.form.Control1->shape, TestControl::stEllipse);
    EXPECT_EQ(b.form.Control1->any, QVariant(QString("free")));
    ASSERT_EQ(b.form.Control1->Columns()->Count(), 3);
    EXPECT_EQ(b.form.Control1->Column(0)->width, 10);
    EXPECT_EQ(b.form.Control1->Column(2)->width, 30);
    // Right 310 minus left 10 and bottom 220 minus top 20 give back the size 300x200.
    EXPECT_EQ(b.form.geometry(), QRect(10, 20, 300, 200));
}

TEST(PropSaver, ObjectPropertiesAndWholeComponents)
{
    // An object property and a whole component are each written as one hex byte block, and loading
    // restores the nested fields.
    SaverFixture a({"Control1.Extra", "Edit2"});
    a.form.Control1->Extra()->level = 5;
    a.form.Control1->Extra()->tag = "deep";
    a.form.Edit2->SetText("whole");
    const std::string text = a.Save();
    EXPECT_NE(text.find("Control1.Extra=hex:"), std::string::npos);
    EXPECT_NE(text.find("Edit2=hex:"), std::string::npos);
    SaverFixture b({"Control1.Extra", "Edit2"});
    b.Load(text);
    EXPECT_EQ(b.form.Control1->Extra()->level, 5);
    EXPECT_EQ(b.form.Control1->Extra()->tag, "deep");
    EXPECT_EQ(b.form.Edit2->Text(), "whole");
}

TEST(PropSaver, DefaultsAndMissingKeys)
{
    // Control1.Count has default 5 and keeps its own key name because the key field is empty.
    // Edit2.Text has default "Dflt" under key "EditTwo". The file has neither key, so the defaults
    // apply, and Edit1, which has no default, keeps its value.
    SaverFixture f({"Control1.Count,\"5\",\"\",", "Edit1.Text", "Edit2.Text,\"Dflt\",\"EditTwo\","});
    f.form.Edit1->SetText("keep");
    f.Load("[TestForm.rsPropSaver]\r\nOther=1\r\n");
    EXPECT_EQ(f.form.Control1->count, 5);
    EXPECT_EQ(f.form.Edit1->Text(), "keep");
    EXPECT_EQ(f.form.Edit2->Text(), "Dflt");

    // Without poStoreDefValues a value equal to its default (any case) is not stored.
    f.saver->SetOptions(0);
    // "DFLT" equals the default "Dflt" apart from case, so its key is removed, including the
    // "stale" value written just before.
    f.form.Edit2->SetText("DFLT");
    f.storage.WriteString("\\TestForm.rsPropSaver\\EditTwo", "stale");
    std::string text = f.Save();
    EXPECT_EQ(text.find("EditTwo"), std::string::npos);
    EXPECT_NE(text.find("Other=1"), std::string::npos); // keys no line names survive
    EXPECT_EQ(text.find("FormPlacement"), std::string::npos);
    f.saver->SetOptions(poStoreDefValues);
    text = f.Save();
    EXPECT_NE(text.find("EditTwo=\"DFLT\""), std::string::npos);
}

TEST(PropSaver, LineFlagsDecideLoadAndSave)
{
    // From the checks below: the DPD and EVD lines are neither applied nor written. The EPR line
    // is applied on load and keeps its loaded value on save. The EPW line is written on save but
    // not applied on load.
    SaverFixture f({"Edit1.Text,\"\",\"Off\",DPD", "Edit2.Text,\"\",\"LoadOnly\",EPR",
                    "CheckBox1.Checked,\"\",\"SaveOnly\",EPW", "Control1.Count,\"\",\"Var\",EVD"});
    f.form.Edit1->SetText("x");
    f.form.Edit2->SetText("y");
    f.form.CheckBox1->SetChecked(true);
    f.Load(
        "[TestForm.rsPropSaver]\r\nOff=\"loaded\"\r\nLoadOnly=\"fromFile\"\r\nSaveOnly=False\r\nVar=3\r\n");
    EXPECT_EQ(f.form.Edit1->Text(), "x");
    EXPECT_EQ(f.form.Edit2->Text(), "fromFile");
    EXPECT_TRUE(f.form.CheckBox1->Checked());
    EXPECT_EQ(f.form.Control1->count, 0);
    f.form.Edit2->SetText("changed");
    const std::string text = f.Save();
    EXPECT_EQ(text.find("Off="), std::string::npos);
    // Edit2 now holds "changed", but the key keeps "fromFile", so an EPR line does not read the
    // form on save.
    EXPECT_NE(text.find("LoadOnly=\"fromFile\""), std::string::npos);
    EXPECT_NE(text.find("SaveOnly=\"True\""), std::string::npos);
    EXPECT_EQ(text.find("Var="), std::string::npos);
}

TEST(PropSaver, UserAndCustomLines)
{
    // EUD lines go through OnGetUserProperty and OnSetUserProperty. ECD lines go through the
    // custom properties add-in, which also receives the component. When neither is set, saving
    // deletes their keys.
    const std::vector<std::string> lines = {"CoverText,\"\",\"CoverText\",EUD",
                                            "Edit1.Text,\"\",\"Custom\",ECD"};
    SaverFixture f(lines);
    f.storage.WriteString("\\TestForm.rsPropSaver\\CoverText", "old");
    f.storage.WriteString("\\TestForm.rsPropSaver\\Custom", "old");
    f.Save();
    EXPECT_FALSE(f.storage.KeyExists("\\TestForm.rsPropSaver\\CoverText"));
    EXPECT_FALSE(f.storage.KeyExists("\\TestForm.rsPropSaver\\Custom"));

    struct AddIn : TrsAddInProperties
    {
        std::string stored;
        Variant GetProperty(TrsPropSaver*, QObject* instance, const std::string& name) override
        {
            // The result combines the component's name with the property name, so the saved value
            // shows which instance the line resolved to.
            return Variant(instance->objectName().toStdString() + ":" + name);
        }
        void SetProperty(TrsPropSaver*, QObject*, const Variant& value, const std::string&) override
        {
            stored = value.ToString();
        }
    } addIn;
    std::string userValue;
    f.saver->SetCustomProperties(&addIn);
    f.saver->OnGetUserProperty = [](TrsPropSaver*, const std::string& name, Variant& value) {
        value = Variant("user " + name);
    };
    f.saver->OnSetUserProperty = [&](TrsPropSaver*, const std::string&, Variant& value) {
        userValue = value.ToString();
    };
    const std::string text = f.Save();
    EXPECT_NE(text.find("CoverText=\"user CoverText\""), std::string::npos);
    EXPECT_NE(text.find("Custom=\"Edit1:Text\""), std::string::npos);
    // Loading hands each stored value back to the matching setter.
    f.Load(text);
    EXPECT_EQ(userValue, "user CoverText");
    EXPECT_EQ(addIn.stored, "Edit1:Text");
    // addIn is declared after f, so it is destroyed first, and the saver must stop pointing at it
    // before then.
    f.saver->SetCustomProperties(nullptr);
}

TEST(PropSaver, SetsBooleansAndReferences)
{
    SaverFixture f({"Memo1.Font.Style", "CheckBox1.Checked", "PageControl.ActivePage", "Control1.Shape"});
    f.form.Memo1->Font()->SetStyle(TFont::fsBold);
    // "[]" clears the set and an unquoted True is accepted. An unknown sheet name leaves page 0
    // active, and an unknown enum name leaves stRectangle.
    f.Load("[TestForm.rsPropSaver]\r\nMemo1.Font.Style=\"[]\"\r\nCheckBox1.Checked=True\r\n"
           "PageControl.ActivePage=\"NoSuchSheet\"\r\nControl1.Shape=\"NoSuchShape\"\r\n");
    EXPECT_EQ(f.form.Memo1->Font()->Style(), TFont::TFontStyles());
    EXPECT_TRUE(f.form.CheckBox1->Checked());
    EXPECT_EQ(f.form.PageControl->ActivePage(), f.form.PageControl->Pages(0));
    EXPECT_EQ(f.form.Control1->shape, TestControl::stRectangle);
    // Bool values and sheet names match without case, and a set can hold two members.
    f.Load(
        "[TestForm.rsPropSaver]\r\nMemo1.Font.Style=\"[fsBold,fsItalic]\"\r\nCheckBox1.Checked=\"false\"\r\n"
        "PageControl.ActivePage=\"tabsheetcardlayout\"\r\n");
    EXPECT_EQ(f.form.Memo1->Font()->Style(), TFont::TFontStyles(TFont::fsBold | TFont::fsItalic));
    EXPECT_FALSE(f.form.CheckBox1->Checked());
    EXPECT_EQ(f.form.PageControl->ActivePage(), f.form.PageControl->Pages(1));

    // A "Form.Component" name searches the named form, and its form name must match case exactly.
    // A bare name searches the owner form without case.
    SaverTestForm other("OtherForm");
    EXPECT_EQ(f.saver->FindComponentByName("OtherForm.Edit1"), other.Edit1);
    EXPECT_EQ(f.saver->FindComponentByName("otherform.Edit1"), nullptr);
    EXPECT_EQ(f.saver->FindComponentByName("edit1"), f.form.Edit1);
    // Empty items count, so "a,,b" has 3 and empty text has 0. GetListItem counts from 0 and gives
    // "" past the end.
    EXPECT_EQ(TrsPropSaver::CountListItems(""), 0);
    EXPECT_EQ(TrsPropSaver::CountListItems("a,,b"), 3);
    EXPECT_EQ(TrsPropSaver::GetListItem("a,,b", 2), "b");
    EXPECT_EQ(TrsPropSaver::GetListItem("a", 3), "");
}

TEST(PropSaver, ConversionErrorsLeaveAfterTheLaterLinesAndTheEvents)
{
    // The bad Count value throws only after every line has been applied. OnAfterLoad still fires
    // while State() is nonzero, and State() is back to 0 afterwards.
    SaverFixture f({"Edit1.Text", "Control1.Count", "Edit2.Text"});
    std::vector<std::string> events;
    f.saver->OnBeforeLoad = [&](TrsPropSaver*) { events.push_back("before"); };
    f.saver->OnAfterLoad = [&](TrsPropSaver* s) { events.push_back(s->State() ? "after-busy" : "after"); };
    EXPECT_THROW(f.Load("[TestForm.rsPropSaver]\r\nEdit1.Text=\"set\"\r\nControl1.Count=\"abc\"\r\nEdit2."
                        "Text=\"no\"\r\n"),
                 EConvertError);
    EXPECT_EQ(f.form.Edit1->Text(), "set");
    EXPECT_EQ(f.form.Edit2->Text(), "no"); // the lines after it are still applied
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after-busy"}));
    EXPECT_EQ(f.saver->State(), 0u);

    // A saver without storage still fires both save events.
    TrsPropSaver lonely(&f.form);
    int fired = 0;
    lonely.OnBeforeSave = [&](TrsPropSaver*) { ++fired; };
    lonely.OnAfterSave = [&](TrsPropSaver*) { ++fired; };
    lonely.SaveValues();
    EXPECT_EQ(fired, 2);
}

TEST(PropSaver, FormPlacementRestoresState)
{
    SaverFixture f({});
    // State field 3 restores maximized. Once the state is cleared, the normal rectangle is 440-40
    // by 350-50, which is 400x300 at 40,50.
    f.Load("[TestForm.rsPropSaver]\r\nFormPlacement=\"0,3,-1,-1,-1,-1,40,50,440,350\"\r\n");
    EXPECT_TRUE(f.form.windowState() & Qt::WindowMaximized);
    f.form.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(f.form.geometry(), QRect(40, 50, 400, 300));

    SaverFixture g({});
    // Without pfpState the saved state is ignored, and only place and size are restored.
    g.saver->SetFormPlacementOptions(pfpPlacement | pfpSize);
    g.Load("[TestForm.rsPropSaver]\r\nFormPlacement=\"0,3,-1,-1,-1,-1,40,50,440,350\"\r\n");
    EXPECT_FALSE(g.form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(g.form.geometry(), QRect(40, 50, 400, 300));

    SaverFixture h({});
    h.saver->SetFormPlacementOptions(pfpSize);
    h.Load("[TestForm.rsPropSaver]\r\nFormPlacement=\"0,1,-1,-1,-1,-1,40,50,440,350\"\r\n");
    EXPECT_EQ(h.form.geometry(), QRect(10, 20, 400, 300)); // the size moves, the place stays

    SaverFixture bad({});
    // Too few fields are ignored silently, while a field that is not a number throws
    // EConvertError.
    bad.Load("[TestForm.rsPropSaver]\r\nFormPlacement=\"1,2,3\"\r\n");
    EXPECT_EQ(bad.form.geometry(), QRect(10, 20, 300, 200));
    EXPECT_THROW(bad.Load("[TestForm.rsPropSaver]\r\nFormPlacement=\"0,1,-1,-1,-1,-1,x,50,440,350\"\r\n"),
                 EConvertError);

    // A maximized window saves its normal rectangle with the maximized state.
    SaverFixture m({});
    m.form.setWindowState(Qt::WindowMaximized);
    EXPECT_NE(m.Save().find("FormPlacement=\"0,3,"), std::string::npos);
}

TEST(PropSaver, PlacementOutsideEveryScreenComesBackOntoOne)
{
    // Saved on a monitor that has been unplugged since: far right and below, or far left and above.
    for (const char* placement :
         {"0,1,-1,-1,-1,-1,6000,5000,6400,5300", "0,1,-1,-1,-1,-1,-7000,-6000,-6600,-5700"}) {
        // Far outside every screen, the window keeps its saved size 400x300 but is moved fully
        // inside some screen's available area.
        SaverFixture f({});
        f.Load(std::string("[TestForm.rsPropSaver]\r\nFormPlacement=\"") + placement + "\"\r\n");
        const QRect restored = f.form.geometry();
        EXPECT_EQ(restored.size(), QSize(400, 300)) << placement;
        bool onAScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            onAScreen = onAScreen || screen->availableGeometry().contains(restored);
        EXPECT_TRUE(onAScreen) << placement;
        // Saved where it is now, so the next start finds it too.
        EXPECT_NE(f.Save().find(QStringLiteral("FormPlacement=\"0,1,-1,-1,-1,-1,%1,%2,")
                                    .arg(restored.x())
                                    .arg(restored.y())
                                    .toStdString()),
                  std::string::npos)
            << placement;
    }

    // A window that still shows a part of itself on a screen stays where it was put.
    SaverFixture partly({});
    // The left edge sits 50 pixels left of the screen's right edge, so part of the window shows
    // and it is left where it was put.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int left = screen.right() - 50;
    partly.Load("[TestForm.rsPropSaver]\r\nFormPlacement=\"0,1,-1,-1,-1,-1," + std::to_string(left) + ",40," +
                std::to_string(left + 400) + ",340\"\r\n");
    EXPECT_EQ(partly.form.geometry(), QRect(left, 40, 400, 300));
}

// Saved numbers at the ends of the int range (a hand-edited or foreign file) leave the window where it
// is; the state is still restored.
TEST(PropSaver, FormPlacementAtTheEndsOfTheIntRangeLeavesTheWindowInPlace)
{
    struct Case
    {
        TrsPropSaverFormPlacements options;
        const char* placement;
    };
    // In these cases, right minus left or bottom minus top either would not fit in an int or is
    // negative, and the place at the top of the range is past every screen.
    const Case cases[] = {
        {pfpPlacement | pfpSize | pfpState, "0,3,-1,-1,-1,-1,-2147483648,-2147483648,2147483647,2147483647"},
        {pfpPlacement | pfpState, "0,3,-1,-1,-1,-1,2147483600,2147483600,0,0"},
        {pfpSize | pfpState, "0,3,-1,-1,-1,-1,-2147483648,-2147483648,2147483647,2147483647"},
        {pfpSize | pfpState, "0,3,-1,-1,-1,-1,0,0,2147483647,2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        SaverFixture f({});
        f.saver->SetFormPlacementOptions(c.options);
        f.Load(std::string("[TestForm.rsPropSaver]\r\nFormPlacement=\"") + c.placement + "\"\r\n");
        EXPECT_TRUE(f.form.windowState() & Qt::WindowMaximized);
        f.form.setWindowState(Qt::WindowNoState);
        EXPECT_EQ(f.form.geometry(), QRect(10, 20, 300, 200));
    }
}

TEST(PropSaver, OptionsAndPlacementOptionsFollowEachOther)
{
    SaverTestForm form;
    TrsPropSaver saver(&form);
    // Clearing poStoreFormPlacement clears the placement options, and setting placement options
    // sets the flag. Setting options whose flag is already on keeps the placement options as they
    // are.
    EXPECT_EQ(saver.Options(), poStoreFormPlacement | poStoreDefValues);
    saver.SetOptions(poStoreDefValues);
    EXPECT_EQ(saver.FormPlacementOptions(), 0u);
    saver.SetFormPlacementOptions(pfpState);
    EXPECT_TRUE(saver.Options() & poStoreFormPlacement);
    saver.SetOptions(poStoreDefValues | poStoreFormPlacement);
    EXPECT_EQ(saver.FormPlacementOptions(), pfpState); // unchanged: the flag did not change
    EXPECT_EQ(saver.OwnerForm(), &form);
}

TEST(PropSaver, ShowAndCloseHooks)
{
    SaverFixture f({"Edit1.Text"});
    // The value is written straight into storage, so the load at show time has something to apply.
    f.storage.WriteString("\\TestForm.rsPropSaver\\Edit1.Text", "from storage");
    // wlOnShow loads when the form is shown, and wsOnClose saves when it is closed, with no
    // explicit Load or Save call.
    f.saver->SetWhenLoad(wlOnShow);
    f.saver->SetWhenSave(wsOnClose);
    f.form.show();
    EXPECT_EQ(f.form.Edit1->Text(), "from storage");
    f.form.Edit1->SetText("typed");
    f.form.Close();
    EXPECT_EQ(f.storage.ReadString("\\TestForm.rsPropSaver\\Edit1.Text", ""), "typed");
}

} // namespace
