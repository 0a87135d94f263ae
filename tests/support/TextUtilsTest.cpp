/*
 * Tests the text and file helpers. They cover token splitting with trimming and quotes, in-place
 * trims and separator edits, and counted replacement. They also cover the executable's folder,
 * file existence and removal, and the string, number and bool conversions at their edge cases.
 * AllTokens drives SplitNextToken until it returns false and checks the state it leaves.
 */
#include "support/TextUtils.h"

#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kinemo::test::MakeTempFolder;
using kinemo::test::WriteBytes;

// The token starts as "unchanged" so the checks prove the final false call clears it. rest must
// also be empty by then.
std::vector<std::string> AllTokens(std::string rest, char delimiter)
{
    std::vector<std::string> tokens;
    std::string token = "unchanged";
    while (SplitNextToken(rest, token, delimiter))
        tokens.push_back(token);
    EXPECT_TRUE(token.empty()) << "the final false must leave an empty token";
    EXPECT_TRUE(rest.empty());
    return tokens;
}

TEST(SplitNextToken, TakesPartsInOrderUntilTheListIsEmpty)
{
    struct Case
    {
        std::string list;
        char delimiter;
        std::vector<std::string> tokens;
    };
    // A trailing delimiter adds no empty last token, but a lone delimiter or a list of blanks
    // gives one empty token. A delimiter inside quotes does not split, and an unclosed quote takes
    // the rest.
    const Case cases[] = {
        {"a||b", '|', {"a", "", "b"}},
        {"a|", '|', {"a"}},
        {"|", '|', {""}},
        {"", '|', {}},
        {" a , b ", ',', {"a", "b"}},
        {"\"x|y\"|z", '|', {"\"x|y\"", "z"}},
        {"\"x|y|z", '|', {"\"x|y|z"}},
        {" \t\r\n ", '|', {""}},
        {"a\"b\"c", '"', {"a\"b\"c"}}, // a quote as delimiter never splits
        {"key = va lue ", '=', {"key", "va lue"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AllTokens(c.list, c.delimiter), c.tokens) << "list '" << c.list << "'";
}

TEST(SplitNextToken, TrimsBothTheTokenAndTheRest)
{
    std::string rest = " a , b ", token;
    // After one split both the token and the remaining list have lost their blanks.
    ASSERT_TRUE(SplitNextToken(rest, token, ','));
    EXPECT_EQ(token, "a");
    EXPECT_EQ(rest, "b");
}

TEST(TextUtils, InPlaceEditsFollowTheirRules)
{
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> edit;
        std::string input, expected;
    };
    const auto trim = [](std::string& t) { TrimWhitespace(t); };
    const auto remove = [](std::string& t) { RemoveWhitespace(t); };
    const auto strip = [](std::string& t) { StripQuotes(t); };
    const auto dropSlash = [](std::string& t) { RemoveTrailingSlash(t); };
    const auto addSlash = [](std::string& t) { AddTrailingBackslash(t); };
    // Only space, tab, CR and LF count as blanks. Quotes are stripped only when both ends have
    // one. One trailing slash of either kind is dropped unless it is the whole text. A '/' is
    // added unless the text is empty or already ends in either separator.
    const Case cases[] = {
        {"trim", trim, " \t a b \r\n", "a b"},
        {"trim", trim, "\t \r\n", ""},
        {"trim", trim, "\va\v", "\va\v"}, // only the four blanks count
        {"remove", remove, " a \tb\r\nc ", "abc"},
        {"strip", strip, "\"", "\""},
        {"strip", strip, "\"\"", ""},
        {"strip", strip, "\"a b\"", "a b"},
        {"strip", strip, "\"a", "\"a"},
        {"dropSlash", dropSlash, "C:\\", "C:"},
        {"dropSlash", dropSlash, "\\", "\\"},
        {"dropSlash", dropSlash, "/", "/"},
        {"dropSlash", dropSlash, "a\\\\", "a\\"},
        {"dropSlash", dropSlash, "/a/b/", "/a/b"},
        {"addSlash", addSlash, "", ""},
        {"addSlash", addSlash, "C:/", "C:/"},
        {"addSlash", addSlash, "C:\\", "C:\\"},
        {"addSlash", addSlash, "/a/b", "/a/b/"},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        c.edit(text);
        EXPECT_EQ(text, c.expected) << c.what << " of '" << c.input << "'";
    }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnceAndCounts)
{
    struct Case
    {
        std::string text, from, to;
        bool skipEscaped;
        std::string expected;
        int count;
    };
    // Matches are found left to right and inserted text is not scanned again, so "aaa" gives six
    // a's with count 3. With skipEscaped, a match preceded by a backslash is left alone. An empty
    // pattern replaces nothing.
    const Case cases[] = {
        {"aaa", "a", "aa", false, "aaaaaa", 3},
        {"abab", "ab", "", false, "", 2},
        {"xyz", "q", "r", false, "xyz", 0},
        {"\\\\n", "\\n", "N", true, "\\\\n", 0},
        {"\\\\n", "\\n", "N", false, "\\N", 1},
        {"\\n", "\\n", "N", true, "N", 1}, // at position 0 nothing precedes it
        {"%A%%A%", "%A%", "/x", false, "/x/x", 2},
        {"abc", "", "x", false, "abc", 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ReplaceAll(text, c.from, c.to, c.skipEscaped), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(GetExeFolder, IsTheExecutablesFolderWithATrailingSeparator)
{
    // /proc/self/exe names the running test binary, so everything up to its last '/' is the folder
    // expected.
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(GetExeFolder(), folder);
    EXPECT_EQ(GetExeFolder(""), folder);
    // A subfolder name comes back with its own trailing '/'.
    EXPECT_EQ(GetExeFolder("Sub"), folder + "Sub/");
}

TEST(FileOrUncExists, OnlyReadableFilesAndUncPathsCount)
{
    const std::string dir = MakeTempFolder("exists");
    WriteBytes(dir + "/file.txt", "x");
    EXPECT_TRUE(FileOrUncExists(dir + "/file.txt"));
    EXPECT_FALSE(FileOrUncExists(dir));
    EXPECT_FALSE(FileOrUncExists(dir + "/missing"));
    EXPECT_FALSE(FileOrUncExists(dir + "/file.txt/below")); // parent is a file
    EXPECT_FALSE(FileOrUncExists(""));
    EXPECT_FALSE(FileOrUncExists(static_cast<const char*>(nullptr)));
    // A path starting with two backslashes counts as existing without any lookup; two forward
    // slashes do not make it one.
    EXPECT_TRUE(FileOrUncExists("\\\\no-such-server\\share\\x.ini"));
    EXPECT_TRUE(IsUncPath("\\\\s"));
    EXPECT_FALSE(IsUncPath("\\s"));
    EXPECT_FALSE(IsUncPath("//s"));
    EXPECT_FALSE(IsUncPath(nullptr));
}

TEST(RemoveFile, DeletesFilesOnly)
{
    const std::string dir = MakeTempFolder("remove");
    WriteBytes(dir + "/f", "x");
    EXPECT_TRUE(RemoveFile(dir + "/f"));
    EXPECT_FALSE(kinemo::test::Exists(dir + "/f"));
    EXPECT_FALSE(RemoveFile(dir + "/f"));
    // A folder is not removed and the call reports false.
    EXPECT_FALSE(RemoveFile(dir));
    EXPECT_TRUE(kinemo::test::Exists(dir));
    EXPECT_FALSE(RemoveFile(static_cast<const char*>(nullptr)));
}

TEST(Conversions, StringToIntAndStringToBool)
{
    // Leading blanks and a sign are accepted, and trailing text is ignored. Text without digits or
    // out of the int32 range gives 0, so 2147483648 becomes 0.
    const std::pair<const char*, int32_t> ints[] = {
        {"42", 42},
        {"  -17x", -17},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"99999999999999999999", 0},
        {"- 5", 0},
        {"\t\n12", 12},
    };
    for (const auto& [text, value] : ints)
        EXPECT_EQ(StringToInt(text), value) << "'" << text << "'";
    EXPECT_EQ(StringToInt(nullptr), 0);

    // Only true, True and TRUE or a positive integer give true. Zero, negatives, other words and a
    // leading space give false.
    const std::pair<const char*, bool> bools[] = {
        {"true", true},   {"True", true},   {"TRUE", true},   {"false", false},
        {"False", false}, {"FALSE", false}, {"1", true},      {"2", true},
        {"5", true},      {"0", false},     {"-1", false},    {"-3", false},
        {"yes", false},   {"tRuE", false},  {" true", false}, {"", false},
    };
    for (const auto& [text, value] : bools)
        EXPECT_EQ(StringToBool(text), value) << "'" << text << "'";
    EXPECT_FALSE(StringToBool(nullptr));
}

TEST(Conversions, TruncateAtControlChar)
{
    // The text is cut at the first control byte up to CR. The first byte of a UTF-8 'é' also cuts
    // it, as the fourth row expects.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {"ab\tcd", "ab"},
        {"line\r\n", "line"},
        {"caf\xc3\xa9!", "caf"},
        {"\x0d"
         "x",
         ""},
        {"a\x0e"
         "b",
         "a\x0e"
         "b"}, // 14 is above the limit
    };
    for (const auto& [input, expected] : cases) {
        std::vector<char> buffer(input.begin(), input.end());
        buffer.push_back('\0');
        TruncateAtControlChar(buffer.data());
        EXPECT_STREQ(buffer.data(), expected.c_str());
    }
    // A null pointer is accepted without effect.
    TruncateAtControlChar(nullptr);
}

// What the writers give, the readers take back: whole, at the ends of the range.
TEST(Conversions, NumbersAndBoolsReadBackAsWritten)
{
    // Each writer's output must read back to the same value, including both ends of the int32
    // range.
    for (const int32_t v : {0, 7, -12, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(StringToInt(IntToString(v).c_str()), v);
        EXPECT_EQ(StringToInt(IntegerToString(v).c_str()), v);
        EXPECT_EQ(StringToInt(LongToString(v).c_str()), v);
    }
    for (const bool b : {true, false})
        EXPECT_EQ(StringToBool(BoolToString(b).c_str()), b);
}

} // namespace
