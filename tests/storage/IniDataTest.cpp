/*
 * Tests the storage's INI back-end in several areas. It checks how each value type is written as
 * text and given its type back when read. It checks how lines, sections, comments, templates and
 * escapes are parsed, and how load order, merging and key events behave. It also checks how real
 * files are named, created, replaced and kept when a save fails. Most tests use IniFixture, whose
 * stream events swap the file for a string in memory, so a save returns the exact bytes and a load
 * reads given text. The file tests bind IniFileStorage to a temporary folder instead.
 */
#include "storage/rsIniData.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/storage/StorageTestSupport.h"

#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kinemo::test::ReadBytes;
using kinemo::test::WriteBytes;

// A storage bound to an INI back-end on a real file.
struct IniFileStorage
{
    TrsStorage storage;
    TrsIniData ini;
    explicit IniFileStorage(const std::string& file)
    {
        // Options are set to 0 so no flag such as doAutoCreateDir or doAutoName applies. fdCustom
        // keeps the file name as given instead of placing it in the program's folder.
        storage.SetOptions(0);
        ini.SetFileDir(fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(file);
        storage.SetStorageData(&ini);
    }
};

// A storage bound to an INI back-end whose "file" is a text in memory.
struct IniFixture
{
    TrsStorage storage;
    TrsIniData ini;
    // Holds the bytes captured by the last Save.
    std::string saved;

    IniFixture()
    {
        storage.SetOptions(0);
        storage.SetStorageData(&ini);
        ini.SetFileDir(fdCustom);
        ini.SetOptions(0);
    }
    std::string Save()
    {
        // The handler copies the whole stream the writer filled into saved and clears doStandard,
        // so nothing reaches a file. The handler is removed after the save so that a later call is
        // not captured.
        ini.OnSaveToStream = [this](TrsStreamData*, TStream& stream, bool& doStandard) {
            saved.assign(static_cast<size_t>(stream.Size()), '\0');
            stream.ReadBuffer(saved.data(), stream.Size());
            doStandard = false;
        };
        storage.Save();
        ini.OnSaveToStream = nullptr;
        return saved;
    }
    void Load(const std::string& text, bool merge = false)
    {
        // The text is captured by value, so the handler holds its own copy. Writing it into the
        // stream and clearing doStandard makes the load read only this text.
        ini.OnLoadFromStream = [text](TrsStreamData*, TStream& stream, bool& doStandard) {
            stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
            doStandard = false;
        };
        // The handler is cleared on both the normal and the throwing path. Several tests expect
        // conversion errors, and a failed load must leave no stale event for the next call.
        try {
            // Merge keeps the keys already stored and adds to them, while Load replaces the
            // content, as the expected store in SectionOrderInTheFileChangesNothing shows.
            merge ? storage.Merge() : storage.Load();
        } catch (...) {
            ini.OnLoadFromStream = nullptr;
            throw;
        }
        ini.OnLoadFromStream = nullptr;
    }
};

TEST(IniWriting, EmptyStorageWritesOnlyTheTemplate)
{
    IniFixture f;
    EXPECT_EQ(f.Save(), "");
    // %BODY% marks where the sections go. With an empty store the marker line is dropped and only
    // the rest of the template is written.
    f.ini.SetTemplate({"; head", "%BODY%", "tail=1"});
    EXPECT_TRUE(f.ini.IsTemplateStored());
    EXPECT_EQ(f.Save(), "; head\r\ntail=1\r\n");
    f.ini.SetTemplate({"no body mark"});
    // A key written with no root section goes under the unnamed section, which is written as "[]".
    f.storage.WriteInteger("K", 1);
    EXPECT_EQ(f.Save(), "no body mark\r\n[]\r\nK=1\r\n\r\n"); // the body follows the whole template
}

TEST(IniWriting, ValueTexts)
{
    struct Case
    {
        const char* what;
        std::function<void(TrsStorage&)> write;
        const char* text;
    };
    // The plain date: form below keeps whole seconds. The fixed form, after
    // SetFixedDateTimeFormat, uses a T between date and time and adds a fraction.
    const TDateTime when = ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(7, 8, 9, 7));
    // Each text is what the reader needs to give the value its type back. Strings are quoted. A
    // float always keeps a fraction, so 2 is written 2.0 and is not read as an integer. An Int64
    // that fits 32 bits gets the int64: prefix, since 5 alone would read as an integer, while
    // -5000000000 needs none. Strings with control bytes become text:"..." with $ plus two hex
    // digits per byte and $$ for a $, so ab CR LF cd$ CR LF becomes ab$0D$0Acd$$$0D$0A. An empty
    // string and no value both write nothing after '='.
    const std::vector<Case> cases = {
        {"string", [](TrsStorage& s) { s.WriteString("K", "abc"); }, "\"abc\""},
        {"empty string", [](TrsStorage& s) { s.WriteString("K", ""); }, ""},
        {"quoted string", [](TrsStorage& s) { s.WriteString("K", "\"q\""); }, "\"q\""},
        {"leading blank", [](TrsStorage& s) { s.WriteString("K", " x"); }, "\" x\""},
        {"high bytes", [](TrsStorage& s) { s.WriteString("K", "\xC3\xA4$"); }, "\"\xC3\xA4$\""},
        {"control bytes", [](TrsStorage& s) { s.WriteString("K", "ab\r\ncd$\r\n"); },
         "text:\"ab$0D$0Acd$$$0D$0A\""},
        {"none", [](TrsStorage& s) { s.WriteValue("K", Variant()); }, ""},
        {"integer", [](TrsStorage& s) { s.WriteInteger("K", -5); }, "-5"},
        {"pointer", [](TrsStorage& s) { s.WritePointer("K", 7); }, "7"},
        {"float 2", [](TrsStorage& s) { s.WriteFloat("K", 2); }, "2.0"},
        {"float 0.1", [](TrsStorage& s) { s.WriteFloat("K", 0.1); }, "0.1"},
        {"float 0.0001", [](TrsStorage& s) { s.WriteFloat("K", 0.0001); }, "0.0001"},
        {"float 15 digits", [](TrsStorage& s) { s.WriteFloat("K", 123456789012345.0); }, "123456789012345.0"},
        {"float -2.5", [](TrsStorage& s) { s.WriteFloat("K", -2.5); }, "-2.5"},
        {"float 1e20", [](TrsStorage& s) { s.WriteFloat("K", 1.5e20); }, "1.5E020"},
        {"currency", [](TrsStorage& s) { s.WriteCurrency("K", Currency{12500}); }, "curr:1.25"},
        {"date-time", [when](TrsStorage& s) { s.WriteDateTime("K", when); }, "date:2024-03-05 07:08:09"},
        {"boolean", [](TrsStorage& s) { s.WriteBool("K", true); }, "True"},
        {"boolean false", [](TrsStorage& s) { s.WriteBool("K", false); }, "False"},
        {"point", [](TrsStorage& s) { s.WritePoint("K", QPoint(3, -4)); }, "point:3,-4"},
        {"int64 small", [](TrsStorage& s) { s.WriteInt64("K", 5); }, "int64:5"},
        {"int64 big", [](TrsStorage& s) { s.WriteInt64("K", -5000000000LL); }, "-5000000000"},
        {"binary", [](TrsStorage& s) { s.WriteBinary("K", "\x01\xAB\xFF", 3); }, "hex:01,AB,FF"},
    };
    // A fresh fixture per case, so each save holds just the one key K in the unnamed section.
    for (const Case& c : cases) {
        IniFixture f;
        c.write(f.storage);
        EXPECT_EQ(f.Save(), std::string("[]\r\nK=") + c.text + "\r\n\r\n") << c.what;
    }
    IniFixture f;
    f.ini.SetFixedDateTimeFormat(true);
    f.storage.WriteDateTime("K", when);
    EXPECT_EQ(f.Save(), "[]\r\nK=fxdate:2024-03-05T07:08:09.7\r\n\r\n");
}

