// The folder of exact-seek copies: kept private without ever changing a folder reached through a link, and
// held to its size limit by every file in it, what runs killed while writing left behind going first.

#include "platform/media/CacheFiles.h"
#include "platform/media/IEDirectShow.h"
#include "platform/media/SeekCopy.h"
#include "tests/common/EndedProcess.h"
#include "tests/common/FolderEntries.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/OpenPlayer.h"
#include "tests/platform/media/TestMovie.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[" << list.join(QStringLiteral(" | ")).toStdString() << "]";
}

using kinemo::media::PreparePrivateFolder;
using kinemo::media::TNewCacheFile;
using kinemo::media::TSeekCopies;
using kinemo::test::EntriesOf;
using kinemo::test::MakeTempFolder;
using kinemo::test::OpenKeepingIn;
using kinemo::test::PidOfAnEndedProcess;

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat status;
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void Write(const QString& path, qint64 bytes, const QDateTime& modified = QDateTime())
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(bytes, 'c')), bytes);
    ASSERT_TRUE(file.flush());
    if (modified.isValid()) {
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

QStringList PartsIn(const QDir& folder)
{
    return EntriesOf(folder.path()).filter(TNewCacheFile::PartMark());
}

} // namespace

// The folder is made private, but never through a link: not one in its own place (a link of the user's
// there is not followed at all), nor one further up, where the folder reached may be one that others use.
TEST(CacheFolder, IsMadePrivateButNeverThroughALink)
{
    const QDir root(QString::fromStdString(MakeTempFolder("private")));
    const struct
    {
        const char* what;
        const char* folder;     // below root
        const char* realFolder; // the folder it names, made beforehand with `mode` ("" for none)
        const char* linkFrom;   // a link from here...
        const char* linkTo;     // ...to here
        mode_t mode;
        bool prepared;
        mode_t modeAfter;
    } cases[] = {
        {"a folder of its own", "own", "own", "", "", 0755, true, 0700},
        {"a missing folder", "missing", "", "", "", 0, true, 0700},
        {"a link in its place, to a shared folder", "link", "shared1", "link", "shared1", 0755, false, 0755},
        {"a link in its place, to a private folder", "plink", "private1", "plink", "private1", 0700, false,
         0700},
        {"below a linked folder, shared", "up/copies", "elsewhere1/copies", "up", "elsewhere1", 0755, false,
         0755},
        {"below a linked folder, private", "up2/copies", "elsewhere2/copies", "up2", "elsewhere2", 0700, true,
         0700},
        {"missing below a linked folder", "up3/copies", "elsewhere3/copies", "up3", "elsewhere3", 0, true,
         0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString real = root.filePath(c.realFolder);
        if (*c.realFolder) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(real).path()));
            if (c.mode != 0) {
                ASSERT_TRUE(QDir().mkpath(real));
                ASSERT_EQ(chmod(QFile::encodeName(real).constData(), c.mode), 0);
            }
        }
        if (*c.linkFrom) {
            ASSERT_TRUE(QFile::link(root.filePath(c.linkTo), root.filePath(c.linkFrom)));
        }
        const mode_t parentMode = ModeOf(QFileInfo(real).path());

        EXPECT_EQ(PreparePrivateFolder(root.filePath(c.folder)), c.prepared);
        EXPECT_EQ(ModeOf(*c.realFolder ? real : root.filePath(c.folder)), c.modeAfter);
        EXPECT_EQ(ModeOf(QFileInfo(real).path()), parentMode);
        if (*c.linkFrom) {
            EXPECT_TRUE(QFileInfo(root.filePath(c.linkFrom)).isSymLink());
        }
    }
}

