/*
 * Checks the storage utility helpers one at a time by calling each one directly and comparing the
 * result with a literal. The helpers covered are number-text classification, hex text writing and
 * reading with line wrapping, the fixed date-time text form, and several small helpers for names,
 * paths, quoting, date comparison and byte order. Some tests set global hex settings and then
 * check that the helper reset them after a single call.
 */
#include "storage/rsUtils.h"
#include "tests/storage/StorageTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(StorageUtils, ClassifyNumberText)
{
    // Judging by the cases, the kind is 1 for an integer inside the 32-bit int range, 3 for an
    // integer outside it, 2 for a number with one decimal point, and 0 for anything else.
    struct Case
    {
        const char* text;
        int kind;
    };
    // 2147483647 and -2147483648 are the int limits and stay kind 1, while one step past either
    // gives 3. Leading zeros do not push a value out of range. A lone sign or point, a leading
    // space, an exponent, or a second point or sign gives 0.
    for (const Case& c : {Case{"0", 1},
                          Case{"-12", 1},
                          Case{"+5", 1},
                          Case{"2147483647", 1},
                          Case{"-2147483648", 1},
                          Case{"2147483648", 3},
                          Case{"-2147483649", 3},
                          Case{"+2147483648", 3},
                          Case{"12345678901", 3},
                          Case{"0000000001", 1},
                          Case{"1.5", 2},
                          Case{"-.5", 2},
                          Case{"1.", 2},
                          Case{"1.2.3", 0},
                          Case{"1-2", 0},
                          Case{"12a", 0},
                          Case{"-", 0},
                          Case{".", 0},
                          Case{"", 0},
                          Case{" 1", 0},
                          Case{"1E5", 0}})
        EXPECT_EQ(ClassifyNumberText(c.text, static_cast<int>(std::strlen(c.text))), c.kind) << c.text;
}

TEST(StorageUtils, BytesToHexTextForms)
{
    // Each byte becomes two upper-case hex digits, and the pairs are separated by commas.
    const unsigned char bytes[] = {1, 171, 255};
    EXPECT_EQ(BytesToHexText(bytes, 3), "01,AB,FF");
    // HexCompact drops the commas, and the call itself sets it back to false, so it affects one
    // call only.
    HexCompact = true;
    EXPECT_EQ(BytesToHexText(bytes, 3), "01ABFF");
    EXPECT_FALSE(HexCompact);
    EXPECT_EQ(BytesToHexText(bytes, 3), "01,AB,FF");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");

    // The INI writer's settings for a four-character key: 22 pairs, then 25 a line.
    std::vector<unsigned char> block(80);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    // HexContinuation is global state, so it is saved here and restored after the call.
    const std::string saved = HexContinuation;
    HexContinuation = "\\\r\n  ";
    // The call resets HexStartColumn to 0, so like HexCompact it affects one call only.
    HexStartColumn = 4 + 6;
    const std::string text = BytesToHexText(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(HexStartColumn, 0);
    HexContinuation = saved;
    std::vector<std::string> lines;
    size_t start = 0;
    // The continuation ends in CRLF, so splitting on CRLF gives one entry per written line: each
    // line but the last ends in a backslash, and each line after the first starts with two spaces.
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    lines.push_back(text.substr(start));
    // 80 bytes split as 22 + 25 + 25 + 8 pairs, which makes four lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(("Key1=hex:" + lines[0]).size(), 76u);
    // 22 pairs times 3 characters is 66, plus the backslash gives 67, and the 9-character
    // "Key1=hex:" prefix brings it to 76.
    EXPECT_EQ(lines[0].size(), 22 * 3 + 1u); // pairs with their commas, then the closing "\"
    EXPECT_EQ(lines[1].size(), 2 + 25 * 3 + 1u);
    EXPECT_EQ(lines[2].size(), 2 + 25 * 3 + 1u);
    // 2 spaces plus 8 pairs times 3, minus 1 because the last pair has no comma, gives 25.
    EXPECT_EQ(lines[3].size(), 2 + 8 * 3u - 1);
    // The reader skips the continuations, so the 80 bytes come back unchanged.
    EXPECT_EQ(HexTextToBytes(text.data(), static_cast<int>(text.size())),
              std::string(block.begin(), block.end()));
}

TEST(StorageUtils, HexTextToBytesForms)
{
    const std::string expected("\x01\xAB\xFF", 3);
    // The reader accepts text with or without commas, lower-case digits, a continuation, spaces
    // around commas and a trailing newline.
    for (const std::string& text : {std::string("01,AB,FF"), std::string("01abff"),
                                    std::string("01,AB,\\\r\n  FF"), std::string(" 01 , ab ,ff\n")})
        EXPECT_EQ(HexTextToBytes(text.data(), static_cast<int>(text.size())), expected) << text;
    // A bad digit, an odd trailing digit or a foreign separator gives an empty result, not the
    // bytes read so far.
    for (const std::string& text :
         {std::string("0G"), std::string("G0"), std::string("01,A"), std::string("01;02")})
        EXPECT_EQ(HexTextToBytes(text.data(), static_cast<int>(text.size())), "") << text;
}

TEST(StorageUtils, FixedDateTime)
{
    // The fraction field holds the millisecond count as plain digits, so 7 ms is written ".7" and
    // ".123" reads back as 123 ms.
    const TDateTime t = ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(7, 8, 9, 7));
    EXPECT_EQ(FormatFixedDateTime(t), "2024-03-05T07:08:09.7");
    TDateTime back;
    ASSERT_TRUE(ParseFixedDateTime("2024-03-05T07:08:09.7", back));
    EXPECT_TRUE(SameDateTimeValue(back.Value, t.Value));
    ASSERT_TRUE(ParseFixedDateTime("2024-03-05T07:08:09.123", back));
    EXPECT_EQ(DecodeDateTime(back).Millisecond, 123);
    // A wrong separator, a missing or empty fraction, a non-digit or an empty text makes the
    // parser return false.
    for (const char* bad : {"2024/03-05T07:08:09.7", "2024-03-05 07:08:09.7", "2024-03-05T07:08:09", "",
                            "2024-0x-05T07:08:09.7", "2024-03-05T07:08:09."})
        EXPECT_FALSE(ParseFixedDateTime(bad, back)) << bad;
    // Text in the right shape but with month 13 throws EConvertError instead of returning false.
    EXPECT_THROW(ParseFixedDateTime("2024-13-05T07:08:09.7", back), EConvertError);
}

