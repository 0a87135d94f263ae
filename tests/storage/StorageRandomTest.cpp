// A long random sequence of writes, deletes, section moves and root changes,
// checked against a plain model after every step: the storage's caches must
// never change a result.

#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

using Path = std::vector<std::string>; // section names, upper-cased: the name order's identity

// Folds only ASCII a to z, which is all the name pools below contain.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// True when ancestor is a prefix of path; an equal path counts, and the empty ancestor contains
// every path.
bool IsInside(const Path& path, const Path& ancestor)
{
    return path.size() >= ancestor.size() && std::equal(ancestor.begin(), ancestor.end(), path.begin());
}

// Reference model of the storage: every existing section path, the key values per section, and the
// current section that relative paths start from.
struct Model
{
    std::set<Path> sections;
    std::map<Path, std::map<std::string, int>> keys;
    Path current;  // empty = top level
    Path rootPath; // the names RootSection holds

    // Inserts every prefix of p, because a nested section brings its parents into being; e.g.
    // {S1,X} adds {S1} and {S1,X}.
    void Create(const Path& p)
    {
        for (size_t n = 1; n <= p.size(); ++n)
            sections.insert(Path(p.begin(), p.begin() + static_cast<long>(n)));
    }
    // The empty path is the top level, which always exists.
    bool Exists(const Path& p) const { return p.empty() || sections.count(p) > 0; }
    // Drops every section below p, and p itself only when itself is set. It drops every key in or
    // below p, p's own keys included. If the current section vanished, current and rootPath both
    // go back to the top level.
    void RemoveTree(const Path& p, bool itself)
    {
        for (auto it = sections.begin(); it != sections.end();)
            it = IsInside(*it, p) && (itself || *it != p) ? sections.erase(it) : std::next(it);
        for (auto it = keys.begin(); it != keys.end();)
            it = IsInside(it->first, p) ? keys.erase(it) : std::next(it);
        if (!Exists(current)) {
            current.clear();
            rootPath.clear();
        }
    }
    // Counts sections exactly one level below p.
    int DirectSubsections(const Path& p) const
    {
        int n = 0;
        for (const Path& s : sections)
            n += s.size() == p.size() + 1 && IsInside(s, p) ? 1 : 0;
        return n;
    }
};

