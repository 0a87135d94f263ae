/*
 * Tests TrsStorage, a tree of named sections holding typed keys. They cover how paths resolve
 * against the root section and how keys and sections are ordered and counted. They cover when
 * clients are notified and event handlers run, and how key values convert between types. They
 * cover how loading, merging and saving move data through a back-end, and how sections are
 * cleared, deleted, moved and copied through transfer blocks. Each test builds its own storage.
 */
#include "tests/storage/StorageTestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>

namespace {

// Names compare with a to z folded to upper case, byte by byte. So "b" comes first, and "Item10"
// precedes "Item2" because '1' is below '2'. "_x" follows the letters, and the two high-byte names
// come last as separate keys.
TEST(StorageTree, NameOrderFixesKeyAndSectionOrder)
{
    TrsStorage s;
    for (const char* name : {"Item2", "_x", "zoom", "Item10", "\xC4", "\xE4", "b"})
        s.WriteInteger(name, 1);
    s.WriteInteger("ZOOM", 2); // the same key as "zoom"
    EXPECT_EQ(KeyPaths(s),
              (std::vector<std::string>{"\\b", "\\Item10", "\\Item2", "\\zoom", "\\_x", "\\\xC4", "\\\xE4"}));
    // A third spelling finds the one key, holding the last value written.
    EXPECT_EQ(s.ReadInteger("Zoom", 0), 2);

    s.CreateSection("Beta");
    s.CreateSection("alpha\\Sub");
    s.CreateSection("ALPHA");
    // Three sections: "alpha\Sub" created "alpha" on the way, and "ALPHA" named that same section
    // again.
    EXPECT_EQ(s.TotalSectionCount(), 3);
    // Both top-level sections come first in name order, then the child; index -1 gives an empty
    // path.
    EXPECT_EQ(s.GetSectionPath(0), "alpha");
    EXPECT_EQ(s.GetSectionPath(1), "Beta");
    EXPECT_EQ(s.GetSectionPath(2), "alpha\\Sub");
    EXPECT_EQ(s.GetSectionPath(-1), "");
}

TEST(StorageTree, PathsResolveWithBothSeparators)
{
    TrsStorage s;
    s.WriteString("A/B\\Key", "v");
    // Either separator and any case reach the same section and key.
    EXPECT_EQ(s.ReadString("a\\b/KEY", "none"), "v");
    EXPECT_TRUE(s.SectionExists("A\\B"));

    struct Case
    {
        const char* root;
        const char* path;
        const char* expected; // what a read gives; "-" = not found
    };
    s.WriteString("\\Key", "top");
    s.WriteString("\\A\\Key", "inA");
    // A path ending in a separator names a key with an empty name in section A.
    s.WriteString("\\A\\", "emptyName");
    // The table pins down how paths resolve. A leading separator reaches the top level whatever
    // the root, and a doubled separator anywhere in the path finds nothing. A root with a trailing
    // separator acts as the plain name. A root that cannot resolve reads as the top level, while
    // RootSection still returns the text given.
    for (const Case& c :
         {Case{"", "Key", "top"}, Case{"", "\\Key", "top"}, Case{"A", "Key", "inA"},
          Case{"A", "\\Key", "top"}, Case{"A", "\\\\Key", "-"}, Case{"", "\\\\Key", "-"},
          Case{"", "A\\\\B\\Key", "-"}, Case{"A", "B\\Key", "v"}, Case{"A/", "Key", "inA"},
          Case{"", "A\\", "emptyName"}, Case{"", "Missing\\Key", "-"}, Case{"A\\\\B", "Key", "top"}}) {
        s.SetRootSection(c.root);
        EXPECT_EQ(s.ReadString(c.path, "-"), c.expected) << "root '" << c.root << "' path '" << c.path << "'";
        EXPECT_EQ(s.RootSection(), c.root);
    }

    // An empty segment stops a write, but sections before it are created.
    s.SetRootSection("");
    const int before = s.TotalKeyCount();
    s.WriteString("New\\\\B\\Key", "x");
    EXPECT_EQ(s.TotalKeyCount(), before);
    EXPECT_TRUE(s.SectionExists("New"));
    EXPECT_FALSE(s.SectionExists("New\\B"));
    // A doubled leading separator writes nothing either.
    s.WriteString("\\\\Key", "x");
    EXPECT_EQ(s.TotalKeyCount(), before);
}

// Sections and keys added before the current section in name order shift its position. The current
// section must still be M, with its one key.
TEST(StorageTree, CurrentSectionSurvivesInsertionsBeforeIt)
{
    TrsStorage s;
    s.SetRootSection("M");
    s.WriteInteger("K", 5);
    s.CreateSection("\\A"); // sorts before M
    s.WriteInteger("\\B\\X", 1);
    s.WriteInteger("\\0\\X", 1);
    EXPECT_EQ(s.CurrentSectionName(), "M");
    EXPECT_EQ(s.ReadInteger("K", 0), 5);
    EXPECT_EQ(s.KeyCount(), 1);
    std::vector<std::string> names;
    s.GetKeyNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"K"});
}

TEST(StorageTree, OpenAndCloseSection)
{
    TrsStorage s;
    s.WriteInteger("\\A\\B\\K", 1);
    // At the top level there is nothing to close.
    EXPECT_FALSE(s.CloseSection());
    EXPECT_TRUE(s.OpenSection("A"));
    EXPECT_TRUE(s.OpenSection("B"));
    // OpenSection is relative to the current section, and RootSection reports the joined path.
    EXPECT_EQ(s.RootSection(), "A\\B");
    EXPECT_EQ(s.ReadInteger("K", 0), 1);
    // A failed open keeps A\B current, as the close below shows.
    EXPECT_FALSE(s.OpenSection("Missing"));
    EXPECT_TRUE(s.CloseSection());
    EXPECT_EQ(s.RootSection(), "A");
    EXPECT_EQ(s.CurrentSectionName(), "A");
    EXPECT_TRUE(s.CloseSection());
    EXPECT_EQ(s.RootSection(), "");
    // Back at the top level, the current section id is 0.
    EXPECT_EQ(s.CurrentSectionId(), 0);
}

TEST(StorageTree, CapacityRule)
{
    TrsStorage s;
    int inserted = 0;
    for (const auto& [count, capacity] :
         std::vector<std::pair<int, int>>{{1, 8}, {9, 16}, {17, 24}, {25, 40}, {73, 90}}) {
        for (; inserted < count; ++inserted)
            s.WriteInteger("K" + std::to_string(1000 + inserted), inserted);
        EXPECT_EQ(s.KeyCapacity(), capacity) << count;
    }
    TrsStorage t;
    for (int i = 0; i < 20; ++i)
        t.WriteInteger("K" + std::to_string(100 + i), i);
    EXPECT_EQ(t.KeyCapacity(), 24);
    t.DeleteKey("K105");
    // Deleting one of 20 keys shrinks the capacity from 24 to 22, and deleting them all leaves
    // none.
    EXPECT_EQ(t.KeyCapacity(), 22);
    for (int i = 0; i < 20; ++i)
        t.DeleteKey("K" + std::to_string(100 + i));
    EXPECT_EQ(t.KeyCapacity(), 0);
    t.GrowKeys(300); // the reader's hint on an empty store
    // On an empty store GrowKeys sets exactly the requested capacity.
    EXPECT_EQ(t.KeyCapacity(), 300);
}

TEST(StorageTree, SectionIdsRestartOnlyAfterClear)
{
    TrsStorage s;
    s.CreateSection("A");
    s.CreateSection("B");
    s.DeleteSection("B");
    s.CreateSection("C");
    // Ids keep counting after a delete: B had 2, so C gets 3 though it takes B's place at index 1.
    // Only Clear restarts at 1.
    EXPECT_EQ(s.GetSectionRecord(1)->Name, "C");
    EXPECT_EQ(s.GetSectionRecord(1)->Id, 3);
    s.Clear();
    s.CreateSection("D");
    EXPECT_EQ(s.GetSectionRecord(0)->Id, 1);
}

