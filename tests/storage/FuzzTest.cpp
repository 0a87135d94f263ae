// Bounded, deterministic mutation fuzzing of the INI reader and the
// property-line parser: no input may crash them or read past their text.
// Build with -DKINEMO_SANITIZE=ON to run it under the sanitizers.

#include "storage/rsIniData.h"
#include "storage/rsProperty.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

const std::vector<std::string> kSeeds = {
    "[KNE_Project]\r\nBMSpinEditEndFrame.Value=120.0\r\nCheckBoxPrintCoverPage.Checked=\"True\"\r\n"
    "MemoCoverPage.Lines=text:\"Welcome to$0D$0A\"\r\n\r\n",
    "[S]\r\nBlob=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,\\\r\n  "
    "16,17,18\r\nN=5\r\n",
    "[A\\B]\nP=point:3,-4\nC=curr:1.25\nD=date:2024-03-05 "
    "07:08:09\nF=fxdate:2024-03-05T07:08:09.7\nI=int64:5\n",
    "; head\r\n[Head]\r\nK = 5\r\n=x\r\n[]\r\nTop=2147483648\r\nB=TRUE\r\n",
    std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\"\0a\0\"\0", 22),
    "Edit1.Text,\"x,y\",\"K\",EPRC",
    "CoverPageMemoText,\"\",\"CoverPageMemoText\",EUD",
};

std::string Mutate(std::string s, std::mt19937& rng)
{
    static const std::string tokens[] = {
        "[",      "]",  "=", "\"",       ",", "\\", "\r\n", "$",      "$0",      "hex:", "text:", "curr:",
        "point:", "\0", ":", "\xFF\xFE", "-", "1E", ".",    "int64:", "fxdate:", "EPD",  ",,"};
    auto pick = [&](size_t n) {
        return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
    };
    const int edits = 1 + static_cast<int>(pick(8));
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(s.size() + 1);
        switch (pick(5)) {
        case 0:
            if (!s.empty())
                s.erase(pick(s.size()), 1 + pick(4));
            break;
        case 1:
            s.insert(at, 1, static_cast<char>(pick(256)));
            break;
        case 2:
            s.insert(at, tokens[pick(sizeof tokens / sizeof tokens[0])]);
            break;
        case 3:
            if (!s.empty())
                s[pick(s.size())] = static_cast<char>(pick(256));
            break;
        default:
            s.resize(pick(s.size() + 1)); // ends anywhere, also inside a value
            break;
        }
    }
    return s;
}

// Every key as "path type value", the value as the INI writer prints it; in
// path order, since section ids (and so the array order) follow creation.
std::vector<std::string> Contents(TrsStorage& storage)
{
    TrsIniData printer;
    std::vector<std::string> keys;
    for (int i = 0; i < storage.TotalKeyCount(); ++i) {
        storage.KeyWrapper().SetCurrentIndex(i);
        const TrsKeyItem& key = storage.GetKeyRecord(i);
        keys.push_back(storage.KeyWrapper().FullPath() + " " + std::to_string(key.Value.ValueType) + " " +
                       printer.ValueText(key.Name, key.Value));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The path ends at the first comma and the default at the first quote, comma,
// quote: fields holding those cannot be written as a line.
bool LineCanHold(const TrsProperty& p)
{
    const bool pathFits = p.Path.find(',') == std::string::npos && (p.Path.empty() || p.Path.back() != '"');
    return pathFits && ("\"" + p.Default + "\"").find("\",\"") == std::string::npos;
}

// A key path can give a name a leading blank or comment character, which
// cannot start a line of its own: the format has no escape for it.
bool HoldsUnwritableName(TrsStorage& storage)
{
    for (int i = 0; i < storage.TotalKeyCount(); ++i) {
        const std::string& name = storage.GetKeyRecord(i).Name;
        if (!name.empty() &&
            (static_cast<unsigned char>(name[0]) <= 32 || name[0] == '#' || name[0] == ';' || name[0] == '/'))
            return true;
    }
    return false;
}

std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 32 && b < 127 ? std::string(1, c) : Format("\\x%02X", b);
    }
    return out;
}

TEST(StorageFuzz, MutatedInputSurvivesAndRoundTrips)
{
    std::mt19937 rng(5150);
    int parsed = 0;
    int lines = 0;
    for (int round = 0; round < 30000; ++round) {
        const std::string input = Mutate(kSeeds[round % kSeeds.size()], rng);

        TrsStorage storage;
        storage.SetOptions(0);
        TrsIniData ini;
        ini.SetFileDir(fdCustom);
        ini.SetOptions(0);
        storage.SetStorageData(&ini);
        ini.OnLoadFromStream = [&input](TrsStreamData*, TStream& stream, bool& doStandard) {
            stream.WriteBuffer(input.data(), static_cast<int64_t>(input.size()));
            doStandard = false;
        };
        try {
            storage.Load();
            ++parsed;
        } catch (const Exception&) {
            // conversion errors of malformed values are expected
        }
        // Round trip: whatever was read is written, and the text read back
        // holds the same keys with the same types and values.
        std::string written;
        ini.OnSaveToStream = [&written](TrsStreamData*, TStream& stream, bool& doStandard) {
            written.assign(static_cast<size_t>(stream.Size()), '\0');
            stream.ReadBuffer(written.data(), stream.Size());
            doStandard = false;
        };
        storage.Save();
        TrsStorage again;
        again.SetOptions(0);
        again.SetStorageData(&ini);
        ini.OnLoadFromStream = [&written](TrsStreamData*, TStream& stream, bool& doStandard) {
            stream.WriteBuffer(written.data(), static_cast<int64_t>(written.size()));
            doStandard = false;
        };
        ASSERT_NO_THROW(again.Load()) << Printable(input) << "\nwritten as\n" << Printable(written);
        if (!HoldsUnwritableName(storage)) {
            ASSERT_EQ(Contents(again), Contents(storage)) << Printable(input) << "\nwritten as\n"
                                                          << Printable(written);
        }

        // A property line reads back from its own text unchanged, whenever
        // the line syntax can hold its fields at all.
        TrsProperty line;
        line.Parse(input);
        if (!LineCanHold(line))
            continue;
        ++lines;
        TrsProperty back;
        back.Parse(line.GetLine());
        ASSERT_EQ(back.GetLine(), line.GetLine()) << Printable(input);
        ASSERT_EQ(back.Path, line.Path) << Printable(input);
        ASSERT_EQ(back.Default, line.Default) << Printable(input);
        ASSERT_EQ(back.KeyName, line.KeyName) << Printable(input);
        ASSERT_EQ(back.GetFlagsText(), line.GetFlagsText()) << Printable(input);
    }
    EXPECT_GT(parsed, 1000);
    EXPECT_GT(lines, 10000);
}

} // namespace