// A link of the user's own in place of the copies' folder, to a folder that others use: opening a movie
// whose seeks need a copy leaves that folder as it was, and reads the movie from its start instead.
TEST(CacheFolder, ALinkInPlaceOfTheFolderIsNeitherFollowedNorChanged)
{
    const QDir root(QString::fromStdString(MakeTempFolder("linked")));
    const QString shared = root.filePath("shared"), link = root.filePath("exact-seek");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(shared, link));
    const QString movie = kinemo::test::SharedTestMovie("mpg", 300, "64x48", 100);
    ASSERT_FALSE(movie.isEmpty());

    TIEDirectShow player;
    OpenKeepingIn(player, movie, link);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(player.DecodedFile(), movie);
    for (const int n : {250, 7, 120}) {
        QImage frame;
        ASSERT_TRUE(player.Seek(n));
        ASSERT_TRUE(player.GetSample(frame));
        EXPECT_EQ(kinemo::test::ReadFrameNumber(frame), n);
    }
    EXPECT_EQ(ModeOf(shared), 0755u);
    EXPECT_EQ(EntriesOf(shared), QStringList());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Every file in the folder counts against the limit, one still being written too; of the halves of files
// that their makers left, those whose maker is gone go at once: its process has ended and no one holds
// them locked (a maker in another pid namespace, or on another machine, still holds the lock). A half
// named as an earlier version named them, without its maker, goes once a day old.
TEST(CacheFolder, EveryFileCountsAndHalvesLeftByMakersThatAreGoneGo)
{
    const QDir folder(QString::fromStdString(MakeTempFolder("budget")));
    const QString gone = QString::number(PidOfAnEndedProcess());
    // Two movies' copies and indexes, the first used longest ago.
    for (const char* movie : {"aaa-2", "bbb-2"}) {
        Write(folder.filePath(QString(movie) + ".mp4"), 1000);
        Write(folder.filePath(QString(movie) + ".mp4.ffindex"), 100,
              QDateTime::currentDateTime().addSecs(movie[0] == 'a' ? -600 : 0));
    }
    // Being written by this process now.
    TNewCacheFile beingWritten(folder.filePath("ccc-2.mp4"));
    ASSERT_GE(beingWritten.Descriptor(), 0);
    ASSERT_TRUE(beingWritten.Write(QByteArray(3000, 'w')));
    // Left by a maker that is gone.
    const QString left = "ddd-2.mp4" + TNewCacheFile::PartMark() + gone + "-k1";
    Write(folder.filePath(left), 5000);
    // A maker this process cannot see, holding its lock.
    const QString locked = "eee-2.mp4" + TNewCacheFile::PartMark() + gone + "-k2";
    Write(folder.filePath(locked), 10);
    const int lock = open(QFile::encodeName(folder.filePath(locked)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // A maker still running (the process that started this test), between making its file and locking it.
    const QString running = "fff-2.mp4" + TNewCacheFile::PartMark() + QString::number(getppid()) + "-k3";
    Write(folder.filePath(running), 10);
    // Named by an earlier version: one of two days, one just made.
    const QString oldHalf = "ggg-2.mp4" + TNewCacheFile::PartMark() + "x1", newHalf = "hhh-2.mp4.part-9";
    Write(folder.filePath(oldHalf), 10, QDateTime::currentDateTime().addDays(-2));
    Write(folder.filePath(newHalf), 10);

    // The two movies fit the limit; with the file being written they do not, so the older goes.
    TSeekCopies(folder.path(), 2 * 1100 + 3000 - 1).Trim(QString());
    close(lock);
    const QStringList parts = PartsIn(folder);
    EXPECT_EQ(parts.filter("ccc-2.mp4").size(), 1);
    EXPECT_FALSE(parts.contains(left));
    EXPECT_TRUE(parts.contains(locked));
    EXPECT_TRUE(parts.contains(running));
    EXPECT_FALSE(parts.contains(oldHalf));
    EXPECT_TRUE(parts.contains(newHalf));
    EXPECT_EQ(EntriesOf(folder.path()).filter(".mp4.ffindex"), QStringList{"bbb-2.mp4.ffindex"});
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("aaa-2.mp4")));

    // Published, it is a copy like any other.
    ASSERT_TRUE(beingWritten.Publish());
    EXPECT_EQ(QFileInfo(folder.filePath("ccc-2.mp4")).size(), 3000);
}