TEST(StorageTree, KeyAndClientNotifications)
{
    std::vector<std::string> deleted; // outlives the storage, whose destruction removes keys too
    TrsStorage s;
    RecordingClient client(NotificationBit(scnKeyAdd) | NotificationBit(scnKeyDelete) |
                           NotificationBit(scnRootSectionChanged) | NotificationBit(scnSectionAdd) |
                           NotificationBit(scnClear));
    client.SetStorage(&s);
    s.OnKeyDeletion = [&](TrsStorage*, const std::string& name) { deleted.push_back(name); };
    s.WriteInteger("\\S\\K1", 1);
    s.CreateSection("S");
    s.SetRootSection("S");
    s.WriteInteger("K2", 2);
    // Clear runs OnKeyDeletion for both keys, but the client hears a single scnClear rather than
    // key deletions.
    s.Clear();
    using N = std::pair<TrsClientNotification, std::string>;
    EXPECT_EQ(client.Seen, (std::vector<N>{{scnKeyAdd, "K1"},
                                           {scnSectionAdd, "S"},
                                           {scnRootSectionChanged, "S"},
                                           {scnKeyAdd, "K2"},
                                           {scnClear, ""}}));
    EXPECT_EQ(deleted, (std::vector<std::string>{"K1", "K2"}));

    // A client that leaves and joins again hears its kinds again.
    client.SetStorage(nullptr);
    s.WriteInteger("X", 1);
    client.SetStorage(&s);
    s.WriteInteger("Y", 1);
    EXPECT_EQ(client.Seen.back(), N(scnKeyAdd, "Y"));
    EXPECT_EQ(client.Seen.size(), 6u);
}

// A client that writes a key of its own whenever it hears of a key event.
class WritingClient : public TrsStorageClient
{
public:
    // The kinds go straight into the protected notification mask, so the client is told only of
    // key adds and deletes.
    explicit WritingClient(TrsClientNotifications kinds) { notifications_ = kinds; }
    std::string Trigger;
    std::string Write;
    // Writes only for the trigger name. The notification for its own write carries a different
    // name, so it does not write again.
    void StorageNotify(TrsClientNotification, const std::string& text, int) override
    {
        if (text == Trigger)
            Storage()->WriteInteger(Write, 7);
    }
};

TEST(StorageTree, KeyEventHandlersThatWriteKeysCorruptNothing)
{
    // Handlers write a key that sorts before the one in hand, which moves it.
    TrsStorage s;
    s.WriteInteger("B", 1);
    // Writing A from the add handler of C inserts a record before C while C is being added.
    s.OnKeyAdd = [](TrsStorage* st, const std::string& name) {
        if (name == "C")
            st->WriteInteger("A", 9);
    };
    s.WriteInteger("C", 5);
    s.OnKeyAdd = nullptr;
    EXPECT_EQ(s.ReadInteger("A", 0), 9);
    EXPECT_EQ(s.ReadInteger("B", 0), 1);
    EXPECT_EQ(s.ReadInteger("C", 0), 5);

    // A0 sorts before B and C, so it is inserted while C is being removed.
    s.OnKeyDeletion = [](TrsStorage* st, const std::string& name) {
        if (name == "C")
            st->WriteInteger("A0", 1);
    };
    s.DeleteKey("C");
    s.OnKeyDeletion = nullptr;
    EXPECT_FALSE(s.KeyExists("C"));
    EXPECT_EQ(s.ReadInteger("B", 0), 1);
    EXPECT_EQ(s.ReadInteger("A0", 0), 1);

    // The same through a client, and while a whole section goes.
    WritingClient client(NotificationBit(scnKeyAdd) | NotificationBit(scnKeyDelete));
    client.SetStorage(&s);
    client.Trigger = "D";
    // A top-level key whose name sorts before every other, so it is inserted ahead of D during D's
    // add.
    client.Write = "\\0First";
    s.WriteString("D", "d");
    EXPECT_EQ(s.ReadString("D", ""), "d");
    EXPECT_EQ(s.ReadInteger("B", 0), 1);
    EXPECT_EQ(s.ReadInteger("\\0First", 0), 7);

    s.WriteInteger("\\S\\X", 1);
    s.WriteInteger("\\S\\Y", 2);
    s.WriteInteger("\\S\\Z", 3);
    client.Trigger = "X";
    client.Write = "\\R\\Kept";
    // While S goes, removing X makes the client write into a new section R, and the handler
    // deletes Z from the section being removed. Only R\Kept may remain of these.
    s.OnKeyDeletion = [](TrsStorage* st, const std::string& name) {
        if (name == "X")
            st->DeleteKey("\\S\\Z");
    };
    s.DeleteSection("S");
    s.OnKeyDeletion = nullptr;
    client.SetStorage(nullptr);
    EXPECT_FALSE(s.SectionExists("S"));
    EXPECT_EQ(s.ReadInteger("\\R\\Kept", 0), 7);
    // Top-level keys come first, then those of section R.
    EXPECT_EQ(KeyPaths(s), (std::vector<std::string>{"\\0First", "\\A", "\\A0", "\\B", "\\D", "\\R\\Kept"}));

    // A handler that removes the key being added leaves the write with nothing to do.
    s.OnKeyAdd = [](TrsStorage* st, const std::string& name) { st->DeleteKey(name); };
    s.WriteInteger("Gone", 1);
    s.OnKeyAdd = nullptr;
    EXPECT_FALSE(s.KeyExists("Gone"));
    EXPECT_EQ(s.ReadInteger("B", 0), 1);
}

TEST(StorageTree, ClientsForgetADestroyedStorage)
{
    RecordingClient client(NotificationBit(scnKeyAdd));
    {
        TrsStorage s;
        client.SetStorage(&s);
    }
    // A client bound to a storage that is destroyed sees Storage() become null. A client destroyed
    // first drops out of the storage's client list.
    EXPECT_EQ(client.Storage(), nullptr);
    auto s = std::make_unique<TrsStorage>();
    {
        RecordingClient shortLived(NotificationBit(scnKeyAdd));
        shortLived.SetStorage(s.get());
    }
    s->WriteInteger("K", 1); // must not reach the destroyed client
    EXPECT_EQ(s->Clients().Count(), 0);
}

// ------------------------------------------------------------ conversions

struct Row
{
    // Each row holds a label, a writer that sets the key's value through the wrapper, and nine
    // expected results in the column order below. "E:x" is the storage's read error for type x,
    // "C" a conversion error, "*" any result, and a trailing '*' matches a prefix.
    const char* stored;
    std::function<void(TrsKeyWrapper&)> write;
    // integer, Int64, float, currency, DateTime, boolean, string, pointer, variant
    std::vector<std::string> expected;
};

// Runs one read and turns its outcome into table text. That is the value itself, or "E:" plus the
// type word cut from the storage's read-error message, e.g. "... as integer type." gives
// "E:integer". A conversion error gives "C", and a message with another start gives "bad
// message:".
std::string Attempt(const std::function<std::string()>& read)
{
    try {
        return read();
    } catch (const TrsException& e) {
        const std::string message = e.what();
        // The message names \Sec\K, the only key the table writes.
        const std::string head = "TrsStorage get key value error: Can't read value of key \"\\Sec\\K\" as ";
        if (message.rfind(head, 0) != 0)
            return "bad message: " + message;
        return "E:" +
               message.substr(head.size(), message.size() - head.size() - std::string(" type.").size());
    } catch (const EConvertError&) {
        return "C";
    }
}

