#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/TestFiles.h"

#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace {

using kinemo::test::ErrorOf;
using kinemo::test::ReadBytes;
using kinemo::test::WriteBytes;

TEST(RtlConversions, IntegerTexts)
{
    struct Case
    {
        const char* text;
        int64_t value;
    };
    for (const Case& c : {Case{"12", 12}, Case{"  -5", -5}, Case{"+7", 7}, Case{"$FF", 255}, Case{"0x10", 16},
                          Case{"x1f", 31}, Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483648LL},
                          Case{"$FFFFFFFF", -1}})
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    for (const char* bad : {"", " ", "-", "12 ", "1.5", "abc", "2147483648", "-2147483649", "$", "0x1G"})
        EXPECT_EQ(ErrorOf([&] { StrToInt(bad); }), std::string("'") + bad + "' is not a valid integer value");
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(RtlConversions, FloatTextsUseGeneralFormat)
{
    struct Case
    {
        double value;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0"}, Case{2, "2"}, Case{0.1, "0.1"}, Case{0.0001, "0.0001"}, Case{-2.5, "-2.5"},
          Case{1.0 / 3, "0.333333333333333"}, Case{123456789012345.0, "123456789012345"}, Case{1e15, "1E015"},
          Case{1.5e20, "1.5E020"}, Case{1e-5, "1E-005"}, Case{0.30000000000000004, "0.3"},
          Case{99999.5, "99999.5"}})
        EXPECT_EQ(FloatToStr(c.value), c.text);
    EXPECT_DOUBLE_EQ(StrToFloat(" 2.5 "), 2.5);
    EXPECT_DOUBLE_EQ(StrToFloat("1.5E020"), 1.5e20);
    EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
    EXPECT_EQ(StrToFloat("1E-400"), 0.0);
    for (const char* bad : {"", "2,5", "inf", "nan", "0x1p3", "1e", "1e999", "--1"})
        EXPECT_EQ(ErrorOf([&] { StrToFloat(bad); }),
                  std::string("'") + bad + "' is not a valid floating point value");
}

TEST(RtlConversions, NumberTextsIgnoreTheProcessLocale)
{
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!german)
        german = std::setlocale(LC_NUMERIC, "de_DE");
    EXPECT_EQ(FloatToStr(2.5), "2.5");
    EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
    EXPECT_EQ(CurrToStr(StrToCurr("1.25")), "1.25");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(RtlConversions, CurrencyRoundsHalvesToEven)
{
    struct Case
    {
        const char* text;
        int64_t units;
        const char* back;
    };
    for (const Case& c :
         {Case{"1.5", 15000, "1.5"}, Case{"-0.0001", -1, "-0.0001"}, Case{"2", 20000, "2"},
          Case{"1.23456", 12346, "1.2346"}, Case{"0.00005", 0, "0"}, Case{"0.00015", 2, "0.0002"},
          Case{"0.000051", 1, "0.0001"}, Case{"922337203685477.5807", INT64_MAX, "922337203685477.5807"}}) {
        EXPECT_EQ(StrToCurr(c.text).Units, c.units) << c.text;
        EXPECT_EQ(CurrToStr(StrToCurr(c.text)), c.back) << c.text;
    }
    EXPECT_THROW(StrToCurr("922337203685477.5808"), EConvertError);
    EXPECT_THROW(StrToCurr("1,5"), EConvertError);
    EXPECT_EQ(Currency::FromDouble(0.00025).Units, 2);
}

TEST(RtlDateTime, EncodesDaysSince18991230)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value, 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value, 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1).Value, 36526.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29).Value, -1.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0).Value, 0.5);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);

    const TDateTime t = ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 45, 7, 250));
    const DateTimeParts p = DecodeDateTime(t);
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.Month, 2);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 13);
    EXPECT_EQ(p.Minute, 45);
    EXPECT_EQ(p.Second, 7);
    EXPECT_EQ(p.Millisecond, 250);
    EXPECT_EQ(DateTimeToStr(t), "2024-02-29 13:45:07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29)), "2024-02-29");
    EXPECT_NEAR(StrToDateTime("2024-02-29 13:45:07.250").Value, t.Value, 1e-9);
    EXPECT_EQ(StrToDateTime("1899-12-29").Value, -1.0);
    EXPECT_DOUBLE_EQ(StrToDateTime("06:00").Value, 0.25);
    // Before 1899-12-30 the time of day still counts forward within the day.
    const TDateTime early = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
    EXPECT_EQ(DateTimeToStr(early), "1899-12-29 06:00:00");
    for (const char* bad : {"", "2024-13-01", "2024-02-30", "yesterday", "2024-01-01T10:00", "25:00"})
        EXPECT_EQ(ErrorOf([&] { StrToDateTime(bad); }),
                  std::string("'") + bad + "' is not a valid date and time");
}

