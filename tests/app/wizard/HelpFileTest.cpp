/*
 * Checks the built help. The compiled help file must be in the program folder, start with the
 * expected signature and name every page. Every local link in the help sources must lead to an
 * existing file, and two pages must mention the required options and programs. ReadAll reads whole
 * files as bytes for substring searches.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The source and program folders come from macros set by the build, so the tests do not depend on
// the working directory.
const fs::path HelpSources = fs::path(KINEMO_SOURCE_DIR) / "resources" / "help";

// The pages and the topics the help must cover; the compiled file lists its
// pages by name in its directory, uncompressed.
TEST(HelpFile, CompiledIntoTheProgramFolderWithEveryPage)
{
    const fs::path chm = fs::path(KINEMO_PROGRAM_DIR) / "Kinemo.chm";
    ASSERT_TRUE(fs::exists(chm));
    const std::string content = ReadAll(chm);
    ASSERT_GE(content.size(), 4u);
    // The first four bytes must be ITSF, the signature of a compiled HTML Help file.
    EXPECT_EQ(content.substr(0, 4), "ITSF");
    for (const char* page :
         {"/index.html", "/flipbook.html", "/tab-movie.html", "/tab-cardstock.html", "/tab-covers.html",
          "/tab-print.html", "/commandline.html", "/recording.html", "/Kinemo.hhc", "/Kinemo.hhk"})
        EXPECT_NE(content.find(page), std::string::npos) << page;
}

TEST(HelpFile, EveryLocalLinkAndContentsEntryLeadsToAPage)
{
    // Captures href and value targets ending in .html or .css; a colon or # anywhere excludes web
    // links and anchors. value catches page names written as parameter values in the contents and
    // index files.
    const std::regex link(R"re((?:href|value)="([^":#]+\.(?:html|css))")re", std::regex::icase);
    int links = 0;
    for (const auto& entry : fs::directory_iterator(HelpSources)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".html" && ext != ".hhc" && ext != ".hhk")
            continue;
        const std::string text = ReadAll(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it, ++links)
            EXPECT_TRUE(fs::exists(HelpSources / (*it)[1].str()))
                << entry.path().filename() << " links to " << (*it)[1].str();
    }
    // At least 21 links must match, so a broken pattern cannot pass by finding none.
    EXPECT_GT(links, 20);
}

TEST(HelpFile, CoversTheCommandLineAndFreeRecordingSoftware)
{
    const std::string commandLine = ReadAll(HelpSources / "commandline.html");
    // Options must appear inside code tags, not just anywhere in the text.
    for (const char* option : {"-project", "-movie", "-preview", "-print", "-exit"})
        EXPECT_NE(commandLine.find(std::string("<code>") + option + "</code>"), std::string::npos) << option;
    const std::string recording = ReadAll(HelpSources / "recording.html");
    for (const char* program : {"OBS Studio", "SimpleScreenRecorder", "Kazam", "Cheese", "guvcview"})
        EXPECT_NE(recording.find(program), std::string::npos) << program;
}

} // namespace