// Fixed-seed source of every random choice, so a failing step repeats the same way on each run.
class RandomDriver
{
public:
    explicit RandomDriver(uint32_t seed) : rng_(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Upper-cases each letter with a coin toss, so the same name reaches the storage in mixed
    // spellings and case-insensitive matching is exercised.
    std::string Name(const std::vector<std::string>& pool)
    {
        std::string name = pool[static_cast<size_t>(Pick(static_cast<int>(pool.size())))];
        for (char& c : name)
            if (Pick(2) && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        return name;
    }
    char Separator() { return Pick(2) ? '\\' : '/'; }

    // A section path of 0..maxDepth names; its text and its names.
    std::pair<std::string, Path> SectionPath(int maxDepth, bool absolute)
    {
        // A depth of 0 gives no names: the text is empty, or a lone separator when absolute.
        const int depth = Pick(maxDepth + 1);
        std::string text = absolute ? std::string(1, Separator()) : std::string();
        Path names;
        for (int i = 0; i < depth; ++i) {
            const std::string n = Name({"s1", "s2", "x", "yy"});
            if (i > 0)
                text += Separator();
            text += n;
            names.push_back(Upper(n));
        }
        return {text, names};
    }

private:
    std::mt19937 rng_;
};

// Absolute paths start at the top level; relative ones are appended to the model's current
// section.
Path Resolve(const Model& m, const Path& names, bool absolute)
{
    Path p = absolute ? Path() : m.current;
    p.insert(p.end(), names.begin(), names.end());
    return p;
}

TEST(StorageRandom, CachesNeverChangeAResult)
{
    RandomDriver r(20261214);
    TrsStorage s;
    Model m;
    std::string rootText;

    // Builds a random key path. With no section names the text is the bare key, or the key behind
    // one separator when absolute, e.g. "\k2". Section and key come back upper-cased for the
    // model.
    auto keyPath = [&](bool& absolute, Path& section, std::string& key, std::string& text) {
        absolute = r.Pick(2) == 0;
        auto [sectionText, names] = r.SectionPath(2, absolute);
        key = r.Name({"k", "k2", "z", "item10", "item2"});
        if (names.empty())
            text = absolute ? std::string(1, r.Separator()) + key : key;
        else
            text = sectionText + r.Separator() + key;
        section = Resolve(m, names, absolute);
        key = Upper(key);
    };

    for (int step = 0; step < 20000; ++step) {
        // op selects an operation by share: 35 writes, 10 deletes and 15 reads in every 100, then
        // root changes, moves, section deletes, creates, opens, closes and renames. The two top
        // values clear only one time in ten.
        const int op = r.Pick(100);
        bool absolute = false;
        Path section;
        std::string key;
        std::string text;
        if (op < 35) {
            keyPath(absolute, section, key, text);
            const int value = r.Pick(1000);
            s.WriteInteger(text, value);
            // A write brings every missing section on its path into being.
            m.Create(section);
            m.keys[section][key] = value;
        } else if (op < 45) {
            keyPath(absolute, section, key, text);
            s.DeleteKey(text);
            auto it = m.keys.find(section);
            if (it != m.keys.end()) {
                it->second.erase(key);
                if (it->second.empty())
                    m.keys.erase(it);
            }
        } else if (op < 60) {
            keyPath(absolute, section, key, text);
            int expected = -1;
            auto it = m.keys.find(section);
            if (it != m.keys.end() && it->second.count(key))
                expected = it->second.at(key);
            ASSERT_EQ(s.ReadInteger(text, -1), expected) << "step " << step << " read " << text;
            // The same path is read a second time, so a repeated lookup is checked as well as the
            // first.
            ASSERT_EQ(s.ReadInteger(text, -1), expected) << "step " << step << " repeated read " << text;
        } else if (op < 68) {
            auto [pathText, names] = r.SectionPath(3, r.Pick(2) == 0);
            // A trailing separator on the root text is accepted as the plain path, so the model
            // ignores it.
            if (!pathText.empty() && r.Pick(4) == 0)
                pathText += r.Separator();
            s.SetRootSection(pathText);
            rootText = pathText;
            m.current = names; // always from the top level, created when missing
            m.rootPath = names;
            m.Create(names);
        } else if (op < 74) {
            const bool fromAbs = r.Pick(2) == 0;
            const bool toAbs = r.Pick(2) == 0;
            auto [fromText, fromNames] = r.SectionPath(2, fromAbs);
            auto [toText, toNames] = r.SectionPath(2, toAbs);
            const Path from = Resolve(m, fromNames, fromAbs);
            const Path to = Resolve(m, toNames, toAbs);
            const Path remembered = m.rootPath;
            s.MoveSection(fromText, toText);
            // These are the cases where a move changes nothing: the top level on either side, a
            // missing source, or a target inside the source.
            if (fromNames.empty() || toNames.empty() || !m.Exists(from) || IsInside(to, from))
                continue;
            m.Create(to);
            // The target's content is replaced by a copy of the source tree.
            std::vector<std::pair<Path, std::map<std::string, int>>> copiedKeys;
            std::vector<Path> copiedSections;
            // The copies are collected before the target is cleared, because the target may
            // contain the source.
            for (const Path& p : m.sections)
                if (IsInside(p, from) && p != from) {
                    Path q = to;
                    q.insert(q.end(), p.begin() + static_cast<long>(from.size()), p.end());
                    copiedSections.push_back(q);
                }
            for (const auto& [p, k] : m.keys)
                if (IsInside(p, from)) {
                    Path q = to;
                    q.insert(q.end(), p.begin() + static_cast<long>(from.size()), p.end());
                    copiedKeys.emplace_back(q, k);
                }
            m.RemoveTree(to, false); // after the copy: the target may hold the source
            for (const Path& p : copiedSections)
                m.Create(p);
            for (const auto& [p, k] : copiedKeys)
                m.keys[p] = k;
            // RootSection is set again afterwards, recreating its section when it is gone.
            m.current = remembered;
            m.rootPath = remembered;
            m.Create(remembered);
            // The source goes by identity: when the target held it, clearing the target removed it.
            if (!IsInside(from, to))
                m.RemoveTree(from, true);
        } else if (op < 79) {
            const bool abs = r.Pick(2) == 0;
            auto [pathText, names] = r.SectionPath(2, abs);
            const Path p = Resolve(m, names, abs);
            s.DeleteSection(pathText);
            if (names.empty() || !m.Exists(p))
                continue;
            // Deleting the current section or an ancestor of it sends the current section and the
            // root back to the top level.
            const bool currentInside = IsInside(m.current, p);
            m.RemoveTree(p, true);
            if (currentInside) {
                m.current.clear();
                rootText.clear();
                m.rootPath.clear();
            }
        } else if (op < 84) {
            const bool abs = r.Pick(2) == 0;
            auto [pathText, names] = r.SectionPath(3, abs);
            // CreateSection reports true exactly when the path named at least one section.
            EXPECT_EQ(s.CreateSection(pathText), !names.empty());
            m.Create(Resolve(m, names, abs));
        } else if (op < 89) {
            auto [pathText, names] = r.SectionPath(1, false);
            const Path p = Resolve(m, names, false);
            const bool opened = s.OpenSection(pathText);
            // Only relative paths of at most one name are opened; a missing section or an empty
            // path fails and keeps the current section.
            ASSERT_EQ(opened, !names.empty() && m.Exists(p)) << "step " << step;
            if (opened) {
                m.current = p;
                m.rootPath = p;
            }
        } else if (op < 93) {
            // CloseSection moves one level up and reports false at the top level.
            ASSERT_EQ(s.CloseSection(), !m.current.empty());
            if (!m.current.empty()) {
                m.current.pop_back();
                m.rootPath = m.current;
            }
        } else if (op < 98) {
            bool a1 = false, a2 = false;
            Path sec1, sec2;
            std::string k1, k2, t1, t2;
            keyPath(a1, sec1, k1, t1);
            keyPath(a2, sec2, k2, t2);
            s.RenameKey(t1, t2);
            auto it = m.keys.find(sec1);
            if (it == m.keys.end() || !it->second.count(k1) || (sec1 == sec2 && k1 == k2))
                continue;
            const int value = it->second.at(k1);
            m.Create(sec2);
            m.keys[sec2][k2] = value;
            m.keys[sec1].erase(k1);
            if (m.keys[sec1].empty())
                m.keys.erase(sec1);
        } else if (r.Pick(10) == 0) {
            s.Clear();
            m = Model();
            rootText.clear();
        }

        // The store agrees with the model as a whole.
        size_t modelKeys = 0;
        for (const auto& [p, k] : m.keys)
            modelKeys += k.size();
        // Totals and the current section's counts are compared after every step, so a wrong count
        // shows at the step that caused it.
        ASSERT_EQ(static_cast<size_t>(s.TotalKeyCount()), modelKeys) << "step " << step << " op " << op;
        ASSERT_EQ(static_cast<size_t>(s.TotalSectionCount()), m.sections.size())
            << "step " << step << " op " << op;
        ASSERT_EQ(s.KeyCount(), m.keys.count(m.current) ? static_cast<int>(m.keys.at(m.current).size()) : 0)
            << "step " << step;
        ASSERT_EQ(s.SectionCount(), m.DirectSubsections(m.current)) << "step " << step;
        // Every 97 steps a costlier check runs. Key records must be in strictly ascending order by
        // section id, then by name, which also rules out duplicates. Every model key must read
        // back through its absolute path.
        if (step % 97 == 0) {
            for (int i = 1; i < s.TotalKeyCount(); ++i) {
                const TrsKeyItem& a = s.GetKeyRecord(i - 1);
                const TrsKeyItem& b = s.GetKeyRecord(i);
                ASSERT_TRUE(a.SectionId < b.SectionId ||
                            (a.SectionId == b.SectionId && CompareNames(a.Name, b.Name) < 0));
            }
            for (const auto& [p, k] : m.keys)
                for (const auto& [name, value] : k) {
                    std::string path;
                    for (const std::string& n : p)
                        path += "\\" + n;
                    ASSERT_EQ(s.ReadInteger(path + "\\" + name, -1), value) << "step " << step;
                }
        }
    }
}

} // namespace