TEST(KeyValues, ConversionTable)
{
    const std::string e = "E:";
    // Rounding to integers goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and currency
    // 1.5 and -2.5 give 2 and -2. Float 2147483647.5 rounds to 2147483648, past the int32 range,
    // so only Int64 accepts it. Currency 21474836480000 is 2147483648 at four decimals and fails
    // the integer read the same way.
    std::vector<Row> rows = {
        {"none",
         [](TrsKeyWrapper& w) {
             // Releasing the value, then setting kvtNone, leaves a key with no value: numbers read
             // 0, the string is empty, and only the pointer read fails.
             w.ReleaseValue();
             w.SetValueType(kvtNone);
         },
         {"0", "0", "0", "0", "0", "false", "", "E:pointer", "0:"}},
        {"string 12",
         [](TrsKeyWrapper& w) { w.SetString("12"); },
         {"12", "12", "12", "12", "C", "E:boolean", "12", "*", "256:12"}},
        {"string $1F",
         [](TrsKeyWrapper& w) { w.SetString(" $1F"); },
         {"31", "31", "C", "C", "C", "E:boolean", " $1F", "*", "256: $1F"}},
        {"string 2.5",
         [](TrsKeyWrapper& w) { w.SetString("2.5"); },
         {"C", "C", "2.5", "2.5", "C", "E:boolean", "2.5", "*", "256:2.5"}},
        {"string date",
         [](TrsKeyWrapper& w) { w.SetString("1900-01-01 18:00:00"); },
         {"C", "C", "C", "C", "2.75", "E:boolean", "1900-01-01 18:00:00", "*", "256:1900-01-01 18:00:00"}},
        {"string tRUE",
         [](TrsKeyWrapper& w) { w.SetString("tRUE"); },
         {"C", "C", "C", "C", "C", "true", "tRUE", "*", "256:tRUE"}},
        {"binary 4",
         [](TrsKeyWrapper& w) { w.SetBinary("\x01\x00\x00\x00", 4); },
         {"1", "E:Int64", "E:float", "E:currency", "E:DateTime", "E:boolean", "01,00,00,00", "*", "256:*"}},
        {"binary 8",
         [](TrsKeyWrapper& w) {
             // The eight bytes of the double 2.5 read back as 2.5 through float and DateTime and
             // as the raw integer 4612811918334230528 through Int64. Currency reads that integer
             // with four decimals: 461281191833423.0528.
             const double d = 2.5;
             w.SetBinary(&d, 8);
         },
         {"E:integer", "4612811918334230528", "2.5", "461281191833423.0528", "2.5", "E:boolean",
          "00,00,00,00,00,00,04,40", "*", "256:*"}},
        {"binary 3",
         [](TrsKeyWrapper& w) { w.SetBinary("abc", 3); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "E:boolean", "61,62,63", "*",
          "256:abc"}},
        {"integer 7",
         [](TrsKeyWrapper& w) { w.SetInteger(7); },
         {"7", "7", "7", "7", "7", "true", "7", "7", "3:7"}},
        {"integer 0",
         [](TrsKeyWrapper& w) { w.SetInteger(0); },
         {"0", "0", "0", "0", "0", "false", "0", "0", "3:0"}},
        {"float 2.5",
         [](TrsKeyWrapper& w) { w.SetFloat(2.5); },
         {"2", "2", "2.5", "2.5", "2.5", "true", "2.5", "E:pointer", "5:2.5"}},
        {"float 3.5",
         [](TrsKeyWrapper& w) { w.SetFloat(3.5); },
         {"4", "4", "3.5", "3.5", "3.5", "true", "3.5", "E:pointer", "5:3.5"}},
        {"float -0",
         [](TrsKeyWrapper& w) { w.SetFloat(-0.0); },
         {"0", "0", "0", "0", "0", "true", "0", "E:pointer", "5:0"}},
        {"float 1e30",
         [](TrsKeyWrapper& w) { w.SetFloat(1e30); },
         {"E:integer", "E:Int64", "1E030", "E:currency", "1E030", "true", "1E030", "E:pointer", "5:1E030"}},
        {"float 4294967324",
         [](TrsKeyWrapper& w) { w.SetFloat(4294967324.0); },
         {"E:integer", "4294967324", "4294967324", "4294967324", "4294967324", "true", "4294967324",
          "E:pointer", "5:4294967324"}},
        {"float 2147483647.5",
         [](TrsKeyWrapper& w) { w.SetFloat(2147483647.5); },
         {"E:integer", "2147483648", "2147483647.5", "2147483647.5", "2147483647.5", "true", "2147483647.5",
          "E:pointer", "5:2147483647.5"}},
        {"float -2147483648.4",
         [](TrsKeyWrapper& w) { w.SetFloat(-2147483648.4); },
         {"-2147483648", "-2147483648", "-2147483648.4", "-2147483648.4", "-2147483648.4", "true",
          "-2147483648.4", "E:pointer", "5:-2147483648.4"}},
        {"float NaN",
         [](TrsKeyWrapper& w) { w.SetFloat(std::nan("")); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "true", "NAN", "E:pointer",
          "E:float"}},
        {"float -infinity",
         [](TrsKeyWrapper& w) { w.SetFloat(-HUGE_VAL); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "true", "-INF", "E:pointer",
          "E:float"}},
        {"binary 8 NaN",
         [](TrsKeyWrapper& w) { w.SetBinary("\0\0\0\0\0\0\xF8\x7F", 8); },
         {"E:integer", "9221120237041090560", "E:float", "922112023704109.056", "E:DateTime", "E:boolean",
          "00,00,00,00,00,00,F8,7F", "*", "256:*"}},
        {"currency 2147483648",
         [](TrsKeyWrapper& w) { w.SetCurrency(Currency{21474836480000}); },
         {"E:integer", "2147483648", "2147483648", "2147483648", "E:DateTime", "true", "2147483648",
          "E:pointer", "6:2147483648"}},
        {"datetime 3000000000",
         [](TrsKeyWrapper& w) { w.SetDateTime(TDateTime{3e9}); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "3000000000", "E:boolean", "C", "E:pointer", "C"}},
        {"datetime -3000001",
         [](TrsKeyWrapper& w) { w.SetDateTime(TDateTime{-3000001}); },
         {"-3000001", "E:Int64", "E:float", "E:currency", "-3000001", "E:boolean", "C", "E:pointer", "C"}},
        {"datetime NaN",
         [](TrsKeyWrapper& w) { w.SetDateTime(TDateTime{std::nan("")}); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "E:boolean", "C", "E:pointer",
          "E:DateTime"}},
        {"currency 1.5",
         [](TrsKeyWrapper& w) { w.SetCurrency(Currency{15000}); },
         {"2", "2", "1.5", "1.5", "E:DateTime", "true", "1.5", "E:pointer", "6:1.5"}},
        {"currency -2.5",
         [](TrsKeyWrapper& w) { w.SetCurrency(Currency{-25000}); },
         {"-2", "-2", "-2.5", "-2.5", "E:DateTime", "true", "-2.5", "E:pointer", "6:-2.5"}},
        {"datetime 2.75",
         [](TrsKeyWrapper& w) { w.SetDateTime(TDateTime{2.75}); },
         {"3", "E:Int64", "E:float", "E:currency", "2.75", "E:boolean", "1900-01-01 18:00:00", "E:pointer",
          "7:1900-01-01 18:00:00"}},
        {"datetime midnight",
         [](TrsKeyWrapper& w) { w.SetDateTime(TDateTime{2.0}); },
         {"2", "E:Int64", "E:float", "E:currency", "2", "E:boolean", "1900-01-01", "E:pointer",
          "7:1900-01-01"}},
        {"boolean",
         [](TrsKeyWrapper& w) { w.SetBoolean(true); },
         {"1", "E:Int64", "E:float", "E:currency", "E:DateTime", "true", "True", "E:pointer", "11:True"}},
        {"point",
         [](TrsKeyWrapper& w) { w.SetPoint(QPoint(3, -4)); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "E:boolean", "(3,-4)", "E:pointer",
          "0:"}},
        {"int64",
         [](TrsKeyWrapper& w) { w.SetInt64(5000000000LL); },
         {"E:integer", "5000000000", "5000000000", "5000000000", "5000000000", "true", "5000000000",
          "E:pointer", "20:5000000000"}},
        {"pointer",
         [](TrsKeyWrapper& w) { w.SetPointer(0xFFFFFFFFu); },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "E:boolean", "-1", "4294967295",
          "3:-1"}},
        {"type 11",
         [](TrsKeyWrapper& w) {
             // Type word 11 on a key holding an integer: every typed read raises the storage's
             // error, and the variant comes back empty.
             w.SetInteger(1);
             w.SetValueType(11);
         },
         {"E:integer", "E:Int64", "E:float", "E:currency", "E:DateTime", "E:boolean", "E:string", "E:pointer",
          "0:"}},
    };
    TrsStorage s;
    for (const Row& row : rows) {
        // With true, FindKey finds or creates \Sec\K; every row then overwrites that same key
        // through the wrapper.
        ASSERT_GE(s.FindKey("\\Sec\\K", true), 0);
        row.write(s.KeyWrapper());
        TrsKeyWrapper& w = s.KeyWrapper();
        const std::vector<std::string> got = {
            Attempt([&] { return std::to_string(w.AsInteger()); }),
            Attempt([&] { return std::to_string(w.AsInt64()); }),
            Attempt([&] { return FloatToStr(w.AsFloat()); }),
            Attempt([&] { return CurrToStr(w.AsCurrency()); }),
            Attempt([&] { return FloatToStr(w.AsDateTime().Value); }),
            Attempt([&] { return std::string(w.AsBoolean() ? "true" : "false"); }),
            Attempt([&] { return w.AsString(); }),
            Attempt([&] { return std::to_string(w.AsPointer()); }),
            Attempt([&] {
                const Variant v = w.AsVariant();
                return std::to_string(v.VarType()) + ":" + v.ToString();
            }),
        };
        for (size_t i = 0; i < got.size(); ++i) {
            // '*' skips a column, and a trailing '*' compares only the text before it as a prefix.
            if (row.expected[i] == "*" ||
                (row.expected[i].size() > 1 && row.expected[i].back() == '*' &&
                 got[i].rfind(row.expected[i].substr(0, row.expected[i].size() - 1), 0) == 0))
                continue;
            EXPECT_EQ(got[i], row.expected[i]) << row.stored << ", column " << i;
        }
    }
}

