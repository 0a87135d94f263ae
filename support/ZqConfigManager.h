/*
 * Keeps an owned list of entries built by walking folders. SetPattern and SetFolders store the
 * search; Scan then clears the list, splits the '|'-separated exclusions and hands everything to
 * WalkFolders, which calls AddFile for each find. AddFile builds an Entry from the path and the
 * whole folders text, so Entry must be constructible from two strings and must offer GetName and
 * isDuplicate, as ConfigEntry does. Entries are held by unique_ptr, so references from GetEntry
 * stay valid while the list grows, until the next Scan or ClearEntries.
 */
#pragma once

// A catalogue of configuration files: every file (or folder) matching a
// '|'-separated list of patterns in a '|'-separated list of folders, in the
// order found, each with a short name and a duplicate-name mark.

#include "platform/os/FileSystem.h"
#include "support/TextUtils.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The name of a find: its path below the folders text, up to the first '.'.
std::string MakeEntryName(std::string path, std::string folders);

class ConfigEntry
{
public:
    // name is declared before path, so it is built from path before path is moved from; swapping
    // the two fields would build the name from a moved-from string.
    ConfigEntry(std::string path, std::string folders)
        : name(MakeEntryName(path, std::move(folders))), path(std::move(path))
    {
    }
    virtual ~ConfigEntry() = default;

    std::string GetPath() const { return path; }
    std::string GetName() const { return name; }
    bool IsDuplicate() const { return isDuplicate; }

    std::string name;
    std::string path;
    bool isDuplicate = false;
};

template <class Entry> class ZqConfigManager
{
public:
    ZqConfigManager() = default;
    ZqConfigManager(const ZqConfigManager&) = delete;
    ZqConfigManager& operator=(const ZqConfigManager&) = delete;
    virtual ~ZqConfigManager() = default;

    void SetPattern(std::string newPattern, bool newFoldersOnly, bool newRecurse)
    {
        pattern = std::move(newPattern);
        foldersOnly = newFoldersOnly;
        recurse = newRecurse;
    }
    void SetFolders(std::string newFolders) { folders = std::move(newFolders); }
    void ClearEntries() { entries.clear(); }

    void Scan()
    {
        ClearEntries();
        std::vector<std::string> exclusionList;
        std::string rest = exclusions, part;
        while (SplitNextToken(rest, part, '|'))
            if (!part.empty())
                exclusionList.push_back(part);
        WalkFolders(folders, pattern, recurse, foldersOnly, &exclusionList);
    }

    int WalkFolders(std::string folderList, std::string patterns, bool walkRecurse, bool walkFoldersOnly,
                    const std::vector<std::string>* exclusionList);

    virtual Entry* AddFile(std::string path)
    {
        auto entry = std::make_unique<Entry>(path, folders);
        // Only the later of two same-named entries is marked: the new entry is checked before it
        // joins the list, and earlier entries are not revisited.
        if (checkDuplicates)
            entry->isDuplicate = HasDuplicateName(*entry);
        entries.push_back(std::move(entry));
        return entries.back().get();
    }
    virtual bool AcceptFile(std::string /*path*/) { return true; }

    bool HasDuplicateName(const Entry& entry) const
    {
        const std::string name = entry.GetName();
        for (const auto& other : entries)
            if (other.get() != &entry && other->GetName() == name)
                return true;
        return false;
    }

    std::size_t GetEntryCount() const { return entries.size(); }
    // at() throws std::out_of_range for an index past the end.
    Entry& GetEntry(std::size_t index) const { return *entries.at(index); }
    const std::vector<std::unique_ptr<Entry>>& Entries() const { return entries; }

protected:
    std::vector<std::unique_ptr<Entry>> entries;
    std::string pattern;
    std::string folders;
    // '|'-separated substrings; any folder whose path contains one of them is skipped, and this
    // includes subfolders in the recursive walk.
    std::string exclusions;
    bool foldersOnly = false;
    bool recurse = false;
    bool checkDuplicates = true;
};

namespace zq_detail {
bool IsSkippedSubfolder(const std::string& name);
}

template <class Entry>
int ZqConfigManager<Entry>::WalkFolders(std::string folderList, std::string patterns, bool walkRecurse,
                                        bool walkFoldersOnly, const std::vector<std::string>* exclusionList)
{
    int count = 0;
    std::string part;
    while (SplitNextToken(folderList, part, '|')) {
        if (part.empty())
            continue;
        bool excluded = false;
        // A plain substring test, so an exclusion "tmp" also skips "/data/tmpl".
        if (exclusionList)
            for (const auto& text : *exclusionList)
                if (part.find(text) != std::string::npos)
                    excluded = true;
        if (excluded)
            continue;
        if (part.size() > 1 && (part.back() == '\\' || part.back() == '/'))
            part.pop_back();
        // A part that opens as a file, or is a UNC path, becomes a single entry, and the walk
        // returns at once without visiting later parts of the list.
        if (FileOrUncExists(part)) {
            AddFile(part);
            return count + 1;
        }
        std::string patternRest = patterns, one;
        while (SplitNextToken(patternRest, one, '|')) {
            if (one.empty())
                continue;
            for (const auto& item : os::ListFolder(part, one)) {
                // walkFoldersOnly selects either folders or plain files, so the two never mix in
                // one walk.
                if (item.isFolder == walkFoldersOnly) {
                    AddFile(part + "/" + item.name);
                    ++count;
                }
            }
            // Recursion runs per pattern, so all finds of one pattern in the whole tree come
            // before those of the next. Subfolders are listed with "*.*" and passed on as a
            // one-part list.
            if (walkRecurse)
                for (const auto& item : os::ListFolder(part, "*.*"))
                    if (item.isFolder && !zq_detail::IsSkippedSubfolder(item.name))
                        count +=
                            WalkFolders(part + "/" + item.name, one, true, walkFoldersOnly, exclusionList);
        }
    }
    return count;
}