TEST(IniWriting, ProjectFileLayoutAndRoundTrip)
{
    IniFixture f;
    f.storage.SetRootSection("KNE_Project");
    f.storage.WriteString("PageControl.ActivePage", "TabSheetCardLayout");
    f.storage.WriteString("MemoCoverPage.Lines", "Welcome to\r\n");
    f.storage.WriteString("MemoCoverPage.Font.Style", "[fsUnderline]");
    f.storage.WriteString("MemoCoverPage.Font.Name", "MS Sans Serif");
    f.storage.WriteInteger("ComboBoxPrintQuality.ItemIndex", 2);
    f.storage.WriteString("CheckBoxPrintCoverPage.Checked", "True");
    f.storage.WriteFloat("BMSpinEditEndFrame.Value", 120);
    // Keys are written sorted by name, not in writing order, and the root section becomes the
    // section header.
    const std::string expected = "[KNE_Project]\r\n"
                                 "BMSpinEditEndFrame.Value=120.0\r\n"
                                 "CheckBoxPrintCoverPage.Checked=\"True\"\r\n"
                                 "ComboBoxPrintQuality.ItemIndex=2\r\n"
                                 "MemoCoverPage.Font.Name=\"MS Sans Serif\"\r\n"
                                 "MemoCoverPage.Font.Style=\"[fsUnderline]\"\r\n"
                                 "MemoCoverPage.Lines=text:\"Welcome to$0D$0A\"\r\n"
                                 "PageControl.ActivePage=\"TabSheetCardLayout\"\r\n"
                                 "\r\n";
    EXPECT_EQ(f.Save(), expected);
    EXPECT_EQ(f.storage.RootSection(), "KNE_Project"); // saving restores the root

    IniFixture g;
    // Loading gives the root back as empty, because the section is just a section. The root is set
    // again before reading the relative names.
    g.Load(expected);
    EXPECT_EQ(g.storage.RootSection(), "");
    g.storage.SetRootSection("KNE_Project");
    EXPECT_EQ(g.storage.GetKeyType("BMSpinEditEndFrame.Value"), kvtFloat);
    EXPECT_EQ(g.storage.ReadFloat("BMSpinEditEndFrame.Value", 0), 120.0);
    // "True" written as a string stays a string because it is quoted. Unquoted, True would read as
    // a boolean (see ValueClassification).
    EXPECT_EQ(g.storage.GetKeyType("CheckBoxPrintCoverPage.Checked"), kvtString);
    EXPECT_EQ(g.storage.ReadString("CheckBoxPrintCoverPage.Checked", ""), "True");
    EXPECT_EQ(g.storage.ReadInteger("ComboBoxPrintQuality.ItemIndex", 0), 2);
    EXPECT_EQ(g.storage.ReadString("MemoCoverPage.Lines", ""), "Welcome to\r\n");
    EXPECT_EQ(g.storage.ReadString("PageControl.ActivePage", ""), "TabSheetCardLayout");
    // Saving the loaded store gives the same bytes, so the types and escapes survive the round
    // trip.
    EXPECT_EQ(g.Save(), expected);
}

TEST(IniWriting, SectionOrderPathsAndEmptySections)
{
    IniFixture f;
    f.storage.WriteInteger("\\Top", 1);
    f.storage.WriteInteger("\\B\\K", 2);
    f.storage.WriteInteger("\\a\\Deep\\K", 3);
    f.storage.CreateSection("\\Empty");
    // A leading backslash makes a path absolute: its last part is the key name and the rest is the
    // section. a\Deep comes after the top-level sections.
    EXPECT_EQ(f.Save(), "[]\r\nTop=1\r\n\r\n[B]\r\nK=2\r\n\r\n[a\\Deep]\r\nK=3\r\n\r\n");
    // With soSaveEmptySection, sections without keys are written too, both the one made by
    // CreateSection (Empty) and the one only implied as a parent (a).
    f.storage.SetOptions(soSaveEmptySection);
    EXPECT_EQ(f.Save(), "[]\r\nTop=1\r\n\r\n[a]\r\n[B]\r\nK=2\r\n\r\n[Empty]\r\n[a\\Deep]\r\nK=3\r\n\r\n");
}

struct ReadCase
{
    const char* value;
    int type; // -1: no key
    // Compared only when the key exists.
    const char* asString;
};

TEST(IniReading, ValueClassification)
{
    // An unquoted value is a number only in the writer's own forms. 2147483647 is the largest
    // 32-bit integer, and one more becomes kvtInt64. A lowercase e, an exponent without the padded
    // digits, or a + in the exponent all stay strings. Quotes are stripped only as an outer pair,
    // so "a"b" gives a"b, and a lone quote stays. "fxdate:garbage" leaves no key at all, yet the
    // load is expected to succeed.
    const std::vector<ReadCase> cases = {
        {"", kvtString, ""},
        {"\"abc\"", kvtString, "abc"},
        {"\"\"", kvtString, ""},
        {"\"", kvtString, "\""},
        {"\"a\"b\"", kvtString, "a\"b"},
        {"2147483647", kvtInteger, "2147483647"},
        {"-2147483648", kvtInteger, "-2147483648"},
        {"2147483648", kvtInt64, "2147483648"},
        {"-2147483649", kvtInt64, "-2147483649"},
        {"+7", kvtInteger, "7"},
        {"2.5", kvtFloat, "2.5"},
        {"-.5", kvtFloat, "-0.5"},
        {"1.5E020", kvtFloat, "1.5E020"},
        {"1E-005", kvtFloat, "1E-005"},
        {"-2.5E-020", kvtFloat, "-2.5E-020"},
        {"1e5", kvtString, "1e5"}, // only the writer's own exponent form is a number
        {"2E3", kvtString, "2E3"},
        {"1E+005", kvtString, "1E+005"},
        {"12abc", kvtString, "12abc"},
        {"-", kvtString, "-"},
        {"1.2.3", kvtString, "1.2.3"},
        {"TRUE", kvtBoolean, "True"},
        {"false", kvtBoolean, "False"},
        {"Trueish", kvtString, "Trueish"},
        {"curr:1.25", kvtCurrency, "1.25"},
        {"CURR:-3", kvtCurrency, "-3"},
        {"date:2024-03-05 07:08:09", kvtDateTime, "2024-03-05 07:08:09"},
        {"fxdate:2024-03-05T07:08:09.7", kvtDateTime, "2024-03-05 07:08:09"},
        {"fxdate:garbage", -1, ""},
        {"int64:5", kvtInt64, "5"},
        {"point:3,-4", kvtPoint, "(3,-4)"},
        {"text:\"a$$b$0D$0Ac\"", kvtString, "a$b\r\nc"},
        {"text:\"ab", kvtString, "ab"},
        {"text:\"a$0", kvtString, "a$0"},
        {"text:\"$4A$6b\"", kvtString, "Jk"},
        {"hex:01,ab,FF", kvtBinary, "01,AB,FF"},
        {"hex:01ABFF", kvtBinary, "01,AB,FF"},
        {"hex:zz", kvtBinary, ""},
        {"hex:", kvtBinary, ""},
        {"hex:01:02", kvtBinary, "02"}, // read from the line's last ':'
        {"other:thing", kvtString, "other:thing"},
    };
    // The After key on the next line checks that no value form, including an unterminated text: or
    // quote, swallows the line that follows it.
    for (const ReadCase& c : cases) {
        IniFixture f;
        f.Load(std::string("[S]\r\nK=") + c.value + "\r\nAfter=1\r\n");
        EXPECT_EQ(f.storage.GetKeyType("\\S\\K"), c.type) << c.value;
        if (c.type >= 0) {
            EXPECT_EQ(f.storage.ReadString("\\S\\K", "?"), c.asString) << c.value;
        }
        EXPECT_EQ(f.storage.ReadInteger("\\S\\After", 0), 1) << c.value;
    }
}

