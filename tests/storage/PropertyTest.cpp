/*
 * Checks how TrsProperty splits a stored property line into a path, a default value, a key name
 * and a flag text. It also checks how SetFlags maps flag letters onto Enabled, PropType, State and
 * Encrypted, and that GetLine writes the fields back in a form Parse reads to the same values. The
 * table test runs Parse row by row. The last test parses, prints, reparses and compares.
 */
#include "storage/rsProperty.h"

#include <gtest/gtest.h>

namespace {

// One table row: the input line and the four results expected from it. Rows that set no usable
// flags expect "EPD" from GetFlagsText.
struct LineCase
{
    const char* line;
    const char* path;
    const char* defaultValue;
    const char* keyName;
    const char* flags;
};

TEST(PropertyLines, ParseTable)
{
    for (const LineCase& c : {
             // The rows pin down the parser's edge cases. A line ending in the flags "EC" is
             // rejected as a whole and keeps its full text as the path. A quoted default may hold
             // commas, and an unquoted one is accepted. An empty trailing flags field falls back
             // to EPD.
             LineCase{"MemoCoverPage.Font.Name", "MemoCoverPage.Font.Name", "", "", "EPD"},
             LineCase{"CoverPageMemoText,\"\",\"CoverPageMemoText\",EUD", "CoverPageMemoText", "",
                      "CoverPageMemoText", "EUD"},
             LineCase{"Edit1.Text,\"abc\",\"EditText\",EPW", "Edit1.Text", "abc", "EditText", "EPW"},
             LineCase{"Edit1.Text,\"abc\",\"EditText\",", "Edit1.Text", "abc", "EditText", "EPD"},
             LineCase{"Edit1.Text,\"abc\",EPD", "Edit1.Text", "abc", "", "EPD"},
             LineCase{"Edit1.Text,abc,EPD", "Edit1.Text", "abc", "", "EPD"},
             LineCase{"Edit1.Text,\"x,y\",\"K\",EPRC", "Edit1.Text", "x,y", "K", "EPRC"},
             LineCase{"Edit1.Text,\"abc\",\"EditText\",EC", "Edit1.Text,\"abc\",\"EditText\",EC", "", "",
                      "EPD"},
             LineCase{"ab", "ab", "", "", "EPD"}, LineCase{"", "", "", "", "EPD"},
             LineCase{"A.B,\"5\",\"\",DPD", "A.B", "5", "", "DPD"},
             LineCase{"A.B,\"\",\"K,1\",EVD", "A.B", "", "K,1", "EVD"},
             LineCase{"A.B,EPR", "A.B", "", "", "EPR"}, LineCase{"A.B,,", "A.B", "", "", "EPD"},
             LineCase{"a,\"b\"", "a", "", "", "DPD"}, // ,"b" taken as flags: disabled
         }) {
        // A fresh property for each row, so no field carries over from the row before.
        TrsProperty p;
        p.Parse(c.line);
        EXPECT_EQ(p.Path, c.path) << c.line;
        EXPECT_EQ(p.Default, c.defaultValue) << c.line;
        EXPECT_EQ(p.KeyName, c.keyName) << c.line;
        EXPECT_EQ(p.GetFlagsText(), c.flags) << c.line;
    }
}

TEST(PropertyLines, FlagsAndKeyName)
{
    TrsProperty p;
    p.SetFlags("DPD");
    EXPECT_FALSE(p.Enabled);
    p.SetFlags("EPR");
    EXPECT_EQ(p.State, psRead);
    p.SetFlags("EPW");
    EXPECT_EQ(p.State, psWrite);
    // In ECDC the second letter C selects ptCustom and the fourth letter C turns Encrypted on; the
    // next call's X in the fourth place turns it off again.
    p.SetFlags("ECDC");
    EXPECT_EQ(p.PropType, ptCustom);
    EXPECT_TRUE(p.Encrypted);
    p.SetFlags("EUDX");
    EXPECT_EQ(p.PropType, ptUser);
    EXPECT_FALSE(p.Encrypted);
    // Unknown letters pick the defaults, whatever the parser held before.
    p.SetFlags("EVW");
    // Q is no known letter in either place, so PropType and State become ptPublished and psNormal
    // rather than keeping the V and W set by EVW.
    p.SetFlags("EQQ");
    EXPECT_EQ(p.PropType, ptPublished);
    EXPECT_EQ(p.State, psNormal);
    p.SetFlags("");
    EXPECT_EQ(p.GetFlagsText(), "EPD");

    // With no key name in the line, GetKeyName falls back to the path; a key name given in the
    // line wins.
    p.Parse("Edit1.Text");
    EXPECT_EQ(p.GetKeyName(), "Edit1.Text");
    p.Parse("Edit1.Text,\"\",\"Key\",");
    EXPECT_EQ(p.GetKeyName(), "Key");
}

TEST(PropertyLines, GetLineReadsBackTheSameFields)
{
    TrsProperty p;
    p.Path = "Edit1.Text";
    EXPECT_EQ(p.GetLine(), "Edit1.Text");
    p.Default = "abc";
    // Once a default is set, the line gains the quoted default, an empty quoted key name and an
    // empty flags field, which Parse reads back as EPD.
    EXPECT_EQ(p.GetLine(), "Edit1.Text,\"abc\",\"\",");
    p.KeyName = "K";
    p.State = psWrite;
    p.Encrypted = true;
    EXPECT_EQ(p.GetLine(), "Edit1.Text,\"abc\",\"K\",EPWC");
    // Each line must be stable after one parse: printing, reparsing and printing again gives the
    // same text and fields.
    for (const char* line :
         {"A", "A,\"1\",\"\",", "A,\"x,y\",\"K\",DVR", "A,\"\",\"K\",EUD", "A,\"d\",\"k,2\",ECDC"}) {
        TrsProperty first;
        first.Parse(line);
        TrsProperty second;
        second.Parse(first.GetLine());
        EXPECT_EQ(second.GetLine(), first.GetLine()) << line;
        EXPECT_EQ(second.Path, first.Path) << line;
        EXPECT_EQ(second.Default, first.Default) << line;
        EXPECT_EQ(second.KeyName, first.KeyName) << line;
        EXPECT_EQ(second.GetFlagsText(), first.GetFlagsText()) << line;
    }
}

} // namespace