TEST(StorageUtils, NamesPathsAndSmallHelpers)
{
    // ASCII letters compare without case and sort before '_'. Names compare character by
    // character, so "Item10" comes before "Item2", and a prefix sorts first.
    EXPECT_EQ(CompareNames("KEY", "key"), 0);
    EXPECT_LT(CompareNames("Zoom", "_x"), 0);
    EXPECT_LT(CompareNames("zoom", "_x"), 0);
    EXPECT_LT(CompareNames("Item10", "Item2"), 0);
    EXPECT_LT(CompareNames("ab", "abc"), 0);
    // These two non-ASCII bytes are not folded together, and 0xE4 sorts after 0xC4.
    EXPECT_NE(CompareNames("\xE4", "\xC4"), 0);
    EXPECT_GT(CompareNames("\xE4", "\xC4"), 0);

    // Empty text stays empty, and text already enclosed in quotes is kept as it is. A single quote
    // character is not a closed pair, so it gets wrapped too.
    EXPECT_EQ(QuoteText(""), "");
    EXPECT_EQ(QuoteText("abc"), "\"abc\"");
    EXPECT_EQ(QuoteText("\"q\""), "\"q\"");
    EXPECT_EQ(QuoteText("\""), "\"\"\"");

    // NextPathSegment reads from pos up to the next '/' or '\' and leaves pos on that separator,
    // so the caller steps past it with ++pos. At the end of the text pos equals its length, 5.
    size_t pos = 0;
    EXPECT_EQ(NextPathSegment("A/B\\C", pos), "A");
    EXPECT_EQ(pos, 1u);
    ++pos;
    EXPECT_EQ(NextPathSegment("A/B\\C", pos), "B");
    ++pos;
    EXPECT_EQ(NextPathSegment("A/B\\C", pos), "C");
    EXPECT_EQ(pos, 5u);

    // Values less than one millisecond apart count as equal: half a millisecond is equal, a full
    // one is not. The loop checks this at zero, at fractional values and at a negative value.
    const double t = 45000.25;
    EXPECT_TRUE(SameDateTimeValue(t, t + 0.5 / MSecsPerDay));
    EXPECT_FALSE(SameDateTimeValue(t, t + 1.0 / MSecsPerDay));
    EXPECT_FALSE(SameDateTimeValue(t, t + 2.0 / MSecsPerDay));
    for (const double at : {0.0, 0.5, 2.25, -700.75})
        EXPECT_TRUE(SameDateTimeValue(at, at + 0.99999 / MSecsPerDay)) << at;
    EXPECT_FALSE(SameDateTimeValue(0.5, 0.5 + 1.0 / MSecsPerDay));
    // NaN is never equal, not even to itself.
    EXPECT_FALSE(SameDateTimeValue(std::nan(""), std::nan("")));

    // Each of the 4 units has its two bytes swapped in place, so 0x4100 becomes 0x0041 and zero
    // stays zero.
    uint16_t units[] = {0x4100, 0x0042, 0, 0x1234};
    SwapByteOrder16(units, 4);
    EXPECT_EQ(units[0], 0x0041);
    EXPECT_EQ(units[1], 0x4200);
    EXPECT_EQ(units[3], 0x1234);
    EXPECT_FALSE(UseWideStrings());

    // The thrown message carries a prefix for the error group, and ErrorOf returns that message
    // text.
    EXPECT_EQ(ErrorOf([] { RaiseStorageError(egSetKeyValue, "x"); }), "TrsStorage set key value error: x");
}

} // namespace