TEST(IniReading, DecodeTextEscapes)
{
    // Hex digits that are not valid decode to a zero byte, and a $ at the very end stays a $.
    EXPECT_EQ(TrsIniData::DecodeText("\"$zz\""), std::string(1, '\0'));
    EXPECT_EQ(TrsIniData::DecodeText("\"a\"b\""), "a\"b");
    EXPECT_EQ(TrsIniData::DecodeText("no quote"), "no quote");
    EXPECT_EQ(TrsIniData::DecodeText("\"$"), "$");
    // EncodeText escapes $ as $$ and a tab as $09, but leaves an inner quote as it is.
    EXPECT_EQ(TrsIniData::EncodeText("a\"$\t"), "\"a\"$$$09\"");
    EXPECT_TRUE(TrsIniData::HasControlChars("a\tb"));
    // Bytes 0x80 and above are not control characters, so UTF-8 text is written quoted, not as
    // text:.
    EXPECT_FALSE(TrsIniData::HasControlChars("\xE4\x80"));
}

TEST(IniReading, LinesNamesAndSections)
{
    IniFixture f;
    f.Load("ignored=1\r\n [NotASection]\r\n[First]\r\nKey = 5\r\n; comment=1\r\n# c=2\r\n/ c=3\r\n\\ c=4\r\n"
           "no equals here\r\n\t  Padded=x  \r\n=empty "
           "name\r\nSub\\Deep=1\r\n\\Abs=2\r\n[A\\B]\nLF=1\rCR=2\n[]\nTop=3");
    EXPECT_FALSE(f.storage.KeyExists("\\ignored"));
    EXPECT_FALSE(f.storage.SectionExists("NotASection"));
    // Only the ends of the whole line are trimmed. "Key = 5" keeps the blank before '=' in the
    // name and the one after it in the value, while "Padded" loses the tab and blanks at the
    // line's ends.
    EXPECT_EQ(f.storage.ReadString("\\First\\Key ", "?"), " 5");
    // Seven keys: "Key ", Padded, the empty name, Sub\Deep, LF, CR and Top. The comment lines, the
    // line without '=' and everything before [First] add none.
    EXPECT_EQ(f.storage.TotalKeyCount(), 7);
    EXPECT_EQ(f.storage.ReadString("\\First\\Padded", "?"), "x");
    // "=empty name" gives a key whose name is empty, reached through a path that ends in a
    // backslash.
    EXPECT_EQ(f.storage.ReadString("\\First\\", "?"), "empty name");
    // A backslash inside a key name makes a subsection of the current section.
    EXPECT_EQ(f.storage.ReadInteger("\\First\\Sub\\Deep", 0), 1);
    EXPECT_FALSE(f.storage.KeyExists("\\Abs")); // a line starting with '\\' is a comment
    EXPECT_EQ(f.storage.ReadInteger("\\A\\B\\LF", 0), 1);
    EXPECT_EQ(f.storage.ReadInteger("\\A\\B\\CR", 0), 2);
    EXPECT_EQ(f.storage.ReadInteger("\\Top", 0), 3);
}

TEST(IniReading, TemplateHeadAndTailLines)
{
    IniFixture f;
    // Template lines are written around the body as plain text. Reading the file back therefore
    // parses them like any other line: [Head] becomes a section, and the tail line lands in S, the
    // last body section.
    f.ini.SetTemplate({"[Head]", "Note=from head", "%BODY%", "Tail=from tail"});
    f.storage.WriteInteger("\\S\\K", 1);
    const std::string text = f.Save();
    EXPECT_EQ(text, "[Head]\r\nNote=from head\r\n[S]\r\nK=1\r\n\r\nTail=from tail\r\n");
    IniFixture g;
    g.Load(text);
    EXPECT_EQ(g.storage.ReadString("\\Head\\Note", ""), "from head");
    EXPECT_EQ(g.storage.ReadString("\\S\\Tail", ""), "from tail");
}

TEST(IniReading, MalformedValuesAreLeftOutAndRaiseTheConversionErrorAtTheEnd)
{
    struct Case
    {
        const char* value;
        const char* message;
    };
    for (const Case& c : {Case{"curr:x", "'x' is not a valid floating point value"},
                          Case{"point:3", "'' is not a valid integer value"},
                          Case{"point:a,1", "'a' is not a valid integer value"},
                          Case{"int64:9x", "'9x' is not a valid integer value"},
                          Case{"date:someday", "'someday' is not a valid date and time"},
                          Case{"fxdate:2024-13-05T07:08:09.7", "Invalid argument to date encode"}}) {
        IniFixture f;
        // ErrorOf returns the exception's message. The load reads every line, leaves out only K
        // and raises the conversion error at the end.
        EXPECT_EQ(
            ErrorOf([&] { f.Load(std::string("[S]\r\nBefore=1\r\nK=") + c.value + "\r\nAfter=1\r\n"); }),
            c.message);
        EXPECT_EQ(f.storage.ReadInteger("\\S\\Before", 0), 1) << c.value;
        EXPECT_FALSE(f.storage.KeyExists("\\S\\K")) << c.value;
        EXPECT_EQ(f.storage.ReadInteger("\\S\\After", 0), 1) << c.value; // the keys after it are read
        // Root section and state are back to their idle values after the failing load.
        EXPECT_EQ(f.storage.RootSection(), "");
        EXPECT_EQ(f.storage.State(), 0u);
    }
}

