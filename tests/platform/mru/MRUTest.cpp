/*
 * Tests of TMRU, the recent-projects list. They cover newest-first order with case-insensitive
 * duplicates and a cap of fifteen, and captions placed above the menu's separator. They also check
 * that a click moves an entry to the top, that the list saves to and loads from an INI file
 * through TINIMenuStorage, and that a failed save leaves the file untouched.
 */
#include "platform/widgets/MRU.h"

#include "platform/rtl/IniFiles.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/TestFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString TempIni(const char* hint)
{
    // The INI file's path inside a temp folder named from hint.
    return QString::fromStdString(kinemo::test::MakeTempFolder(hint)) + QStringLiteral("/KinemoMRU.ini");
}

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    // Separators show as "-" so the expected lists show where they fall.
    for (const QAction* action : menu.actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

QStringList Paths(int count)
{
    QStringList paths;
    // Numbered from 1: Paths(3) is Project1 to Project3.
    for (int i = 1; i <= count; ++i)
        paths << QStringLiteral("/p/Project%1.ini").arg(i);
    return paths;
}

} // namespace

TEST(MRU, NewestFirstCaseInsensitiveAndAtMostFifteen)
{
    TMRU mru;
    mru.Add(QStringLiteral("/p/A.ini"));
    mru.Add(QStringLiteral("/p/B.ini"));
    // Adding an entry already listed moves it to the top instead of repeating it.
    mru.Add(QStringLiteral("/p/A.ini"));
    EXPECT_EQ(mru.Items(), QStringList({"/p/A.ini", "/p/B.ini"}));
    // A case variant is the same entry: it moves to the top under its new spelling.
    mru.Add(QStringLiteral("/P/b.INI"));
    EXPECT_EQ(mru.Items(), QStringList({"/P/b.INI", "/p/A.ini"}));

    TMRU full;
    // Sixteen adds to a list capped at fifteen drop Project1, the first one added.
    for (const QString& path : Paths(16))
        full.Add(path);
    ASSERT_EQ(full.Items().size(), 15);
    EXPECT_EQ(full.Items().first(), QStringLiteral("/p/Project16.ini"));
    EXPECT_EQ(full.Items().last(), QStringLiteral("/p/Project2.ini")); // the oldest went
}

TEST(MRU, CaptionsAboveTheSeparatorAndClickMovesToTop)
{
    QMenu menu;
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Clear Recent Project List"));
    TMRU mru;
    mru.SetParentMenu(&menu);
    mru.Add(QStringLiteral("/p/One.ini"));
    mru.Add(QStringLiteral("/p/Two.ini"));
    // Each caption is an access key, two spaces and the path, numbered from 0 with the newest
    // first.
    EXPECT_EQ(Captions(menu),
              QStringList({"&0  /p/Two.ini", "&1  /p/One.ini", "-", "&Clear Recent Project List"}));

    QSignalSpy clicks(&mru, &TMRU::OnMRUItemClick);
    // Action 1 is One.ini, the older entry.
    menu.actions().at(1)->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(clicks.size(), 1);
    // The clicked path is the signal's second argument, and the click moves that entry to the top.
    EXPECT_EQ(clicks.at(0).at(1).toString(), QStringLiteral("/p/One.ini"));
    EXPECT_EQ(mru.Items(), QStringList({"/p/One.ini", "/p/Two.ini"}));

    mru.Clear();
    EXPECT_EQ(Captions(menu), QStringList({"-", "&Clear Recent Project List"}));

    // Keys run 0 to 9 and then A to Z, so index 10 is A and 35 is Z; index 36 has no key and gets
    // just the two spaces.
    for (const auto& [index, key] : {std::pair{9, "&9"}, {10, "&A"}, {14, "&E"}, {35, "&Z"}, {36, ""}})
        EXPECT_EQ(TMRU::ItemCaption(index, "x"), QString::fromLatin1(key) + QStringLiteral("  x"));
}

TEST(MRU, FileKeysAndTolerantLoad)
{
    const QString file = TempIni("mru");
    TINIMenuStorage storage;
    storage.SetFileName(file);
    TMRU mru;
    mru.SetStorage(&storage);
    // Loading with no file yet leaves the list empty rather than failing.
    mru.Load(); // no file yet
    EXPECT_TRUE(mru.Items().isEmpty());
    for (const QString& path : Paths(3))
        mru.Add(path);
    mru.Save();
    {
        const TIniFile ini(file);
        // The count is stored, followed by the entries newest first from MRU0.
        EXPECT_EQ(ini.ReadInteger("MRU", "MRU_Count", -1), 3);
        EXPECT_EQ(ini.ReadString("MRU", "MRU0", ""), QStringLiteral("/p/Project3.ini"));
        EXPECT_EQ(ini.ReadString("MRU", "MRU2", ""), QStringLiteral("/p/Project1.ini"));
    }

    // A shorter list leaves the keys beyond its count in the file, unread.
    mru.Clear();
    mru.Add(QStringLiteral("/p/Only.ini"));
    mru.Save();
    TMRU reread;
    reread.SetStorage(&storage);
    reread.Load();
    EXPECT_EQ(reread.Items(), QStringList({"/p/Only.ini"}));
    // MRU2 from the earlier save is still in the file.
    EXPECT_EQ(TIniFile(file).ReadString("MRU", "MRU2", ""), QStringLiteral("/p/Project1.ini"));

    // Empty entries are skipped, a missing count reads none, and no more than fifteen are read.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three counted entries with MRU1 empty: the empty one is skipped and the other two keep their
    // order.
    raw.write("[MRU]\r\nMRU_Count=3\r\nMRU0=/a.ini\r\nMRU1=\r\nMRU2=/c.ini\r\n");
    raw.close();
    reread.Load();
    EXPECT_EQ(reread.Items(), QStringList({"/a.ini", "/c.ini"}));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // MRU0 is present, but with no count nothing is read.
    raw.write("[MRU]\r\nMRU0=/a.ini\r\n");
    raw.close();
    reread.Load();
    EXPECT_TRUE(reread.Items().isEmpty());
    TIniFile big(file);
    // Twenty counted entries, of which only MRU0 to MRU14 are read, the last being /p/14.ini.
    big.WriteInteger("MRU", "MRU_Count", 20);
    for (int i = 0; i < 20; ++i)
        big.WriteString("MRU", QStringLiteral("MRU%1").arg(i), QStringLiteral("/p/%1.ini").arg(i));
    reread.Load();
    EXPECT_EQ(reread.Items().size(), 15);
    EXPECT_EQ(reread.Items().last(), QStringLiteral("/p/14.ini"));
}

namespace {

// Under a file size limit of zero the save's write fails. The error text must start with "Unable
// to write to ", and the file must still hold its old bytes.
TEST(MRU, AFailedSaveRaisesAndKeepsTheOldList)
{
    const QString file = TempIni("mru");
    const std::string old = "[MRU]\nMRU_Count=0\n";
    kinemo::test::WriteBytes(file.toStdString(), old);
    TINIMenuStorage storage;
    storage.SetFileName(file);
    TMRU mru;
    mru.SetStorage(&storage);
    mru.Add(QStringLiteral("/p/Project.ini"));
    const std::string error = kinemo::test::ErrorUnderFileSizeLimit(0, [&] { mru.Save(); });
    // rfind from position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(error.rfind("Unable to write to ", 0), 0u) << error;
    EXPECT_EQ(kinemo::test::ReadBytes(file.toStdString()), old);
}

} // namespace