TEST(KeyValues, ReadsThroughTheStorage)
{
    TrsStorage s;
    s.WriteString("\\Opt", "yes");
    // A string that is no boolean word raises the storage's error, while the integer read passes
    // on the conversion error's own message.
    EXPECT_EQ(ErrorOf([&] { s.ReadBool("Opt", false); }),
              "TrsStorage get key value error: Can't read value of key \"\\Opt\" as boolean type.");
    EXPECT_EQ(ErrorOf([&] { s.ReadInteger("Opt", 0); }), "'yes' is not a valid integer value");
    EXPECT_EQ(s.ReadInteger("Missing", 9), 9);
    // A missing key reads as the given default, and its type is -1.
    EXPECT_EQ(s.GetKeyType("Missing"), -1);
    EXPECT_EQ(s.GetKeyType("Opt"), kvtString);

    s.WritePoint("P", QPoint(3, -4));
    QPoint p(1, 1);
    // ReadPoint fills the point only when the key exists; on a string key it raises.
    s.ReadPoint("P", p);
    EXPECT_EQ(p, QPoint(3, -4));
    QPoint untouched(7, 7);
    s.ReadPoint("Missing", untouched);
    EXPECT_EQ(untouched, QPoint(7, 7));
    EXPECT_THROW(s.ReadPoint("Opt", p), TrsException);

    s.WriteInteger("I", 7);
    // An empty variant keeps the key but makes it kvtNone, which reads 0.0 rather than the default
    // 5.0.
    s.WriteValue("I", Variant());
    EXPECT_EQ(s.GetKeyType("I"), kvtNone);
    EXPECT_EQ(s.ReadFloat("I", 5.0), 0.0);

    s.WriteValue("VB", Variant(true));
    // True is stored as 1 when written through a variant and as -1 through WriteBool.
    EXPECT_EQ(s.GetKeyRecord(s.FindKey("VB", false)).Value.Int32(), 1);
    s.WriteBool("WB", true);
    EXPECT_EQ(s.GetKeyRecord(s.FindKey("WB", false)).Value.Int32(), -1);
    // Smallint and byte map to integer, single to float, an OLE string to string, and null to
    // none.
    for (const auto& [v, type] : std::vector<std::pair<Variant, int>>{{Variant::FromSmallint(3), kvtInteger},
                                                                      {Variant::FromByte(3), kvtInteger},
                                                                      {Variant(2.5), kvtFloat},
                                                                      {Variant::FromSingle(2.5f), kvtFloat},
                                                                      {Variant(Currency{1}), kvtCurrency},
                                                                      {Variant(TDateTime{1}), kvtDateTime},
                                                                      {Variant::FromOleStr("w"), kvtString},
                                                                      {Variant("s"), kvtString},
                                                                      {Variant(int64_t(1)), kvtInt64},
                                                                      {Variant::Null(), kvtNone}}) {
        s.WriteValue("V", v);
        EXPECT_EQ(s.GetKeyType("V"), type) << v.VarType();
    }

    s.WriteBinary("B", "abcdef", 6);
    char buffer[4] = {};
    // With no buffer ReadBinary returns the stored length. With a smaller buffer it copies that
    // many bytes. A key that is not binary gives 0.
    EXPECT_EQ(s.ReadBinary("B", nullptr, 0), 6);
    EXPECT_EQ(s.ReadBinary("B", buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(s.ReadBinary("I", buffer, 4), 0);
    TMemoryStream out;
    EXPECT_EQ(s.ReadStream("B", out), 6);
    s.WriteStream("B2", out);
    // A binary value read as a string shows its bytes as comma-separated hex pairs.
    EXPECT_EQ(s.ReadString("B2", ""), "61,62,63,64,65,66");
}

TEST(KeyValues, ValuesEqualByType)
{
    TrsKeyItem a;
    TrsKeyItem b;
    // Wrappers with no storage, each pointed at a free-standing key record.
    TrsKeyWrapper wa(nullptr);
    TrsKeyWrapper wb(nullptr);
    wa.SetCurrentRecord(&a);
    wb.SetCurrentRecord(&b);
    const double t = 45000.5;
    wa.SetDateTime(TDateTime{t});
    // Date-times half a millisecond apart compare equal, while a full millisecond apart they
    // differ.
    wb.SetDateTime(TDateTime{t + 0.5 / MSecsPerDay});
    EXPECT_TRUE(wa.ValuesEqual(b.Value));
    wb.SetDateTime(TDateTime{t + 1.0 / MSecsPerDay});
    EXPECT_FALSE(wa.ValuesEqual(b.Value));
    wa.SetString("abc");
    wb.SetString("ABC");
    // Strings compare case-sensitively.
    EXPECT_FALSE(wa.ValuesEqual(b.Value));
    wb.SetBinary("abc", 3);
    EXPECT_FALSE(wa.ValuesEqual(b.Value)); // types differ
    wa.SetBoolean(true);
    wb.SetVariant(Variant(true));
    EXPECT_TRUE(wa.ValuesEqual(b.Value)); // -1 and 1 are both true
    wa.CopyValueTo(b.Value);
    EXPECT_TRUE(wb.ValuesEqual(a.Value));
    // A wrapper with no storage reports the bare separator as its path.
    EXPECT_EQ(wa.FullPath(), "\\");
}

TEST(KeyValues, VariantArrays)
{
    TrsStorage s;
    Variant a = Variant::CreateArray(0, 2);
    a.At(0) = Variant::FromSmallint(1);
    a.At(1) = Variant("ab");
    a.At(2) = Variant(true);
    s.WriteVariantArray("A", a);
    // The block's exact length and bytes are fixed here, so any change to the written format fails
    // this test.
    EXPECT_EQ(s.ReadBinary("A", nullptr, 0), 25);
    const unsigned char expected[25] = {3, 0, 0, 0, 2, 0,   0,   0,  1, 0, 0, 1, 0,
                                        0, 2, 0, 0, 0, 'a', 'b', 11, 0, 0, 0, 1};
    unsigned char bytes[25];
    s.ReadBinary("A", bytes, 25);
    EXPECT_EQ(std::memcmp(bytes, expected, 25), 0);
    Variant back;
    EXPECT_EQ(s.ReadVariantArray("A", back), 3);
    EXPECT_EQ(back.At(0), Variant::FromSmallint(1));
    EXPECT_EQ(back.At(1), Variant("ab"));
    EXPECT_EQ(back.At(2), Variant(true));

    Variant all = Variant::CreateArray(1, 9);
    all.At(1) = Variant(int32_t(-5));
    all.At(2) = Variant::FromSingle(1.5f);
    all.At(3) = Variant(2.25);
    all.At(4) = Variant(Currency{12345});
    all.At(5) = Variant(TDateTime{3.5});
    all.At(6) = Variant::FromOleStr("wide");
    all.At(7) = Variant::FromByte(250);
    all.At(8) = Variant(false);
    all.At(9) = Variant("");
    s.WriteVariantArray("All", all);
    EXPECT_EQ(s.ReadVariantArray("All", back), 9);
    // An array read back starts at index 0 whatever bounds it was written with, so every element
    // here sits one index lower than written.
    EXPECT_EQ(back.ArrayLowBound(), 0);
    EXPECT_EQ(back.At(1), Variant(1.5)); // a Single comes back as a Double
    // Written at 6, the OLE string comes back at 5 as a plain string.
    EXPECT_EQ(back.At(5), Variant("wide"));
    EXPECT_EQ(back.At(6), Variant::FromByte(250));
    EXPECT_EQ(back.At(3), Variant(Currency{12345}));

    Variant untouched(int32_t(42));
    // A missing key and an empty string both read 0 elements and leave the variant as it was.
    EXPECT_EQ(s.ReadVariantArray("Missing", untouched), 0);
    s.WriteString("Empty", "");
    EXPECT_EQ(s.ReadVariantArray("Empty", untouched), 0);
    EXPECT_EQ(untouched, Variant(int32_t(42)));

    Variant bad = Variant::CreateArray(0, 0);
    bad.At(0) = Variant(int64_t(1));
    s.WriteInteger("Old", 5);
    // An array holding an Int64 element is refused with the storage's array-type error.
    EXPECT_EQ(ErrorOf([&] { s.WriteVariantArray("Old", bad); }),
              "TrsStorage set key value error: Can't write value of key \"\\Old\" as array type.");
    EXPECT_EQ(s.ReadInteger("Old", -1), 0); // the old value was released
    // A variant that is not an array raises a variant error instead.
    EXPECT_THROW(s.WriteVariantArray("Old", Variant(int32_t(1))), EVariantError);

    // Truncated and forged blocks raise the storage's error, never read past the value.
    const std::string good(reinterpret_cast<const char*>(expected), 25);
    // Each length from 1 to 24 is a truncation that must raise.
    for (size_t length = 1; length < good.size(); ++length) {
        s.WriteBinary("T", good.data(), static_cast<int>(length));
        EXPECT_THROW(s.ReadVariantArray("T", back), TrsException) << length;
    }
    // The array format, fed values its names describe: a count far past the elements present, an
    // unknown type tag, and a text length far past the data.
    const unsigned char hugeCount[] = {0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 0, 0, 1, 0};
    s.WriteBinary("T", hugeCount, sizeof hugeCount);
    EXPECT_THROW(s.ReadVariantArray("T", back), TrsException);
    const unsigned char badTag[] = {1, 0, 0, 0, 99, 0, 0, 0, 1};
    s.WriteBinary("T", badTag, sizeof badTag);
    EXPECT_THROW(s.ReadVariantArray("T", back), TrsException);
    const unsigned char hugeText[] = {1, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    s.WriteBinary("T", hugeText, sizeof hugeText);
    EXPECT_THROW(s.ReadVariantArray("T", back), TrsException);
}

TEST(KeyValues, SetKeyTypeNeverMixesReferencesAndNumbers)
{
    TrsStorage s;
    s.WriteString("K", "text");
    s.SetKeyType("K", kvtInteger);
    // Changing between text and number types drops the old value rather than reinterpreting it:
    // the text becomes 0 and 77 becomes empty. Integer to pointer keeps 77.
    EXPECT_EQ(s.ReadInteger("K", -1), 0);
    s.WriteInteger("N", 77);
    s.SetKeyType("N", kvtString);
    EXPECT_EQ(s.ReadString("N", "-"), "");
    s.WriteInteger("P", 77);
    s.SetKeyType("P", kvtPointer);
    EXPECT_EQ(s.ReadPointer("P", 0), 77u);
    s.SetKeyAttributes("P", 0x1234);
    EXPECT_EQ(s.GetKeyAttributes("P"), 0x1234);
    s.SetKeyType("Missing", kvtString);
    // Setting the type of a missing key creates nothing.
    EXPECT_FALSE(s.KeyExists("Missing"));
}

// ------------------------------------------------------------ life cycle

TEST(StorageLifeCycle, LoadReplacesMergeKeeps)
{
    // The back-end holds one key, \File\K = 5.
    MemoryData data;
    TrsKeyValue v;
    v.ValueType = kvtInteger;
    v.SetInt32(5);
    data.Keys = {{"\\File\\K", v}};
    TrsStorage s;
    s.SetOptions(0);
    s.SetStorageData(&data);
    s.WriteInteger("Before", 1);
    s.SetRootSection("File");
    // Merge adds the back-end's keys beside those present and sends the root to the top level;
    // Load replaces everything, so Before is gone.
    s.Merge();
    EXPECT_EQ(s.RootSection(), "");
    EXPECT_EQ(s.ReadInteger("Before", 0), 1);
    EXPECT_EQ(s.ReadInteger("File\\K", 0), 5);
    s.SetRootSection("File");
    s.Load();
    EXPECT_EQ(s.RootSection(), "");
    EXPECT_FALSE(s.KeyExists("Before"));
    EXPECT_EQ(s.ReadInteger("File\\K", 0), 5);
}

TEST(StorageLifeCycle, EventsStatesAndFailures)
{
    MemoryData data;
    TrsStorage s;
    s.SetStorageData(&data);
    std::vector<std::string> events;
    // State() seen inside the before-handlers tells loading, merging and saving apart.
    s.OnBeforeLoad = [&](TrsStorage* st) { events.push_back("beforeLoad" + std::to_string(st->State())); };
    s.OnAfterLoad = [&](TrsStorage*) { events.push_back("afterLoad"); };
    s.OnBeforeSave = [&](TrsStorage* st) { events.push_back("beforeSave" + std::to_string(st->State())); };
    s.OnAfterSave = [&](TrsStorage*) { events.push_back("afterSave"); };
    s.Load();
    s.Merge();
    s.SetRootSection("Sub");
    s.Save();
    EXPECT_EQ(s.RootSection(), "Sub");
    EXPECT_EQ(events, (std::vector<std::string>{"beforeLoad" + std::to_string(ssLoading), "afterLoad",
                                                "beforeLoad" + std::to_string(ssMerging), "afterLoad",
                                                "beforeSave" + std::to_string(ssSaving), "afterSave"}));
    events.clear();
    data.FailSave = true;
    // A failing save raises after the before-handler and skips the after-handler. It leaves state
    // 0, with the root and client notifications as they were.
    EXPECT_THROW(s.Save(), EFCreateError);
    EXPECT_EQ(events, std::vector<std::string>{"beforeSave" + std::to_string(ssSaving)});
    EXPECT_EQ(s.State(), 0u);
    EXPECT_EQ(s.RootSection(), "Sub");
    EXPECT_TRUE(s.Clients().NotificationsEnabled);
}

TEST(StorageLifeCycle, ActiveOpensAndClosingSaves)
{
    MemoryData data;
    {
        TrsStorage s;
        s.SetStorageData(&data);
        s.Open();
        // Open loads once, and Close saves once.
        EXPECT_EQ(data.Loads, 1);
        EXPECT_TRUE(s.Active());
        s.WriteInteger("K", 3);
        s.Close();
        EXPECT_EQ(data.Saves, 1);
        s.Open();
        s.WriteInteger("K", 4);
    } // destruction closes and saves once more
    EXPECT_EQ(data.Saves, 2);
    ASSERT_EQ(data.Keys.size(), 1u);
    EXPECT_EQ(data.Keys[0].second.Int32(), 4);

    TrsStorage quiet;
    quiet.SetOptions(0);
    quiet.SetStorageData(&data);
    quiet.Open();
    quiet.Close();
    // With options 0, closing saves nothing, so the count stays at 2.
    EXPECT_EQ(data.Saves, 2);

    TrsStorage deferred;
    deferred.SetStorageData(&data);
    deferred.SetComponentLoading(true);
    deferred.Open();
    EXPECT_EQ(data.Loads, 3);
    deferred.Loaded();
    // Loaded() performs a load, which brings back K = 4 saved earlier.
    EXPECT_EQ(data.Loads, 4);
    EXPECT_EQ(deferred.ReadInteger("K", 0), 4);
    // Options 0 keep this storage's destruction from saving into data.
    deferred.SetOptions(0);
}

TEST(StorageLifeCycle, DestroyedBackEndLetsADyingStorageSaveFirst)
{
    // A back-end destroyed under a live storage only unlinks it.
    auto other = std::make_unique<MemoryData>();
    TrsStorage live;
    live.SetStorageData(other.get());
    live.Open();
    other.reset();
    // Destroying a back-end under an open storage only unlinks it.
    EXPECT_EQ(live.StorageData(), nullptr);

    for (const bool saveFails : {false, true}) {
        auto data = std::make_unique<MemoryData>();
        data->FailSave = saveFails;
        std::vector<std::pair<std::string, TrsKeyValue>> written;
        int saves = 0;
        data->OnAfterSave = [&](TrsStorageData* d) {
            ++saves;
            written = static_cast<MemoryData*>(d)->Keys;
        };
        TrsStorage neighbour; // attached first, so detached last
        neighbour.SetStorageData(data.get());
        auto storage = std::make_unique<TrsStorage>();
        storage->SetStorageData(data.get());
        storage->Open();
        storage->WriteInteger("K", 1);
        // Destroying() raises nothing even when the save fails. In both runs the back-end's
        // after-save handler runs once, and only a successful save leaves the key in it. Both
        // storages are unlinked once the back-end is destroyed.
        storage->Destroying();
        data.reset(); // the back-end goes first, as in the main form
        EXPECT_EQ(saves, 1) << saveFails;
        EXPECT_EQ(written.size(), saveFails ? 0u : 1u) << saveFails;
        EXPECT_EQ(storage->StorageData(), nullptr) << saveFails;
        EXPECT_EQ(neighbour.StorageData(), nullptr) << saveFails;
        storage.reset(); // neither may touch the freed back-end
    }
}

// ------------------------------------------------------------ section operations

TEST(SectionOperations, ClearDeleteAndCurrentSection)
{
    TrsStorage s;
    RecordingClient client(NotificationBit(scnSectionClear) | NotificationBit(scnSectionDelete) |
                           NotificationBit(scnKeyDelete));
    client.SetStorage(&s);
    s.WriteInteger("\\A\\K", 1);
    s.WriteInteger("\\A\\B\\K", 2);
    s.WriteInteger("\\A\\B\\C\\K", 3);
    s.WriteInteger("\\Z\\K", 4);
    s.SetRootSection("A");
    // ClearSection on A removes its keys and subsections but keeps A current. A and Z remain, with
    // the single key \Z\K.
    s.ClearSection();
    EXPECT_EQ(s.CurrentSectionName(), "A");
    EXPECT_EQ(s.TotalKeyCount(), 1);
    EXPECT_EQ(s.TotalSectionCount(), 2);
    EXPECT_EQ(client.Seen.back(), std::make_pair(scnSectionClear, std::string("A")));
    // ClearSection announced only itself, though the client asked for key deletions too.
    EXPECT_EQ(client.Seen.size(), 1u); // key removals inside were not announced

    s.WriteInteger("\\A\\B\\C\\K", 3);
    s.SetRootSection("A\\B\\C");
    // Deleting an ancestor of the current section A\B\C sends the root to the top level. Unlike
    // ClearSection, this announces key deletions, the last just before the section's own deletion.
    s.DeleteSection("\\A");
    EXPECT_EQ(s.RootSection(), "");
    EXPECT_EQ(s.CurrentSectionId(), 0);
    EXPECT_EQ(s.TotalSectionCount(), 1);
    EXPECT_EQ(s.ReadInteger("Z\\K", 0), 4);
    EXPECT_EQ(client.Seen.back(), std::make_pair(scnSectionDelete, std::string("A")));
    EXPECT_EQ(client.Seen[client.Seen.size() - 2], std::make_pair(scnKeyDelete, std::string("K")));

    // Deleting a missing section changes nothing. ClearSectionPath clears a section named by path
    // and leaves the root alone.
    s.DeleteSection("Missing");
    s.ClearSectionPath("Z");
    EXPECT_EQ(s.TotalKeyCount(), 0);
    EXPECT_EQ(s.RootSection(), "");
}

// Runs work on a thread with a stack of the given size, so that a recursion on
// the depth of a tree overflows in every build type, not just unoptimised ones.
void RunWithStack(size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // A capture-free lambda converts to the plain function pointer pthread_create takes. The work
    // is passed through the void pointer and stays alive because of the join.
    auto run = [](void* w) -> void* {
        (*static_cast<const std::function<void()>*>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(SectionOperations, VeryDeepTreesAreRemovedWithoutRecursion)
{
    std::string path;
    // 100000 nested sections named d, so each removal below fits the small stack only if it does
    // not recurse once per level.
    for (int level = 0; level < 100000; ++level)
        path += "\\d";
    TrsStorage s;
    s.WriteInteger(path + "\\K", 1);
    s.WriteInteger("\\Other\\K", 2);
    ASSERT_EQ(s.TotalSectionCount(), 100001);
    RunWithStack(512 * 1024, [&] {
        s.DeleteSection("\\d");
        EXPECT_EQ(s.TotalSectionCount(), 1);
        EXPECT_EQ(s.TotalKeyCount(), 1);

        s.WriteInteger(path + "\\K", 1);
        s.SetRootSection("d");
        s.ClearSection();
        // ClearSection on d keeps d and Other: 2 sections and 1 key.
        EXPECT_EQ(s.TotalSectionCount(), 2);
        EXPECT_EQ(s.TotalKeyCount(), 1);
        s.WriteInteger(path + "\\K", 1);
        s.Clear();
        EXPECT_EQ(s.TotalSectionCount(), 0);
    });
}

TEST(SectionOperations, RenameKey)
{
    TrsStorage s;
    s.WriteInteger("Dest", 1);
    // Renaming a missing key leaves the destination untouched.
    s.RenameKey("Missing", "Dest");
    EXPECT_EQ(s.ReadInteger("Dest", 0), 1);
    s.WriteString("K", "v");
    s.SetKeyAttributes("K", 7);
    // A new name differing only in case is the same key, so nothing changes.
    s.RenameKey("K", "k");
    EXPECT_EQ(s.ReadString("K", ""), "v");
    EXPECT_EQ(s.TotalKeyCount(), 2);
    // Renaming into another section moves the value with its attributes and creates the section.
    s.RenameKey("K", "\\S\\New");
    EXPECT_FALSE(s.KeyExists("K"));
    EXPECT_EQ(s.ReadString("\\S\\New", ""), "v");
    EXPECT_EQ(s.GetKeyAttributes("\\S\\New"), 7);
    // Renaming onto an existing key replaces it, leaving one key.
    s.RenameKey("\\S\\New", "Dest");
    EXPECT_EQ(s.ReadString("Dest", ""), "v");
    EXPECT_EQ(s.TotalKeyCount(), 1);
}

TEST(SectionOperations, MoveSection)
{
    TrsStorage s;
    s.WriteInteger("\\A\\I", -3);
    s.WriteString("\\A\\S", "text");
    s.WriteBinary("\\A\\Sub\\Bin", "\x00\x01", 2);
    s.WritePoint("\\A\\Sub\\Deep\\P", QPoint(1, 2));
    s.WriteFloat("\\A\\F", 2.5);
    s.WriteValue("\\A\\N", Variant());
    s.SetKeyAttributes("\\A\\I", 9);
    s.WriteInteger("\\B\\Old", 1);
    s.MoveSection("A", "B");
    EXPECT_FALSE(s.SectionExists("A"));
    EXPECT_FALSE(s.KeyExists("\\B\\Old"));
    EXPECT_EQ(s.ReadInteger("\\B\\I", 0), -3);
    EXPECT_EQ(s.GetKeyAttributes("\\B\\I"), 0);
    EXPECT_EQ(s.ReadString("\\B\\S", ""), "text");
    EXPECT_EQ(s.ReadString("\\B\\Sub\\Bin", ""), "00,01");
    QPoint p;
    s.ReadPoint("\\B\\Sub\\Deep\\P", p);
    EXPECT_EQ(p, QPoint(1, 2));
    EXPECT_EQ(s.ReadFloat("\\B\\F", 0), 2.5);
    EXPECT_EQ(s.GetKeyType("\\B\\N"), kvtNone);

    // Into its own subtree: refused, nothing changes.
    const int keys = s.TotalKeyCount();
    // Moving B into its own child is refused, and so is moving it onto itself spelled in another
    // case.
    s.MoveSection("B", "B\\Sub\\X");
    s.MoveSection("B", "b");
    EXPECT_EQ(s.TotalKeyCount(), keys);
    EXPECT_FALSE(s.SectionExists("B\\Sub\\X"));
    s.MoveSection("Missing", "C");
    EXPECT_FALSE(s.SectionExists("C"));
}

TEST(SectionOperations, MoveSectionIsAllOrNothing)
{
    TrsStorage s;
    std::string deep = "\\A";
    for (int level = 0; level < 300; ++level)
        deep += "\\d";
    s.WriteInteger(deep + "\\K", 1);
    s.WriteInteger("\\A\\Top", 2);
    const int sections = s.TotalSectionCount();
    // A tree 300 levels deep makes the move raise, and A stays whole while B is not created.
    EXPECT_THROW(s.MoveSection("A", "B"), TrsException);
    EXPECT_FALSE(s.SectionExists("B"));
    EXPECT_EQ(s.TotalSectionCount(), sections);
    EXPECT_EQ(s.ReadInteger(deep + "\\K", 0), 1);

    // A type word the storage does not know moves with its data.
    TrsStorage t;
    t.WriteInt64("\\A\\Odd", 0x0102030405060708LL);
    // Type 11 has no reader, yet the key's eight data bytes move unchanged.
    t.SetKeyType("\\A\\Odd", 11);
    t.WriteInteger("\\A\\N", 3);
    t.MoveSection("A", "B");
    EXPECT_FALSE(t.SectionExists("A"));
    ASSERT_EQ(t.GetKeyType("\\B\\Odd"), 11);
    EXPECT_EQ(t.GetKeyRecord(t.FindKey("\\B\\Odd", false)).Value.Int64(), 0x0102030405060708LL);
    EXPECT_EQ(t.ReadInteger("\\B\\N", 0), 3);
}

TEST(SectionOperations, TransferBlocksRejectBadInput)
{
    TrsStorage s;
    s.WriteString("\\A\\S", "text");
    s.WriteInteger("\\A\\Sub\\I", 5);
    TMemoryStream block;
    s.SectionToStream("A", block);
    const std::string good(reinterpret_cast<const char*>(block.Memory()), static_cast<size_t>(block.Size()));
    // Every truncation of a valid block raises, and the target storage's root section survives the
    // failure.
    for (size_t length = 1; length < good.size(); ++length) {
        TMemoryStream cut;
        cut.WriteBuffer(good.data(), static_cast<int64_t>(length));
        cut.SetPosition(0);
        TrsStorage t;
        t.SetRootSection("Keep");
        EXPECT_THROW(t.StreamToSection("\\Target", cut), TrsException) << length;
        EXPECT_EQ(t.RootSection(), "Keep");
    }
    const unsigned char forged[] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 'K', 99, 0};
    TMemoryStream bad;
    bad.WriteBuffer(forged, sizeof forged);
    bad.SetPosition(0);
    EXPECT_THROW(s.StreamToSection("\\T", bad), TrsException);
    const unsigned char slash[] = {1, 0, 0, 0, 0, 0, 0, 0, 3, 'a', '\\', 'b', 0, 0, 0, 0, 0, 0, 0, 0};
    TMemoryStream bad2;
    bad2.WriteBuffer(slash, sizeof slash);
    bad2.SetPosition(0);
    EXPECT_THROW(s.StreamToSection("\\T2", bad2), TrsException);

    TMemoryStream ok;
    ok.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
    ok.SetPosition(0);
    s.StreamToSection("\\Copy", ok);
    EXPECT_EQ(s.ReadInteger("\\Copy\\Sub\\I", 0), 5);
}

TEST(SectionOperations, StreamToAnUnresolvablePathChangesNothing)
{
    TrsStorage s;
    s.WriteInteger("\\A\\I", 1);
    s.WriteInteger("\\B\\I", 2);
    s.WriteInteger("Top", 3);
    TMemoryStream block;
    s.SectionToStream("A", block);
    // Paths with an empty segment or made only of separators resolve to no section, so the block
    // is applied nowhere.
    for (const char* path : {"A\\\\B", "A\\\\", "C//D", "\\", "/", "\\/"}) {
        block.SetPosition(0);
        s.StreamToSection(path, block);
        EXPECT_EQ(s.TotalKeyCount(), 3) << path;
        EXPECT_EQ(s.TotalSectionCount(), 2) << path;
        EXPECT_EQ(s.ReadInteger("\\Top", 0), 3) << path;
    }
    // Separators alone name no section in either direction, so the pair keeps everything.
    TMemoryStream nothing;
    s.SectionToStream("\\", nothing);
    EXPECT_EQ(nothing.Size(), 0);
    nothing.SetPosition(0);
    s.StreamToSection("\\", nothing);
    EXPECT_EQ(KeyPaths(s), (std::vector<std::string>{"\\Top", "\\A\\I", "\\B\\I"}));
}

TEST(SectionOperations, TransferBlockNamesHaveOneLengthByte)
{
    TrsStorage s;
    const std::string name255(255, 'n');
    s.WriteInteger("\\A\\" + name255, 7);
    TMemoryStream block;
    s.SectionToStream("A", block);
    // The two counts, the length byte, the name, the type word and 4 data bytes.
    ASSERT_EQ(block.Size(), 8 + 1 + 255 + 2 + 4);
    EXPECT_EQ(block.Memory()[8], 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Memory()) + 9, 255), name255);
    block.SetPosition(0);
    s.StreamToSection("\\Copy", block);
    EXPECT_EQ(s.ReadInteger("\\Copy\\" + name255, 0), 7);

    // A longer name does not fit: an error, with the stream and the store as they were.
    s.WriteInteger("\\A\\" + std::string(256, 'l'), 8);
    TMemoryStream untouched;
    // The failure comes before anything reaches the stream. MoveSection refuses the same tree with
    // the same error type and leaves every key in place.
    EXPECT_THROW(s.SectionToStream("A", untouched), TrsException);
    EXPECT_EQ(untouched.Size(), 0);
    const std::vector<std::string> before = KeyPaths(s);
    EXPECT_THROW(s.MoveSection("A", "B"), TrsException);
    EXPECT_EQ(KeyPaths(s), before);
}

// Handlers that write into a tree while it goes leave nothing of it behind:
// no key in a removed section, no section without its parent.
TEST(SectionOperations, RemovalLeavesNothingOfTheTreeBehind)
{
    for (const bool deleteIt : {true, false}) {
        SCOPED_TRACE(deleteIt ? "DeleteSection" : "ClearSection");
        TrsStorage s;
        s.WriteInteger("\\S\\T\\K", 1);
        s.WriteInteger("\\S\\J", 2);
        s.WriteInteger("\\Keep", 3);
        // For each removed key the handler writes back into the tree being removed, into a new
        // sibling U, and outside it. Only the outside writes survive, one each for J and K.
        s.OnKeyDeletion = [](TrsStorage* st, const std::string& name) {
            st->WriteInteger("\\S\\T\\New", 4);
            st->WriteInteger("\\S\\U\\Orphan", 5);
            st->WriteInteger("\\Outside" + name, 6);
        };
        if (deleteIt) {
            s.DeleteSection("S");
        } else {
            s.SetRootSection("S");
            s.ClearSection();
        }
        s.OnKeyDeletion = nullptr;
        EXPECT_EQ(KeyPaths(s), (std::vector<std::string>{"\\Keep", "\\OutsideJ", "\\OutsideK"}));
        // ClearSection keeps S itself, and DeleteSection removes it.
        EXPECT_EQ(s.TotalSectionCount(), deleteIt ? 0 : 1);
        s.WriteInteger("\\S\\After", 7); // the cleared section takes keys again
        EXPECT_EQ(s.ReadInteger("\\S\\After", 0), 7);
    }
}

TEST(SectionOperations, ListKeys)
{
    TrsStorage s;
    for (int i = 0; i < 5; ++i)
        s.WriteString("\\Sec\\L.Item" + std::to_string(i), "old" + std::to_string(i));
    s.WriteString("\\Sec\\L", "x");
    s.WriteString("\\Sec\\Other", "keep");
    s.SetRootSection("Elsewhere");
    // WriteStrings replaces the L list. The items go to L.Item0 and L.Item1, while the older items
    // past the new count and the bare L key are removed. The root stays Elsewhere.
    s.WriteStrings("Sec\\L", {"a", "b"});
    EXPECT_EQ(s.RootSection(), "Elsewhere");
    s.SetRootSection("Sec");
    std::vector<std::string> names;
    s.GetKeyNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"L.Item0", "L.Item1", "Other"}));
    s.SetRootSection("Elsewhere");
    std::vector<std::string> list;
    EXPECT_TRUE(s.ReadStrings("Sec\\L", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));

    s.WriteString("\\Sec\\L.Item", "bare");
    s.WriteStrings("Sec\\L", {"only"});
    EXPECT_TRUE(s.KeyExists("\\Sec\\L.Item")); // counts as index 0, kept for a non-empty list
    // An empty list removes every item, and ReadStrings then returns false with an empty result.
    s.WriteStrings("Sec\\L", {});
    EXPECT_FALSE(s.KeyExists("\\Sec\\L.Item"));
    EXPECT_FALSE(s.ReadStrings("Sec\\L", list));
    EXPECT_TRUE(list.empty());

    s.WriteString("\\G.Item0", "0");
    s.WriteString("\\G.Item2", "2");
    // Reading stops at the first gap: Item1 is missing, so only Item0 is read.
    EXPECT_TRUE(s.ReadStrings("G", list));
    EXPECT_EQ(list, std::vector<std::string>{"0"});
}