// Values a hand-edited file may hold that fit no property: refused with the
// key's path, never cut down or passed on as NaN.
TEST(IniReading, NumbersOutOfRangeOrNotFiniteAreRefusedWhenRead)
{
    IniFixture f;
    f.Load("[KNE_Project]\r\nMemoCoverPage.Font.Size=4294967324.0\r\nBig=4294967324\r\n"
           "Spin=hex:00,00,00,00,00,00,F8,7F\r\nInf=hex:00,00,00,00,00,00,F0,7F\r\n");
    // 4294967324 is larger than any 32-bit value, so reading it as an integer is refused, with the
    // key's full path in the message.
    EXPECT_EQ(ErrorOf([&] { f.storage.ReadInteger("\\KNE_Project\\MemoCoverPage.Font.Size", 0); }),
              "TrsStorage get key value error: Can't read value of key "
              "\"\\KNE_Project\\MemoCoverPage.Font.Size\" as integer type.");
    EXPECT_THROW(f.storage.ReadInteger("\\KNE_Project\\Big", 0), TrsException);
    // ReadInt64 returns the same value whole.
    EXPECT_EQ(f.storage.ReadInt64("\\KNE_Project\\Big", 0), 4294967324);
    // The eight-byte binary values are refused both as floats and as date-times.
    for (const char* key : {"\\KNE_Project\\Spin", "\\KNE_Project\\Inf"}) {
        EXPECT_EQ(ErrorOf([&] { f.storage.ReadFloat(key, 0); }),
                  "TrsStorage get key value error: Can't read value of key \"" + std::string(key) +
                      "\" as float type.");
        EXPECT_THROW(f.storage.ReadDateTime(key, TDateTime{}), TrsException) << key;
    }
}

// Dates are printed only where the calendar has them; other date-times are
// saved as plain numbers, never as a wrong date.
TEST(IniWriting, DateTimesBeyondTheCalendarAreSavedAsNumbers)
{
    // 2958465.5 is noon of the last day the calendar prints, and -693593 is its first day. Values
    // past either end, up to 1e300, raise EConvertError instead of printing.
    EXPECT_EQ(DateTimeToStr(TDateTime{2958465.5}), "9999-12-31 12:00:00");
    EXPECT_EQ(DateTimeToStr(TDateTime{-693593.0}), "0001-01-01");
    for (const double outside : {2958466.0, 3000001.0, -693594.0, -3000001.0, 1e300})
        EXPECT_THROW(DateTimeToStr(TDateTime{outside}), EConvertError) << outside;

    IniFixture f;
    // Far is past the calendar, so it is saved as a plain float and reads back with the same
    // value. Near is 2.75 days, printed as 1900-01-01 18:00:00, the .75 being eighteen hours.
    f.storage.WriteDateTime("\\S\\Far", TDateTime{3000001.5});
    f.storage.WriteDateTime("\\S\\Near", TDateTime{2.75});
    const std::string text = f.Save();
    EXPECT_EQ(text, "[S]\r\nFar=3000001.5\r\nNear=date:1900-01-01 18:00:00\r\n\r\n");
    IniFixture g;
    g.Load(text);
    EXPECT_EQ(g.storage.ReadDateTime("\\S\\Far", TDateTime{}).Value, 3000001.5);
    f.ini.SetFixedDateTimeFormat(true);
    // The fixed format changes only the date that can be printed; Far stays a number.
    EXPECT_EQ(f.Save(), "[S]\r\nFar=3000001.5\r\nNear=fxdate:1900-01-01T18:00:00.0\r\n\r\n");
}

// Keys are stored a section at a time; the result must be that of storing
// them line by line, whatever their order in the file.
TEST(IniReading, KeyOrderInTheFileChangesNothing)
{
    // Names in mixed case, with digits and a byte that sorts after the letters.
    std::vector<std::string> lines;
    // 300 names in four spellings. The number suffix keeps them distinct, so no two names fold to
    // the same key.
    for (int i = 0; i < 300; ++i) {
        const char* stem[] = {"key", "Key_", "KEY", "k\xE4y"};
        lines.push_back(stem[i % 4] + std::to_string(i) + "=" + std::to_string(i) + "\r\n");
    }
    auto file = [](const std::vector<std::string>& keyLines) {
        std::string text = "[S]\r\n";
        for (const std::string& line : keyLines)
            text += line;
        return text;
    };
    // Sorting by CompareNames gives the order the storage keeps. The first load reads the keys
    // already in order, and the reversed and shuffled loads are compared against it.
    std::sort(lines.begin(), lines.end(), [](const std::string& x, const std::string& y) {
        return CompareNames(x.substr(0, x.find('=')), y.substr(0, y.find('='))) < 0;
    });
    IniFixture a;
    a.Load(file(lines));
    const std::string saved = a.Save();
    std::vector<std::string> reversed(lines.rbegin(), lines.rend());
    std::vector<std::string> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (const auto& order : {reversed, shuffled}) {
        IniFixture b;
        b.Load(file(order));
        EXPECT_EQ(KeyPaths(b.storage), KeyPaths(a.storage));
        EXPECT_EQ(b.Save(), saved);
        // The key capacity after loading must not depend on the order of the lines either.
        EXPECT_EQ(b.storage.KeyCapacity(), a.storage.KeyCapacity());
    }

    // A name given twice keeps its first spelling and its last value; keys
    // already in the store keep their attributes; a path lands where it leads.
    IniFixture f;
    f.storage.WriteInteger("\\S\\Old", 1);
    f.storage.SetKeyAttributes("\\S\\Old", 5);
    std::vector<std::string> added;
    f.storage.OnKeyAdd = [&added](TrsStorage*, const std::string& name) { added.push_back(name); };
    // With merge on, b then B keeps the spelling b and the value 2, OLD updates the existing Old
    // without changing its spelling, and Sub\X goes to \S\Sub\X.
    f.Load("[S]\r\nb=1\r\nB=2\r\nOLD=3\r\na=4\r\nSub\\X=5\r\nA=6\r\nC=7\r\n", true);
    EXPECT_EQ(KeyPaths(f.storage),
              (std::vector<std::string>{"\\S\\a", "\\S\\b", "\\S\\C", "\\S\\Old", "\\S\\Sub\\X"}));
    EXPECT_EQ(f.storage.ReadInteger("\\S\\A", 0), 6);
    EXPECT_EQ(f.storage.ReadInteger("\\S\\B", 0), 2);
    EXPECT_EQ(f.storage.ReadInteger("\\S\\Old", 0), 3);
    EXPECT_EQ(f.storage.GetKeyAttributes("\\S\\Old"), 5);
    // OnKeyAdd fires only for new keys and gets the last part of the path. B, OLD and A match
    // stored keys and raise none, and Sub\X reports X.
    EXPECT_EQ(added, (std::vector<std::string>{"b", "a", "X", "C"}));

    // A bad value is left out and reported; the keys around it are kept.
    IniFixture g;
    // date:never makes the load throw EConvertError once the text is read, and X is the only key
    // missing.
    EXPECT_THROW(g.Load("[S]\r\nZ=1\r\nY=2\r\nX=date:never\r\nW=4\r\n"), EConvertError);
    EXPECT_EQ(KeyPaths(g.storage), (std::vector<std::string>{"\\S\\W", "\\S\\Y", "\\S\\Z"}));
}

