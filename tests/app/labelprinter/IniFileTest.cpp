/*
 * Checks the INI reader and writer: lookups that ignore letter case, reads that fall back to
 * defaults for missing or malformed values, writes that go straight to disk while leaving other
 * lines as they were, and the text form of floats. Each test builds its file in a fresh temporary
 * folder through TempIni and reads the result back as raw text through ReadAll.
 */
#include "platform/rtl/IniFiles.h"
#include "tests/common/HermeticEnvironment.h"

#include <QFile>
#include <QFileDevice>
#include <gtest/gtest.h>

namespace {

QString TempIni(const QString& text)
{
    const QString path = QString::fromStdString(kinemo::test::MakeTempFolder("ini")) + "/file.ini";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

QString ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

TEST(IniFile, ReadsValuesWithoutRegardToLetterCase)
{
    // Keys and values are trimmed and quotes stripped; 0x1F reads as 31, and 12abc is no number,
    // so integer and float reads both return their default.
    const TIniFile ini(TempIni("; comment\r\n[Card]\r\n  Width = 2.5 \r\nName=\"quoted\"\r\nhex=0x1F\r\n"
                               "bad=12abc\r\n[card]\r\nwidth=9\r\n"));
    EXPECT_EQ(ini.ReadFloat("CARD", "width", 0), 2.5); // the first of two same-named sections
    EXPECT_EQ(ini.ReadString("card", "NAME", ""), "quoted");
    EXPECT_EQ(ini.ReadInteger("Card", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Card", "bad", 7), 7);
    EXPECT_EQ(ini.ReadFloat("Card", "bad", 1.5), 1.5);
    EXPECT_EQ(ini.ReadString("Card", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("None", "width", "dflt"), "dflt");
    QStringList sections;
    ini.ReadSections(sections);
    // Sections and keys come back in file order with their own letter case, duplicates included.
    EXPECT_EQ(sections, QStringList({"Card", "card"}));
    QStringList keys;
    ini.ReadSection("Card", keys);
    EXPECT_EQ(keys, QStringList({"Width", "Name", "hex", "bad"}));
}

TEST(IniFile, WritesGoToTheFileAtOnceAndKeepForeignLines)
{
    const QString path = TempIni("; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    TIniFile ini(path);
    ini.WriteInteger("A", "z", 3);
    ini.WriteString("a", "X", "10");
    ini.WriteFloat("C", "f", 0.1);
    ini.WriteBool("C", "b", true);
    // A rewritten key keeps its place and spelling, a new key goes after the section's last key
    // and before the blank line, and a new section goes at the end.
    EXPECT_EQ(ReadAll(path), "; keep me\n[A]\nx=10\nz=3\n\n[B]\ny=2\n[C]\nf=0.1\nb=1\n");
    const TIniFile again(path);
    EXPECT_EQ(again.ReadFloat("C", "f", 0), 0.1);
    EXPECT_TRUE(again.ReadBool("C", "b", false));

    ini.DeleteKey("A", "x");
    ini.EraseSection("b");
    // Erasing [B] removes its header and keys but keeps the blank line before it.
    EXPECT_EQ(ReadAll(path), "; keep me\n[A]\nz=3\n\n[C]\nf=0.1\nb=1\n");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.ValueExists("c", "F"));
}

TEST(IniFile, FloatsUseAPointAndFifteenDigits)
{
    // Fifteen significant digits, with no trailing zeros and no point for whole numbers.
    EXPECT_EQ(TIniFile::FloatToText(210 / 25.4), "8.26771653543307");
    EXPECT_EQ(TIniFile::FloatToText(2.52), "2.52");
    EXPECT_EQ(TIniFile::FloatToText(-3), "-3");
}

TEST(IniFile, AFileThatCannotBeWrittenRaises)
{
    const QString folder = QString::fromStdString(kinemo::test::MakeTempFolder("locked"));
    TIniFile ini(folder + "/missing-folder/file.ini");
    // Constructing on a path in a missing folder succeeds; only the first write raises.
    EXPECT_THROW(ini.WriteString("A", "k", "v"), EIniFileException);
}

} // namespace
