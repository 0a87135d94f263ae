/*
 * Replaces %-delimited folder aliases inside a text with real paths by walking a fixed table, one
 * row at a time. A row either names an environment variable, which is the alias without its two
 * percent signs, or gives a special-folder number with an optional fallback number that is asked
 * only when the first gives an empty path. Every occurrence of a matching alias is replaced. An
 * alias whose folder cannot be found is replaced by an empty text.
 */
#include "support/FolderAliases.h"

#include "platform/os/SpecialFolders.h"
#include "support/ConfigDir.h"
#include "support/TextUtils.h"

#include <cstring>

namespace {

// One alias row: fromEnvironment selects the environment lookup and ignores both numbers;
// otherwise csidl is asked first, and fallbackCsidl (-1 for none) is asked only when csidl gives
// an empty path.
struct AliasRow
{
    const char* alias;
    bool fromEnvironment;
    int csidl;
    int fallbackCsidl;
};

// Applied in this order; matching is case-sensitive, so the two spellings of
// the documents and pictures aliases are separate rows.
const AliasRow kAliases[] = {
    {"%SystemRoot%", true, -1, -1},
    {"%WinDir%", true, -1, -1},
    {"%SystemDirectory%", false, os::kCsidlSystem, -1},
    {"%MyDocuments%", false, os::kCsidlPersonal, -1},
    {"%MyPictures%", false, os::kCsidlMyPictures, -1},
    {"%ProgramFiles%", false, os::kCsidlProgramFiles, -1},
    {"%StartMenu%", false, os::kCsidlStartMenu, -1},
    {"%Favorites%", false, os::kCsidlFavorites, -1},
    {"%MYDOCUMENTS%", false, os::kCsidlPersonal, -1},
    {"%MYPICTURES%", false, os::kCsidlMyPictures, -1},
    {"%APPDATA%", false, os::kCsidlAppData, os::kCsidlPersonal},
    {"%PROFILE%", false, os::kCsidlProfile, os::kCsidlPersonal},
    {"%COMMONAPPDATA%", false, os::kCsidlCommonAppData, os::kCsidlPersonal},
    {"%Drives%", false, os::kCsidlDrives, -1},
};

} // namespace

bool ExpandFolderAliases(std::string& text)
{
    if (text.find('%') == std::string::npos)
        return false;
    bool replaced = false;
    for (const auto& row : kAliases) {
        // hit is computed before it is ORed into replaced, so every row is tried even after an
        // earlier row has matched.
        const bool hit = row.fromEnvironment
                             ? ExpandEnvironmentAlias(text, row.alias)
                             : ExpandSpecialFolderAlias(text, row.alias, row.csidl, row.fallbackCsidl);
        replaced = replaced || hit;
    }
    return replaced;
}

bool ExpandEnvironmentAlias(std::string& text, const char* alias)
{
    if (!alias || text.find(alias) == std::string::npos)
        return false;
    const size_t length = std::strlen(alias);
    // At least one character must lie between the percent signs; for example "%X%" has length 3
    // and looks up "X".
    if (length < 3 || length > 2023)
        return false;
    std::string value = os::EnvironmentValue(std::string(alias + 1, length - 2));
    if (value.size() >= 2023) // too long for an alias value: dropped, not cut
        value.clear();
    ReplaceAll(text, alias, value);
    return true;
}

bool ExpandSpecialFolderAlias(std::string& text, const char* alias, int csidl, int fallbackCsidl)
{
    if (!alias || !*alias || text.find(alias) == std::string::npos)
        return false;
    std::string folder = GetSpecialFolder(csidl, "");
    if (folder.empty() && fallbackCsidl != -1)
        folder = GetSpecialFolder(fallbackCsidl, "");
    ReplaceAll(text, alias, folder);
    return true;
}

std::string GetSpecialFolder(int csidl, std::string suffix)
{
    return os::SpecialFolderPath(csidl) + suffix;
}

bool DeleteVirtualStoreCopy(std::string)
{
    // Whatever lies below ~/AppData on this system belongs to someone else.
    return false;
}