// Sections and keys a file gives in no order come in the name order, written out here by hand. The
// names tell the ways that order is easily missed: case folded the other way (the bytes between 'Z'
// and 'a', and those after 'z', would move across the letters), bytes taken as signed (0x80 and
// above would come first), and a name that is the start of another (it comes first).
TEST(IniReading, SectionsAndKeysInNoOrderComeInTheNameOrder)
{
    const std::vector<std::string> names = {
        "a", "A_",   "a_b",  "Ab",   "Abc",   "_",  "`",   "^",  "@",      "Z",     "z_", "zz", "{",
        "~", "\x7F", "\xC4", "\xE4", "\xE4x", "a1", "A10", "a2", "Item10", "item2", "B",  "[x", "]"};
    const std::vector<std::string> inNameOrder = {
        "@",  "a",  "a1", "A10", "a2", "Ab", "Abc", "A_", "a_b", "B",    "Item10", "item2", "Z",
        "zz", "z_", "[x", "]",   "^",  "_",  "`",   "{",  "~",   "\x7F", "\xC4",   "\xE4",  "\xE4x"};
    std::vector<std::string> keyPaths;
    for (const std::string& name : inNameOrder)
        keyPaths.push_back("\\Keys\\" + name);
    // Three shuffles of the same names; each must come out in the same order.
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::vector<std::string> shuffled = names;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
        std::string sectionsFile;
        std::string keysFile = "[Keys]\r\n";
        for (const std::string& name : shuffled) {
            // A section's name cannot hold ']' nor a key's start with '['.
            if (name != "]")
                sectionsFile += "[" + name + "]\r\nK=1\r\n";
            if (name[0] != '[')
                keysFile += name + "=1\r\n";
        }
        // Sections are read back in record order through GetSectionPath. This checks the order
        // they are stored in, not a sorted view.
        IniFixture sections;
        sections.Load(sectionsFile);
        std::vector<std::string> sectionOrder;
        for (int i = 0; i < sections.storage.TotalSectionCount(); ++i)
            sectionOrder.push_back(sections.storage.GetSectionPath(i));
        std::vector<std::string> expectedSections = inNameOrder;
        // "]" has no section of its own, and "[x" has no key.
        expectedSections.erase(std::find(expectedSections.begin(), expectedSections.end(), "]"));
        EXPECT_EQ(sectionOrder, expectedSections) << "seed " << seed;

        IniFixture keys;
        keys.Load(keysFile);
        std::vector<std::string> expectedKeys = keyPaths;
        expectedKeys.erase(std::find(expectedKeys.begin(), expectedKeys.end(), "\\Keys\\[x"));
        EXPECT_EQ(KeyPaths(keys.storage), expectedKeys) << "seed " << seed;
    }
}

// The records a storage holds, with ids, capacities and the current section.
std::string Snapshot(TrsStorage& s)
{
    // Sections are listed with their ids and parent ids, then keys with their section ids, values
    // and attributes. Two stores compare equal only if their records, ids and capacities match,
    // not merely their content.
    std::string out;
    for (int i = 0; i < s.TotalSectionCount(); ++i) {
        const TrsSectionItem* r = s.GetSectionRecord(i);
        out += Format("[%s #%d in %d]\n", r->Name.c_str(), r->Id, r->ParentId);
    }
    for (int i = 0; i < s.TotalKeyCount(); ++i) {
        const TrsKeyItem& k = s.GetKeyRecord(i);
        out += Format("%d:%s=%d (%d)\n", k.SectionId, k.Name.c_str(), k.Value.Int32(), k.Value.Attributes);
    }
    return out + Format("capacity %d/%d, root '%s', current %d", s.KeyCapacity(), s.SectionCapacity(),
                        s.RootSection().c_str(), s.CurrentSectionIndex());
}

// The lines of a file of sections and integer keys written one at a time, as
// SetRootSection and WriteInteger store them, after the reader's size hints.
void WriteOneAtATime(TrsStorage& s, const std::vector<std::string>& lines)
{
    // Section lines are those starting with '['; the rest are key lines.
    const auto sections =
        std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l[0] == '['; });
    // Growing to these counts first, as the reader does with its size hints, makes the capacities
    // comparable with a load.
    s.GrowSections(static_cast<int>(sections));
    s.GrowKeys(static_cast<int>(lines.size() - static_cast<size_t>(sections)));
    for (const std::string& line : lines) {
        // A section line becomes the root, so the key names that follow are stored relative to it.
        if (line[0] == '[')
            s.SetRootSection(line.substr(1, line.size() - 2));
        else
            s.WriteInteger(line.substr(0, line.find('=')), std::stoi(line.substr(line.find('=') + 1)));
    }
    // The root is reset at the end, matching the empty root a load leaves.
    s.SetRootSection("");
}

// Many sections, nested, repeated and in every order, with key paths, repeated
// names and a path that stops at an empty name, loaded into an empty store and
// merged into one that holds some of them: the same records as writing the
// lines one at a time.
TEST(IniReading, SectionOrderInTheFileChangesNothing)
{
    std::vector<std::vector<std::string>> blocks;
    int value = 0;
    for (int i = 0; i < 120; ++i) {
        // The top name is "top" for every third i and "Top" otherwise, so sections differing only
        // in case must fold together.
        const std::string top = (i % 3 ? "Top" : "top") + std::to_string(i);
        blocks.push_back({"[" + top + "]", "k=" + std::to_string(++value), "B=" + std::to_string(++value)});
        // Every fourth top section gets a Child section whose name holds '/', and a key whose name
        // is a path.
        if (i % 4 == 0)
            blocks.push_back({"[" + top + "/Child]", "K=" + std::to_string(++value),
                              "sub\\Deep=" + std::to_string(++value)});
        // Every seventh top section is repeated later with new keys. Its K matches the earlier k
        // and overwrites it, and "Gap\\Name" is a path with an empty part.
        if (i % 7 == 0)
            blocks.push_back({"[" + top + "]", "Late=" + std::to_string(++value),
                              "K=" + std::to_string(++value), "Gap\\\\Name=" + std::to_string(++value)});
    }
    std::vector<std::vector<std::string>> reversed(blocks.rbegin(), blocks.rend());
    std::vector<std::vector<std::string>> shuffled = blocks;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (const auto& order : {blocks, reversed, shuffled}) {
        std::vector<std::string> lines;
        std::string text;
        for (const auto& block : order)
            for (const std::string& line : block) {
                lines.push_back(line);
                text += line + "\r\n";
            }
        for (const bool merge : {false, true}) {
            IniFixture f;
            TrsStorage expected;
            for (TrsStorage* s : {&f.storage, &expected}) {
                // Both stores start with keys in sections the file also names, under another case
                // (TOP3, top4\Child), plus one outside them. A merge must keep these and the
                // attribute 5; a load must drop them.
                s->WriteInteger("\\TOP3\\K", -1);
                s->SetKeyAttributes("\\TOP3\\K", 5);
                s->WriteInteger("\\top4\\Child\\Mine", -2);
                s->WriteInteger("\\Aside", -3);
            }
            f.Load(text, merge);
            // A load replaces the content, so the expected store is cleared first. A merge keeps
            // it.
            if (!merge)
                expected.Clear();
            WriteOneAtATime(expected, lines);
            EXPECT_EQ(Snapshot(f.storage), Snapshot(expected)) << (merge ? "merged" : "loaded");
        }
    }
}