TEST(RtlVariant, TypesArraysAndConversions)
{
    EXPECT_EQ(Variant().VarType(), varEmpty);
    EXPECT_EQ(Variant::Null().VarType(), varNull);
    EXPECT_EQ(Variant(int32_t(3)).VarType(), varInteger);
    EXPECT_EQ(Variant(int64_t(3)).VarType(), varInt64);
    EXPECT_EQ(Variant(2.5).VarType(), varDouble);
    EXPECT_EQ(Variant(true).VarType(), varBoolean);
    EXPECT_EQ(Variant("x").VarType(), varString);
    EXPECT_EQ(Variant(Currency{15000}).VarType(), varCurrency);
    EXPECT_EQ(Variant(TDateTime{1.0}).VarType(), varDate);
    EXPECT_EQ(Variant::FromSmallint(-2).VarType(), varSmallint);
    EXPECT_EQ(Variant::FromByte(200).ToInteger(), 200);
    EXPECT_EQ(Variant(Currency{15000}).ToString(), "1.5");
    EXPECT_EQ(Variant(true).ToString(), "True");
    EXPECT_EQ(Variant("12").ToInteger(), 12);
    EXPECT_THROW(Variant("x").ToInteger(), EConvertError);
    EXPECT_THROW(Variant(int32_t(1)).ArrayLowBound(), EVariantError);

    Variant a = Variant::CreateArray(0, 2);
    a.At(0) = Variant::FromSmallint(1);
    a.At(1) = Variant("ab");
    Variant b = a; // copies share nothing once written
    b.At(2) = Variant(true);
    EXPECT_TRUE(a.At(2).IsEmpty());
    EXPECT_EQ(b.ArrayHighBound(), 2);
    EXPECT_THROW(a.At(3), EVariantError);
    EXPECT_NE(a, b);
}

TEST(RtlStreams, MemoryStreamReadsWhatWasWritten)
{
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(2);
    char buffer[4] = {};
    s.ReadBuffer(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_EQ(ErrorOf([&] { s.ReadBuffer(buffer, 2); }), "Stream read error");
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    TMemoryStream copy;
    copy.CopyFrom(s, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), 2), "ab");
}

TEST(RtlStreams, FileErrorsNameTheFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("rtl");
    TMemoryStream s;
    const std::string missing = folder + "/missing.ini";
    EXPECT_EQ(ErrorOf([&] { s.LoadFromFile(missing); }).rfind("Cannot open file \"" + missing + "\". ", 0),
              0u);
    const std::string noFolder = folder + "/no/such/folder/x.ini";
    EXPECT_EQ(ErrorOf([&] { s.SaveToFile(noFolder); }).rfind("Cannot create file \"" + noFolder + "\". ", 0),
              0u);
}

// A full disk while saving: the file size limit makes the write fail
// half-way, and the old file must survive untouched.
TEST(RtlStreams, FailedSaveLeavesTheOldFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("rtl");
    const std::string file = folder + "/settings.ini";
    WriteBytes(file, "[Old]\r\nKey=1\r\n");
    TMemoryStream big;
    const std::string text(100000, 'x');
    big.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));

    const std::string error = kinemo::test::ErrorUnderFileSizeLimit(4096, [&] { big.SaveToFile(file); });

    EXPECT_EQ(error.rfind("Cannot create file \"" + file + "\". ", 0), 0u) << error;
    EXPECT_EQ(ReadBytes(file), "[Old]\r\nKey=1\r\n");
    // No temporary file is left behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);

    big.SaveToFile(file);
    EXPECT_EQ(ReadBytes(file).size(), text.size());
}