TEST(SectionOperations, Cursors)
{
    TrsStorage s;
    s.WriteInteger("\\Top", 1);
    s.WriteInteger("\\A\\K1", 2);
    s.WriteInteger("\\A\\K2", 3);
    s.WriteInteger("\\B\\K", 4);
    EXPECT_EQ(s.FirstKey(), 0); // the whole store with an empty root
    EXPECT_EQ(s.KeyWrapper().Name(), "Top");
    int walked = 1;
    // NextKey walks every key record in order and returns -1 at the end, staying there.
    while (s.NextKey() >= 0)
        ++walked;
    EXPECT_EQ(walked, 4);
    EXPECT_EQ(s.NextKey(), -1);
    s.SetRootSection("A");
    // With root A the cursor keeps the store-wide record indexes but stays inside A: the last key
    // is 2, and moving before 1 gives -1.
    EXPECT_EQ(s.LastKey(), 2);
    EXPECT_EQ(s.KeyWrapper().AsInteger(), 3);
    EXPECT_EQ(s.PriorKey(), 1);
    EXPECT_EQ(s.PriorKey(), -1);
    EXPECT_EQ(s.PriorKey(), -1);
    s.SetRootSection("Empty");
    EXPECT_EQ(s.FirstKey(), -1);

    // The section cursor visits A, B and Empty. Past the end it keeps returning -1, and the
    // wrapper's name is empty.
    EXPECT_EQ(s.FirstSection(), 0);
    EXPECT_EQ(s.SectionWrapper().Name(), "A");
    EXPECT_EQ(s.NextSection(), 1);
    EXPECT_EQ(s.NextSection(), 2);
    EXPECT_EQ(s.SectionWrapper().SectionPath(), "Empty");
    EXPECT_EQ(s.NextSection(), -1);
    EXPECT_EQ(s.SectionWrapper().Name(), "");
    EXPECT_EQ(s.NextSection(), -1);
    EXPECT_EQ(s.LastSection(), 2);
    EXPECT_EQ(s.PriorSection(), 1);
}