// Each key is written on its own: its events come in the order of the file
// while the key is still being added, and a progress handler sees the keys
// read before.
TEST(IniReading, KeyEventsDuringALoadComeOnePerKeyInFileOrder)
{
    IniFixture f;
    std::vector<std::string> seen;
    f.storage.OnKeyAdd = [&seen](TrsStorage* s, const std::string& name) {
        const std::string type = std::to_string(s->KeyWrapper().ValueType());
        // Inside OnKeyAdd the new key's value type is still 0. Reading \S\a in a's own event gives
        // an empty string: the key exists but holds no value yet.
        seen.push_back(name + " " + type + " " + s->ReadString("\\S\\a", "-"));
    };
    // B=5 under [R] is a new key of R. The later B=6 under [S] matches b, so it raises no event
    // and overwrites the 1.
    f.Load("[S]\r\nb=1\r\na=2\r\n[R]\r\nc=3\r\nSub\\d=4\r\nB=5\r\n[S]\r\nB=6\r\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"b 0 -", "a 0 ", "c 0 2", "d 0 2", "B 0 2"}));
    EXPECT_EQ(f.storage.ReadInteger("\\S\\b", 0), 6);

    IniFixture g;
    std::string text = "[S]\r\n";
    for (int i = 0; i < 10; ++i)
        text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    std::vector<int> counts;
    // The progress handler sees only the keys stored before the line being read. One call comes
    // before any key and then one per key, so 10 keys give 0, 0, 1, …, 9.
    g.ini.OnProgress = [&](TrsStorageData*, int) { counts.push_back(g.storage.TotalKeyCount()); };
    g.Load(text);
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(IniReading, HexBlocksOverSeveralLines)
{
    std::string block;
    for (int i = 0; i < 40; ++i)
        block += static_cast<char>(i * 7);
    IniFixture f;
    f.storage.WriteBinary("\\S\\Blob", block.data(), 40);
    f.storage.WriteInteger("\\S\\Next", 9);
    const std::string text = f.Save();
    // The first line holds 22 bytes as two hex digits and a comma each, then a backslash. That is
    // 9 characters for Blob=hex:, 66 for the bytes and 1 for the backslash, 76 in all. The other
    // 18 bytes fit on a second line, so there is only one continuation.
    const size_t firstBreak = text.find("\\\r\n");
    ASSERT_NE(firstBreak, std::string::npos);
    const std::string firstLine = text.substr(text.find("Blob="), firstBreak + 1 - text.find("Blob="));
    EXPECT_EQ(firstLine.size(), 76u);
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), ','), 22);
    EXPECT_EQ(text.find("\\\r\n", firstBreak + 1), std::string::npos);

    IniFixture g;
    g.Load(text);
    char back[64];
    ASSERT_EQ(g.storage.ReadBinary("\\S\\Blob", back, 64), 40);
    EXPECT_EQ(std::string(back, 40), block);
    EXPECT_EQ(g.storage.ReadInteger("\\S\\Next", 0), 9);

    // coHexStr writes the digits with no commas and no breaks: 80 digits for 40 bytes.
    f.ini.SetCompactOptions(coHexStr);
    const std::string compact = f.Save();
    std::string digits;
    for (const char byte : block)
        digits += Format("%02X", static_cast<unsigned char>(byte));
    // One line of 80 digits: no commas and no continuation lines.
    EXPECT_NE(compact.find("\r\nBlob=hex:" + digits + "\r\nNext=9\r\n"), std::string::npos) << compact;
    IniFixture h;
    h.Load(compact);
    ASSERT_EQ(h.storage.ReadBinary("\\S\\Blob", back, 64), 40);
    EXPECT_EQ(std::string(back, 40), block);
}

TEST(IniReading, SixteenBitTextAndTruncatedFiles)
{
    const std::u16string text = u"[S]\r\nName=\"Gr\u00fc\u00dfe\"\r\nN=5\r\n";
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    // Each 16-bit unit is written after a byte order mark, low byte first after FF FE and high
    // byte first after FE FF. Both must read as the same UTF-8 text.
    for (char16_t u : text) {
        little += static_cast<char>(u & 0xFF);
        little += static_cast<char>(u >> 8);
        big += static_cast<char>(u >> 8);
        big += static_cast<char>(u & 0xFF);
    }
    for (const std::string& file : {little, big}) {
        IniFixture f;
        f.Load(file);
        EXPECT_EQ(f.storage.ReadString("\\S\\Name", ""), "Gr\xC3\xBC\xC3\x9F"
                                                         "e");
        EXPECT_EQ(f.storage.ReadInteger("\\S\\N", 0), 5);
    }
    // Files cut off inside a text value, a hex continuation, a quoted string, a header or a name,
    // or after a lone or partial byte order mark, must load without throwing.
    for (const char* cut : {"[S]\r\nK=text:\"abc", "[S]\r\nK=hex:01,", "[S]\r\nK=hex:01,\\", "[S]\r\nK=\"abc",
                            "[S", "[S]\r\nK", "\xFF\xFE[", "\xFF"}) {
        IniFixture f;
        EXPECT_NO_THROW(f.Load(cut)) << cut;
    }
    // Binary garbage (without the zero byte that ends a text): what reads as
    // keys is saved, and the saved file reads back without an error to the
    // same keys (their sections made in another order) and the same text.
    std::string garbage;
    // A fixed linear congruential step makes the same 4096 bytes on every run. The top byte of
    // each state is used, and a zero byte is replaced by '='.
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        const char byte = static_cast<char>(x >> 24);
        garbage += byte == 0 ? '=' : byte;
    }
    IniFixture g;
    // The garbage may hold a malformed typed value. The conversion error is ignored, because the
    // keys read around it stay in the store.
    try {
        g.Load("[G]\r\n" + garbage);
    } catch (const EConvertError&) {
    }
    EXPECT_GT(g.storage.TotalKeyCount(), 0);
    const std::string saved = g.Save();
    IniFixture h;
    h.Load(saved);
    // The paths are compared sorted, since the reread store may make its sections in another
    // order.
    std::vector<std::string> read = KeyPaths(g.storage);
    std::vector<std::string> readBack = KeyPaths(h.storage);
    std::sort(read.begin(), read.end());
    std::sort(readBack.begin(), readBack.end());
    EXPECT_EQ(readBack, read);
    EXPECT_EQ(h.Save(), saved);
    IniFixture f;
    // The length 18 keeps the zero byte and the text after it, which a C string would cut off.
    f.Load(std::string("[S]\r\nA=1\r\n\0\r\nB=2\r\n", 18));
    EXPECT_TRUE(f.storage.KeyExists("\\S\\A"));
    EXPECT_FALSE(f.storage.KeyExists("\\S\\B")); // a zero byte ends the text
}