// QSaveFile buffers 16 KB and reported success after a failed flush: small
// files were emptied on a full disk while the save said nothing.
TEST(RtlStreams, FailedSaveOfASmallFileRaisesAndLeavesTheOldFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("rtl");
    const std::string file = folder + "/Project.ini";
    const std::string old(1802, 'o');
    for (const std::string& text : {std::string(10, 'n'), std::string(956, 'n')}) {
        WriteBytes(file, old);
        TMemoryStream s;
        s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        const std::string error = kinemo::test::ErrorUnderFileSizeLimit(0, [&] { s.SaveToFile(file); });
        EXPECT_EQ(error.rfind("Cannot create file \"" + file + "\". ", 0), 0u) << error;
        EXPECT_EQ(ReadBytes(file), old);
    }
}

TEST(RtlStreams, LoadingAPipeOrADeviceIsRefusedWithoutWaiting)
{
    const std::string folder = kinemo::test::MakeTempFolder("rtl");
    const std::string pipe = folder + "/Project.ini";
    ASSERT_TRUE(kinemo::test::MakePipe(pipe));
    TMemoryStream s;
    std::string error;
    EXPECT_TRUE(
        kinemo::test::ReturnsWithoutAWriter(pipe, [&] { error = ErrorOf([&] { s.LoadFromFile(pipe); }); }));
    EXPECT_EQ(error.rfind("Cannot open file \"" + pipe + "\". ", 0), 0u) << error;
}

TEST(RtlIniFile, FailedWriteOfASmallFileRaisesAndLeavesTheOldFile)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    const std::string file = folder + "/KinemoMRU.ini";
    const std::string old = "[MRU]\nMRU_Count=0\n"; // 18 bytes
    WriteBytes(file, old);
    TIniFile ini(QString::fromStdString(file));
    const std::string error =
        kinemo::test::ErrorUnderFileSizeLimit(0, [&] { ini.WriteString("MRU", "MRU0", "/p.ini"); });
    EXPECT_EQ(error.rfind("Unable to write to " + file + ". ", 0), 0u) << error;
    EXPECT_EQ(ReadBytes(file), old);

    ini.BeginUpdate();
    ini.WriteInteger("MRU", "MRU_Count", 1);
    EXPECT_EQ(ReadBytes(file), old) << "a batch writes at its end";
    EXPECT_EQ(kinemo::test::ErrorUnderFileSizeLimit(0, [&] { ini.EndUpdate(); }).rfind("Unable to write", 0),
              0u);
    EXPECT_EQ(ReadBytes(file), old);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(file), "[MRU]\nMRU_Count=1\nMRU0=/p.ini\n");
}

TEST(RtlIniFile, APipeReadsEmptyAndAFileTooLargeIsNeverWrittenOver)
{
    const std::string folder = kinemo::test::MakeTempFolder("ini");
    const std::string pipe = folder + "/KinemoMRU.ini";
    ASSERT_TRUE(kinemo::test::MakePipe(pipe));
    std::unique_ptr<TIniFile> ini;
    ASSERT_TRUE(kinemo::test::ReturnsWithoutAWriter(
        pipe, [&] { ini = std::make_unique<TIniFile>(QString::fromStdString(pipe)); }));
    EXPECT_EQ(ini->ReadInteger("MRU", "MRU_Count", -1), -1);
    ini->WriteInteger("MRU", "MRU_Count", 1); // a pipe holds nothing to keep: the file takes its place
    EXPECT_EQ(ReadBytes(pipe), "[MRU]\nMRU_Count=1\n");

    const std::string huge = folder + "/huge.ini";
    WriteBytes(huge, "[A]\nk=1\n");
    std::filesystem::resize_file(huge, 64 * 1024 * 1024);
    TIniFile big(QString::fromStdString(huge));
    EXPECT_EQ(big.ReadInteger("A", "k", -1), -1);
    EXPECT_THROW(big.WriteInteger("A", "k", 2), EIniFileException);
    EXPECT_EQ(std::filesystem::file_size(huge), 64u * 1024 * 1024);
}

} // namespace
