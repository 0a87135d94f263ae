/*
 * Tests ZqConfigManager<ConfigEntry>, which collects files or folders matching a "|"-separated
 * pattern list from a "|"-separated folder list, optionally recursing. Callers set the pattern
 * first, then the folders, then call Scan. Each entry is named by cutting its path at the length
 * of the whole folders text and at the first dot after that. An entry whose name repeats an
 * earlier one is marked as a duplicate, and junk, old and disabled folders are skipped. The
 * fixture builds one fixed tree per test, and Paths shortens results to "~" so expectations do not
 * depend on the temporary folder.
 */
#include "support/ZqConfigManager.h"

#include "tests/common/HermeticEnvironment.h"
#include "tests/support/SupportTestUtil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kinemo::test::MakeTempFolder;
using kinemo::test::WriteBytes;

// Paths outside `base` are kept whole, as the network-share case needs.
std::vector<std::string> Paths(const ZqConfigManager<ConfigEntry>& catalogue, const std::string& base)
{
    std::vector<std::string> paths;
    for (const auto& entry : catalogue.Entries()) {
        std::string path = entry->GetPath();
        if (path.compare(0, base.size(), base) == 0)
            path = "~" + path.substr(base.size());
        paths.push_back(path);
    }
    return paths;
}

class Catalogue : public testing::Test
{
protected:
    void SetUp() override
    {
        t = MakeTempFolder("T");
        // Several spellings of the junk and old folders, plus Disabled2, show exactly which names
        // the scan skips.
        for (const char* file :
             {"a.ini", "b.txt", "Sub/c.ini", "Sub/d.txt", "Sub/Deeper/e.ini", "Junk/x.ini", "JUNK/x.ini",
              "junk/x.ini", "Old/x.ini", "Disabled/x.ini", "old/y.ini", "OLD/y.ini", "Disabled2/y.ini"})
            WriteBytes(t + "/" + file, "x");
    }

    std::vector<std::string> Scan(const std::string& folders, const std::string& pattern, bool foldersOnly,
                                  bool recurse)
    {
        catalogue.SetPattern(pattern, foldersOnly, recurse);
        catalogue.SetFolders(folders);
        catalogue.Scan();
        return Paths(catalogue, t);
    }

    std::string t;
    ZqConfigManager<ConfigEntry> catalogue;
};

TEST_F(Catalogue, FindsTheTemplatesOfOneFolder)
{
    EXPECT_EQ(Scan(t + "/", "*.ini", false, false), std::vector<std::string>{"~/a.ini"});
    EXPECT_EQ(catalogue.GetEntry(0).GetName(), "a");
    EXPECT_EQ(catalogue.GetEntry(0).GetPath(), t + "/a.ini");
    EXPECT_FALSE(catalogue.GetEntry(0).IsDuplicate());

    EXPECT_EQ(Scan(t, "*.ini", false, false), std::vector<std::string>{"~/a.ini"});
    // Because the folders text lacks its trailing slash, the cut leaves the slash in the name.
    EXPECT_EQ(catalogue.GetEntry(0).GetName(), "/a") << "the name starts at the length of the folders text";

    // A doubled separator is kept in the path as given.
    EXPECT_EQ(Scan(t + "//", "*.ini", false, false), std::vector<std::string>{"~//a.ini"});
}

TEST_F(Catalogue, PatternPartsComeInOrderAndTheWholeTreePerPattern)
{
    EXPECT_EQ(Scan(t + "/", "*.ini|*.txt", false, false), (std::vector<std::string>{"~/a.ini", "~/b.txt"}));
    // Each pattern part walks the whole tree before the next part starts, so every .ini comes
    // before every .txt.
    EXPECT_EQ(Scan(t + "/", "*.ini|*.txt", false, true),
              (std::vector<std::string>{"~/a.ini", "~/Disabled2/y.ini", "~/OLD/y.ini", "~/old/y.ini",
                                        "~/Sub/c.ini", "~/Sub/Deeper/e.ini", "~/b.txt", "~/Sub/d.txt"}));
}

TEST_F(Catalogue, SkipsOnlyTheExactJunkAndOldNames)
{
    Scan(t + "/", "*.ini", false, true);
    std::vector<std::string> names;
    for (const auto& entry : catalogue.Entries())
        names.push_back(entry->GetName());
    // All three spellings of Junk are skipped, but of the old folders only "Old" is, and
    // "Disabled2" is kept.
    EXPECT_EQ(names,
              (std::vector<std::string>{"a", "Disabled2/y", "OLD/y", "old/y", "Sub/c", "Sub/Deeper/e"}));
}

TEST_F(Catalogue, MarksDuplicateNamesAndKeepsBoth)
{
    // One file matched by two pattern parts gives two entries; only the later one is marked.
    EXPECT_EQ(Scan(t + "/", "*.ini|a*.ini", false, false), (std::vector<std::string>{"~/a.ini", "~/a.ini"}));
    EXPECT_FALSE(catalogue.GetEntry(0).IsDuplicate());
    EXPECT_TRUE(catalogue.GetEntry(1).IsDuplicate());
}