TEST(IniReading, Utf8ByteOrderMarkIsSkipped)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini-bom");
    const std::string file = folder + "/project.ini";
    WriteBytes(file, "\xEF\xBB\xBF[KNE_Project]\r\nTitle=\"Gr\xC3\xBC\xC3\x9F"
                     "e\"\r\n\r\n[Other]\r\nN=5\r\n");
    IniFileStorage f(file);
    f.storage.Load();
    EXPECT_EQ(f.storage.ReadString("\\KNE_Project\\Title", ""), "Gr\xC3\xBC\xC3\x9F"
                                                                "e");
    EXPECT_EQ(f.storage.ReadInteger("\\Other\\N", 0), 5);
    // Two sections: the mark is not taken as part of the first header.
    EXPECT_EQ(f.storage.TotalSectionCount(), 2);

    IniFixture markOnly;
    // A file holding only the mark loads as empty.
    markOnly.Load("\xEF\xBB\xBF");
    EXPECT_EQ(markOnly.storage.TotalKeyCount(), 0);
}

TEST(IniFiles, FullFileNameRules)
{
    TrsIniData ini;
    ini.SetFileDir(fdCustom);
    ini.SetOptions(0);
    struct Case
    {
        const char* fileName;
        const char* expected;
    };
    // ".ini" is added only when the last name has no dot, and a backslash counts as an ordinary
    // character. In "a.b\c" the dot is in the last name; in ".d/\x" it is not.
    for (const Case& c :
         {Case{"/data/Proj", "/data/Proj.ini"}, Case{"Proj.cfg", "Proj.cfg"}, Case{"sub/x.ini", "sub/x.ini"},
          // A backslash is part of a name here: the file is exactly the one given.
          Case{"C:\\Data\\Proj", "C:\\Data\\Proj.ini"}, Case{"/data/x\\y.ini", "/data/x\\y.ini"},
          Case{"/data/a.b\\c", "/data/a.b\\c"}, Case{"/data.d/\\x", "/data.d/\\x.ini"}}) {
        ini.SetFileName(c.fileName);
        EXPECT_EQ(ini.GetFullFileName(), c.expected) << c.fileName;
    }
    // /proc/self/exe gives the running program's path on Linux. Its folder is where fdApplication
    // puts the file.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    const std::string name = program.substr(program.rfind('/') + 1);
    ini.SetFileDir(fdApplication);
    // Under fdApplication the backslash in the name becomes a folder separator, unlike under
    // fdCustom.
    ini.SetFileName("Sub\\x.ini");
    EXPECT_EQ(ini.GetFullFileName(), folder + "Sub/x.ini");
    // With doAutoName and no name, the file is named after the program with ".ini" added.
    ini.SetOptions(doAutoName);
    ini.SetFileName("");
    EXPECT_EQ(ini.GetFullFileName(), folder + name + ".ini");
}

TEST(IniFiles, LoadMissingSaveCreatesAndReplaces)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    IniFileStorage f(folder + "/settings");
    TrsStorage& s = f.storage;
    TrsIniData& ini = f.ini;
    // Loading a file that does not exist is not an error, and it clears the keys written before.
    s.WriteInteger("Old", 1);
    EXPECT_NO_THROW(s.Load());
    EXPECT_EQ(s.TotalKeyCount(), 0);
    s.WriteInteger("\\S\\K", 7);
    s.Save();
    EXPECT_EQ(ReadBytes(folder + "/settings.ini"), "[S]\r\nK=7\r\n\r\n");
    s.WriteInteger("\\S\\K", 8);
    s.Save();
    EXPECT_EQ(ReadBytes(folder + "/settings.ini"), "[S]\r\nK=8\r\n\r\n");
    // Clearing before the load shows that the value comes from the file.
    s.Clear();
    s.Load();
    EXPECT_EQ(s.ReadInteger("\\S\\K", 0), 8);

    ini.SetFileName(folder + "/new/deeper/file.ini");
    // rfind(prefix, 0) == 0 tests that the message starts with the prefix; the rest of the message
    // is not checked.
    EXPECT_EQ(
        ErrorOf([&] { s.Save(); }).rfind("Cannot create file \"" + folder + "/new/deeper/file.ini\". ", 0),
        0u);
    // With doAutoCreateDir the absent folders are made, and the same keys are saved.
    ini.SetOptions(doAutoCreateDir);
    s.Save();
    EXPECT_EQ(ReadBytes(folder + "/new/deeper/file.ini"), "[S]\r\nK=8\r\n\r\n");
}

// The settings file is written once more when its form goes away, whichever
// of the storage and its back-end is freed first.
TEST(IniFiles, ClosingOnDestructionSavesThroughTheBackEnd)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    // Runs twice: once freeing the storage before its back-end, once announcing the storage's
    // destruction, freeing the back-end and then the storage.
    for (const bool storageFirst : {true, false}) {
        const std::string file = folder + (storageFirst ? "/first.ini" : "/second.ini");
        auto ini = std::make_unique<TrsIniData>();
        ini->SetFileDir(fdCustom);
        ini->SetOptions(0);
        ini->SetFileName(file);
        auto storage = std::make_unique<TrsStorage>();
        storage->SetStorageData(ini.get());
        storage->Open();
        storage->WriteInteger("\\S\\K", 1);
        if (storageFirst) {
            storage.reset();
            ini.reset();
        } else {
            storage->Destroying();
            ini.reset();
            // Freeing the back-end first unsets the storage's link to it.
            EXPECT_EQ(storage->StorageData(), nullptr);
            storage.reset();
        }
        // Either way the file holds the key written after Open, so it was saved during
        // destruction.
        EXPECT_EQ(ReadBytes(file), "[S]\r\nK=1\r\n\r\n") << storageFirst;
    }
}

TEST(IniFiles, ComponentsAndObjectsThroughARealFile)
{
    const std::string file = kinemo::test::MakeTempFolder("ini-component") + "/form.ini";
    {
        QTimer timer;
        timer.setObjectName("Timer1");
        // Interval and single-shot flag are the timer properties checked after reading.
        timer.setInterval(250);
        timer.setSingleShot(true);
        IniFileStorage f(file);
        // WriteComponent stores the object name with the properties. WritePersistent, after the
        // interval changed, stores only the properties, which is why other keeps an empty name and
        // gets 40.
        f.storage.WriteComponent("\\Form\\Timer", timer);
        timer.setInterval(40);
        f.storage.WritePersistent("\\Form\\Settings", timer);
        f.storage.WriteString("\\Form\\Text", "not a component");
        f.storage.Save();
    }
    IniFileStorage f(file);
    f.storage.Load();
    QTimer timer;
    EXPECT_EQ(f.storage.ReadComponent("\\Form\\Timer", &timer), &timer);
    EXPECT_EQ(timer.objectName(), "Timer1");
    EXPECT_EQ(timer.interval(), 250);
    EXPECT_TRUE(timer.isSingleShot());
    QTimer other;
    EXPECT_TRUE(f.storage.ReadPersistent("\\Form\\Settings", other));
    EXPECT_EQ(other.interval(), 40);
    EXPECT_TRUE(other.objectName().isEmpty());
    EXPECT_EQ(f.storage.ReadComponent("\\Form\\Missing", &other), nullptr);
    EXPECT_FALSE(f.storage.ReadPersistent("\\Form\\Missing", other));
    // A key holding a plain string is not a component, so ReadComponent raises EFilerError instead
    // of returning nullptr.
    EXPECT_THROW(f.storage.ReadComponent("\\Form\\Text", &other), EFilerError);
}