// Room for a copy is made before a byte of it is written, the least recently used movies going first, so
// that the folder never holds more than its limit while the copy grows; a movie larger than the whole limit
// gets no copy and takes nothing away.
TEST(CacheFolder, RoomForACopyIsMadeBeforeItIsWritten)
{
    const QString movie = kinemo::test::SharedTestMovie("mpg", 300, "1280x720", 1);
    ASSERT_FALSE(movie.isEmpty());
    const qint64 movieBytes = QFileInfo(movie).size();
    ASSERT_GT(movieBytes, qint64(3) << 20);
    // Three older movies of a quarter of its size each, kept with their indexes, used an hour apart.
    const qint64 oldBytes = movieBytes / 4, indexBytes = 4096;
    const QStringList olds{"old1", "old2", "old3"};
    const struct
    {
        const char* what;
        qint64 limit;
        bool copied;
        QStringList oldsKept;
    } cases[] = {
        {"room made by the oldest movie going",
         movieBytes + 2 * oldBytes + oldBytes / 2,
         true,
         {"old2", "old3"}},
        {"a movie larger than the limit", movieBytes - 1, false, olds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QDir folder(QString::fromStdString(MakeTempFolder("room")));
        for (int i = 0; i < olds.size(); ++i) {
            const QDateTime used = QDateTime::currentDateTime().addSecs(3600 * (i - olds.size()));
            Write(folder.filePath(olds[i] + "-3.mp4"), oldBytes - indexBytes, used);
            Write(folder.filePath(olds[i] + "-3.mp4.ffindex"), indexBytes, used);
        }
        const auto folderBytes = [&folder] {
            qint64 bytes = 0;
            for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden))
                bytes += file.size();
            return bytes;
        };
        qint64 most = folderBytes();
        const bool copied =
            TSeekCopies(folder.path(), c.limit).Make(movie, folder.filePath("new-3.mp4"), [&](int) {
                most = std::max(most, folderBytes());
                return true;
            });
        EXPECT_EQ(copied, c.copied);
        EXPECT_LE(std::max(most, folderBytes()), c.limit);
        EXPECT_EQ(QFileInfo::exists(folder.filePath("new-3.mp4")), c.copied);
        QStringList oldsKept;
        for (const QString& old : olds)
            if (QFileInfo::exists(folder.filePath(old + "-3.mp4")))
                oldsKept << old;
        EXPECT_EQ(oldsKept, c.oldsKept);
    }
}

// A program killed with -9 while it copies a movie leaves half a copy; the next opening of the movie
// removes it and ends with the copy and its index alone.
TEST(CacheFolder, HalfACopyLeftByAKilledProgramGoesAtTheNextOpening)
{
    const QString movie = kinemo::test::SharedTestMovie("mpg", 1500, "320x240", 250);
    ASSERT_FALSE(movie.isEmpty());
    QDir folder;
    QStringList left;
    // Killed while its part of the copy is there; a copy that is done first is tried again.
    for (int attempt = 0; attempt < 5 && left.isEmpty(); ++attempt) {
        folder = QDir(QString::fromStdString(MakeTempFolder("killed")));
        const QString start = folder.filePath("../start-" + QString::number(attempt));
        QFile(start).open(QIODevice::WriteOnly);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(KINEMO_OPEN_MOVIE_TOOL, {movie, folder.path(), start});
        ASSERT_TRUE(program.waitForStarted(10000));
        QDeadlineTimer deadline(60000);
        auto copying = [&] {
            for (const QFileInfo& part :
                 folder.entryInfoList({"*" + TNewCacheFile::PartMark() + "*"}, QDir::Files))
                if (part.fileName().contains(".mp4") && part.size() > 0)
                    return true;
            return false;
        };
        while (!copying() && program.state() == QProcess::Running && !deadline.hasExpired())
            usleep(500);
        program.kill();
        ASSERT_TRUE(program.waitForFinished(10000));
        left = PartsIn(folder);
    }
    ASSERT_FALSE(left.isEmpty()) << "the program was never killed while copying";

    TIEDirectShow player;
    OpenKeepingIn(player, movie, folder.path());
    ASSERT_TRUE(player.Connected());
    ASSERT_NE(player.DecodedFile(), movie);
    EXPECT_EQ(PartsIn(folder), QStringList());
    const QString copy = QFileInfo(player.DecodedFile()).fileName();
    EXPECT_EQ(folder.entryList({"*.mp4*"}, QDir::Files, QDir::Name), (QStringList{copy, copy + ".ffindex"}));
}