TEST_F(Catalogue, AFilePartIsTheOnlyEntry)
{
    // A folders part that names a file becomes the only entry and the other parts are dropped. The
    // empty first part is ignored, and the share path loses its trailing backslash.
    EXPECT_EQ(Scan(t + "/b.txt|" + t, "*.ini", false, false), std::vector<std::string>{"~/b.txt"});
    EXPECT_EQ(Scan("|\\\\server\\share\\|" + t, "*.ini", false, false),
              std::vector<std::string>{"\\\\server\\share"});
}

TEST_F(Catalogue, FoldersOnly)
{
    EXPECT_EQ(Scan(t + "/Sub", "*", true, false), std::vector<std::string>{"~/Sub/Deeper"});
    WriteBytes(t + "/Sub/Deeper/Deepest/z.ini", "x");
    WriteBytes(t + "/Sub/Other/z.ini", "x");
    // Both direct subfolders come before the deeper one.
    EXPECT_EQ(Scan(t + "/Sub", "*", true, true),
              (std::vector<std::string>{"~/Sub/Deeper", "~/Sub/Other", "~/Sub/Deeper/Deepest"}));
}

TEST_F(Catalogue, WildcardsIgnoreLetterCase)
{
    WriteBytes(t + "/Sub/UPPER.INI", "x");
    WriteBytes(t + "/Sub/c1.ini", "x");
    EXPECT_EQ(Scan(t + "/Sub", "*.ini", false, false),
              (std::vector<std::string>{"~/Sub/c.ini", "~/Sub/c1.ini", "~/Sub/UPPER.INI"}));
    // "?" matches exactly one character, so "c1.ini" is left out.
    EXPECT_EQ(Scan(t + "/Sub", "?.INI", false, false), std::vector<std::string>{"~/Sub/c.ini"});
}

TEST_F(Catalogue, EmptyOrMissingInputGivesNoEntries)
{
    const std::string file = t + "/a.ini";
    for (const auto& [folders, pattern] : std::vector<std::pair<std::string, std::string>>{
             {"", "*.ini"},
             {t, ""},
             {"|", "|"},
             {t + "/missing", "*.ini"},
             {file + "/below", "*.ini"}, // a folder whose parent is a file
             {t + "/Sub", "*.xyz"},
         }) {
        EXPECT_TRUE(Scan(folders, pattern, false, true).empty()) << folders << " / " << pattern;
    }
}

TEST_F(Catalogue, ScanningAgainReplacesTheEntries)
{
    Scan(t + "/", "*.ini", false, false);
    // Scanning again with the same settings replaces the entries, so the count stays 1.
    catalogue.Scan();
    EXPECT_EQ(catalogue.GetEntryCount(), 1u);
    catalogue.ClearEntries();
    EXPECT_EQ(catalogue.GetEntryCount(), 0u);
}

TEST_F(Catalogue, WalkFoldersCountsAndSkipsExcludedParts)
{
    const std::vector<std::string> exclusions{"/Sub"};
    // The excluded part is skipped, so only a.ini from the other part is counted.
    EXPECT_EQ(catalogue.WalkFolders(t + "/Sub|" + t, "*.ini", false, false, &exclusions), 1);
    EXPECT_EQ(Paths(catalogue, t), std::vector<std::string>{"~/a.ini"});
    EXPECT_EQ(catalogue.WalkFolders(t + "/Sub", "*.ini", true, false, nullptr), 2);
}

TEST_F(Catalogue, EveryFindGoesThroughAddFile)
{
    struct Counting : ZqConfigManager<ConfigEntry>
    {
        // Each path found passes through this override before reaching the base class.
        ConfigEntry* AddFile(std::string path) override
        {
            seen.push_back(path);
            return ZqConfigManager<ConfigEntry>::AddFile(path);
        }
        std::vector<std::string> seen;
    } counting;
    counting.SetPattern("*.txt", false, true);
    counting.SetFolders(t);
    counting.Scan();
    EXPECT_EQ(counting.seen, (std::vector<std::string>{t + "/b.txt", t + "/Sub/d.txt"}));
    // The default filter accepts any name.
    EXPECT_TRUE(counting.AcceptFile("anything"));
}

TEST(MakeEntryName, CutsAtTheFoldersLengthAndTheFirstDot)
{
    struct Case
    {
        std::string path, folders, name;
    };
    // The cut happens first and the first dot after it ends the name, so "v1.5" gives "v1". With
    // "/X/|/T/" the cut is at length 7, leaving "i". A folders text longer than the path cuts
    // nothing, and an empty one keeps only the file name.
    const Case cases[] = {
        {"/T/a.ini", "/T/", "a"},
        {"/T/Sub/a.ini", "/T/", "Sub/a"},
        {"/T/a.ini", "/T", "/a"},
        {"/T/v1.5/a.ini", "/T/", "v1"},
        {"/T/a.ini", "", "a"},
        {"C:\\T\\b.x.ini", "", "b"},
        {"noext", "", "noext"},
        {"/T/a.ini", "/a/much/longer/folders/text", "/T/a"},
        {"/T/a.ini", "/X/|/T/", "i"},
        {"/T/.ini", "/T/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeEntryName(c.path, c.folders), c.name) << c.path << " in " << c.folders;
}

} // namespace