TEST(IniFiles, SaveChangesWritesOnlyTheDifferencesToARealFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini-changes");
    const std::string baseFile = folder + "/base.ini";
    const std::string changesFile = folder + "/changes.ini";
    WriteBytes(baseFile, "[S]\r\nSame=1\r\nWhen=date:2024-03-05 07:08:09\r\nChanged=\"old\"\r\n\r\n");
    TrsIniData base;
    base.SetFileDir(fdCustom);
    base.SetOptions(0);
    base.SetFileName(baseFile);
    IniFileStorage f(changesFile);
    // The data is loaded through base, then the storage is bound to its own back-end again.
    f.storage.SetStorageData(&base);
    f.storage.Load();
    f.storage.SetStorageData(&f.ini);
    f.storage.WriteString("\\S\\Changed", "new");
    f.storage.WriteInteger("\\Added", 2);
    // SaveChanges compares with base and writes only the new and changed keys into the storage's
    // own file. Same and When are unchanged and left out, and base's file is not touched.
    f.storage.SaveChanges(&base);
    EXPECT_EQ(ReadBytes(changesFile), "[]\r\nAdded=2\r\n\r\n[S]\r\nChanged=\"new\"\r\n\r\n");
    EXPECT_EQ(ReadBytes(baseFile),
              "[S]\r\nSame=1\r\nWhen=date:2024-03-05 07:08:09\r\nChanged=\"old\"\r\n\r\n");
    EXPECT_EQ(f.storage.StorageData(), &f.ini);
}

TEST(IniFiles, StreamEventsDecideWhereBytesComeFrom)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    WriteBytes(folder + "/f.ini", "[File]\r\nK=1\r\n");
    IniFileStorage f(folder + "/f.ini");
    TrsStorage& s = f.storage;
    TrsIniData& ini = f.ini;
    // standard becomes doStandard. False gives only the event's bytes; true lets the file be read
    // as well.
    bool standard = false;
    ini.OnLoadFromStream = [&](TrsStreamData*, TStream& stream, bool& doStandard) {
        stream.WriteBuffer("[Event]\r\nK=2\r\n", 14);
        doStandard = standard;
    };
    s.Load();
    EXPECT_TRUE(s.KeyExists("\\Event\\K"));
    EXPECT_FALSE(s.KeyExists("\\File\\K"));
    standard = true;
    s.Load();
    EXPECT_TRUE(s.KeyExists("\\File\\K"));
}

TEST(IniFiles, BufferedWriterKeepsOrder)
{
    // The subclass reaches the buffered write methods. Writes of 4000, 200 and 5000 bytes, with a
    // formatted number between them, must come out whole and in order, however many flushes the
    // buffer makes.
    struct Writer : TrsStreamData
    {
        void Run(TStream& out)
        {
            TrsStreamData::SaveToStream(out);
            ResetBuffer();
            WriteStr(std::string(4000, 'a'));
            WriteStr(std::string(200, 'b'));
            // 11 is passed as a size for the formatted text; only the two digits appear in the
            // output.
            WriteFmt(11, "%d", 42);
            WriteStr(std::string(5000, 'c'));
            WriteNewLine();
            FlushBuffer();
        }
    } writer;
    TMemoryStream out;
    writer.Run(out);
    const std::string text(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
    EXPECT_EQ(text, std::string(4000, 'a') + std::string(200, 'b') + "42" + std::string(5000, 'c') + "\r\n");
}

TEST(IniFiles, ProgressRisesOncePerPercent)
{
    IniFixture f;
    // 250 keys give more lines than percent steps, so a percent must not be reported twice.
    for (int i = 0; i < 250; ++i)
        f.storage.WriteInteger("K" + std::to_string(i), i);
    std::vector<int> seen;
    f.ini.OnProgress = [&](TrsStorageData*, int percent) { seen.push_back(percent); };
    const std::string text = f.Save();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Sorted and without equal neighbours: each percent is reported at most once and never goes
    // back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    seen.clear();
    // Loading reports progress the same way and ends at 100.
    f.Load(text);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// A save that fails half-way (here: the file size limit standing in for a
// full disk) raises the create error and leaves the old file as it was.
TEST(IniFiles, FailedSaveKeepsTheOldFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    const std::string file = folder + "/Kinemo.ini";
    const std::string old = "[KNE_MainForm.rsPropSaver]\r\nOld=1\r\n\r\n";
    WriteBytes(file, old);
    IniFileStorage f(file);
    TrsStorage& s = f.storage;
    // 2000 keys of 40 characters give far more than the 8192-byte limit, so the write fails
    // partway.
    for (int i = 0; i < 2000; ++i)
        s.WriteString("\\S\\Key" + std::to_string(i), std::string(40, 'x'));

    const std::string error = kinemo::test::ErrorUnderFileSizeLimit(8192, [&] { s.Save(); });

    EXPECT_EQ(error.rfind("Cannot create file \"" + file + "\". ", 0), 0u) << error;
    EXPECT_EQ(ReadBytes(file), old);
    // Only the old file is in the folder: no partial or temporary file is left beside it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// The super-user writes anywhere, so then the save runs in a child process
// that has given up its rights; otherwise the folder is made read-only.
TEST(IniFiles, SaveIntoReadOnlyFolderKeepsTheOldFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    const std::string file = folder + "/Project.ini";
    const std::string old = "[KNE_Project]\r\nOld=1\r\n\r\n";
    WriteBytes(file, old);
    auto save = [&]() {
        IniFileStorage f(file);
        TrsStorage& s = f.storage;
        s.WriteInteger("\\KNE_Project\\New", 1);
        return ErrorOf([&] { s.Save(); });
    };
    const std::string expected = "Cannot create file \"" + file + "\". ";
    if (geteuid() == 0) {
        // Others may read and enter the folder, so the child, running as another user, reaches the
        // file but cannot create files there.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
        // fork keeps the test process's rights. The child reports through its exit status: 0 when
        // the expected error came, 1 for any other, 3 when it could not give up its rights.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is set before the user, since after giving up the user id the process may
            // no longer change its group.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            _exit(save().rfind(expected, 0) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        // Read and enter only: the owner can read the old file but cannot create a new one beside
        // it.
        std::filesystem::permissions(folder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(save().rfind(expected, 0), 0u);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(ReadBytes(file), old);
}

} // namespace