TEST(SectionOperations, SaveChangesWritesOnlyDifferences)
{
    MemoryData base;
    MemoryData out;
    const double t = 45000.25;
    {
        TrsStorage writer;
        writer.SetOptions(0);
        writer.SetStorageData(&base);
        writer.WriteInteger("\\S\\Same", 1);
        writer.WriteDateTime("\\S\\When", TDateTime{t});
        writer.WriteString("\\S\\Changed", "old");
        writer.Save();
    }
    TrsStorage s;
    s.SetOptions(0);
    s.SetStorageData(&out);
    s.WriteInteger("\\S\\Same", 1);
    // Half a millisecond counts as equal, so nothing differs from base and SaveChanges saves an
    // empty set into out.
    s.WriteDateTime("\\S\\When", TDateTime{t + 0.5 / MSecsPerDay});
    s.WriteString("\\S\\Changed", "old");
    s.SaveChanges(&base);
    EXPECT_EQ(out.Saves, 1);
    EXPECT_TRUE(out.Keys.empty());
    EXPECT_EQ(s.State(), 0u);

    s.WriteString("\\S\\Changed", "new");
    s.WriteInteger("\\Added", 2);
    s.SaveChanges(&base);
    // Only the changed and the added key are written, in record order, with the top-level key
    // first.
    ASSERT_EQ(out.Keys.size(), 2u);
    EXPECT_EQ(out.Keys[0].first, "\\Added");
    EXPECT_EQ(out.Keys[1].first, "\\S\\Changed");
    EXPECT_EQ(out.Keys[1].second.Text(), "new");
    // The storage stays linked to its own back-end, not to the base it was compared with.
    EXPECT_EQ(s.StorageData(), &out);
}

} // namespace
