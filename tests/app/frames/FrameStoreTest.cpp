// The frames of a run read ahead: the plan of one ascending pass, the store with its memory cap and
// temporary file, and the pass through the real player on movies with a keyframe every 250 frames.

#include "app/FrameStore.h"

#include "app/CardDrawing.h"
#include "platform/media/IEDirectShow.h"
#include "platform/media/MovieSource.h"
#include "platform/os/ScratchFile.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/SmallDisk.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using kinemo::media::TPicture;
using kinemo::media::TPictureLayout;
using kinemo::test::LookAtFiles;
using kinemo::test::MakeTempFolder;
using kinemo::test::MakeTestMovie;
using kinemo::test::MovieColours;
using kinemo::test::ReadFrameNumber;
using kinemo::test::TSmallDisk;

namespace {

// The layouts pictures are kept in: as the decoder's 4:2:0 planes, and as RGB for other formats.
enum class Kept
{
    Planar420,
    Rgb
};

void PrintTo(Kept kept, std::ostream* out)
{
    *out << (kept == Kept::Planar420 ? "4:2:0 planes" : "RGB");
}

TPictureLayout LayoutOf(Kept kept, int width, int height)
{
    // 0 is AV_PIX_FMT_YUV420P.
    return kept == Kept::Planar420 ? TPictureLayout::Planar420(width, height, 0, 2, 0)
                                   : TPictureLayout::Rgb24(width, height);
}

// A small picture that tells frames apart by its first bytes.
TPicture Picture(int frame, Kept kept = Kept::Planar420, int width = 16, int height = 9)
{
    TPicture picture = TPicture::Make(LayoutOf(kept, width, height));
    std::fill_n(picture.Bytes(), picture.ByteCount(), uint8_t(77));
    picture.Bytes()[0] = uint8_t(frame % 256);
    picture.Bytes()[1] = uint8_t(frame / 256);
    return picture;
}

int FrameOf(const TPicture& picture)
{
    return picture.IsNull() ? -1 : picture.Bytes()[0] + 256 * picture.Bytes()[1];
}

bool Same(const TPicture& a, const TPicture& b)
{
    return a.Layout() == b.Layout() && !a.IsNull() && !b.IsNull() &&
           std::equal(a.Bytes(), a.Bytes() + a.ByteCount(), b.Bytes());
}

std::set<int> FramesOfPages(const CardLayout& layout, int labelsPerPage, int first, int last,
                            const FrameStep& step)
{
    std::set<int> frames;
    for (int p = (first - 1) * labelsPerPage; p < last * labelsPerPage; ++p) {
        const VirtualCard& card = layout.cards[size_t(p)];
        if (card.frameSlot != -1)
            frames.insert(CardFrameNumber(0, card.frameSlot, step));
    }
    return frames;
}

// Decodes by the colour pictures above and records the order it was asked in, with the frame it was told
// comes next.
struct RecordingDecoder
{
    std::vector<int> asked;
    std::vector<int> toldNext;
    std::set<int> failing;
    TPicture operator()(int frame, int next)
    {
        asked.push_back(frame);
        toldNext.push_back(next);
        return failing.count(frame) ? TPicture() : Picture(frame);
    }
};

TEST(SheetFramesPass, StackedBookReadsEveryFrameOnceAscendingAndEachSheetFindsItsFrames)
{
    // 40 cards over frames 0..999, 4 copies, 10 cards a sheet.
    const FrameStep step{999, 39};
    const CardLayout layout = PlaceCards(10, 4, 40, false, false, true);
    TSheetFrames run(layout.cards, 10, 1, layout.pageCount, 0, step, 1 << 30);
    const std::set<int> all = FramesOfPages(layout, 10, 1, layout.pageCount, step);
    EXPECT_EQ(run.Frames(), std::vector<int>(all.begin(), all.end()));
    EXPECT_EQ(run.Frames().size(), 40u);

    RecordingDecoder decoder;
    auto decode = [&](int frame, int next) { return decoder(frame, next); };
    const FrameReadOutcome first = run.ReadFor(1, decode, nullptr);
    // Sheet 1 holds card 0 and, wrapped, card 20 (frame 512): the pass goes that far before it.
    const std::set<int> sheet1 = FramesOfPages(layout, 10, 1, 1, step);
    EXPECT_EQ(*sheet1.rbegin(), 512);
    EXPECT_EQ(decoder.asked.back(), 512);
    EXPECT_EQ(first.decoded, 21);
    for (int page = 1; page <= layout.pageCount; ++page) {
        run.ReadFor(page, decode, nullptr);
        for (int frame : FramesOfPages(layout, 10, page, page, step)) {
            ASSERT_EQ(run.Store().Find(frame), TFrameStore::State::Stored) << page << " " << frame;
            EXPECT_EQ(FrameOf(run.Store().Picture(frame)), frame);
        }
        run.Done(page);
    }
    EXPECT_EQ(decoder.asked, run.Frames());
    // Each frame comes with the one asked for after it, across sheets too.
    std::vector<int> following(decoder.asked.begin() + 1, decoder.asked.end());
    following.push_back(-1);
    EXPECT_EQ(decoder.toldNext, following);
    EXPECT_EQ(run.Store().MemoryBytes(), 0);
}

TEST(SheetFramesPass, SequentialBookReadsAsFarAsEachSheetNeedsAndLetsGoBehindIt)
{
    const CardLayout layout = PlaceCards(10, 1, 300, false, false, false);
    TSheetFrames run(layout.cards, 10, 1, layout.pageCount, 0, {1, 1}, 1 << 30);
    RecordingDecoder decoder;
    auto decode = [&](int frame, int next) { return decoder(frame, next); };
    qsizetype most = 0;
    for (int page = 1; page <= layout.pageCount; ++page) {
        run.ReadFor(page, decode, nullptr);
        EXPECT_EQ(int(decoder.asked.size()), page * 10);
        most = std::max(most, run.Store().MemoryBytes());
        run.Done(page);
    }
    EXPECT_TRUE(std::is_sorted(decoder.asked.begin(), decoder.asked.end()));
    EXPECT_EQ(most, 10 * Picture(0).ByteCount());
    EXPECT_EQ(run.Store().FramesInFile(), 0);
}

TEST(SheetFramesPass, AFrameThatFailsIsMarkedAndNeverReplaced)
{
    const CardLayout layout = PlaceCards(4, 1, 8, false, false, false);
    TSheetFrames run(layout.cards, 4, 1, 2, 0, {1, 1});
    RecordingDecoder decoder;
    decoder.failing = {2};
    const FrameReadOutcome outcome = run.ReadFor(
        1, [&](int frame, int next) { return decoder(frame, next); }, nullptr);
    EXPECT_EQ(outcome.failed, std::vector<int>{2});
    EXPECT_EQ(outcome.decoded, 3);
    EXPECT_EQ(run.Store().Find(2), TFrameStore::State::Failed);
    EXPECT_TRUE(run.Store().Picture(2).IsNull());
    EXPECT_EQ(FrameOf(run.Store().Picture(3)), 3);
}

TEST(SheetFramesPass, AStoppedPassGoesOnFromWhereItStopped)
{
    const CardLayout layout = PlaceCards(4, 1, 8, false, false, false);
    TSheetFrames run(layout.cards, 4, 1, layout.pageCount, 0, {1, 1});
    RecordingDecoder decoder;
    auto decode = [&](int frame, int next) { return decoder(frame, next); };
    const FrameReadOutcome stopped = run.ReadFor(1, decode, [](int done, int) { return done < 2; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(decoder.asked, (std::vector<int>{0, 1}));
    run.ReadFor(1, decode, nullptr);
    EXPECT_EQ(decoder.asked, (std::vector<int>{0, 1, 2, 3}));
    run.ReadFor(2, decode, nullptr);
    EXPECT_EQ(decoder.asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// ------------------------------------------------------------------ the store

class FrameStoreFile : public testing::Test
{
protected:
    QString folder = QString::fromStdString(MakeTempFolder("frames"));
    qsizetype pictureBytes = Picture(0).ByteCount();
};

TEST_F(FrameStoreFile, PicturesBeyondTheCapGoToATemporaryFileAndComeBackTheSame)
{
    {
        TFrameStore store(2 * pictureBytes, folder);
        for (int frame = 0; frame < 6; ++frame)
            ASSERT_TRUE(store.Put(frame * 7, Picture(frame * 7)));
        EXPECT_EQ(store.MemoryBytes(), 2 * pictureBytes);
        EXPECT_EQ(store.FramesInFile(), 4);
        // Open in the folder without a name there, so that nothing is left however the program ends.
        EXPECT_EQ(LookAtFiles(folder).count, 1);
        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
        for (int frame = 5; frame >= 0; --frame)
            EXPECT_TRUE(Same(store.Picture(frame * 7), Picture(frame * 7))) << frame;

        // A picture read back that a card still holds is never overwritten by the next one.
        const TPicture held = store.Picture(35);
        for (int frame : {28, 21, 14, 28, 21, 14})
            EXPECT_EQ(FrameOf(store.Picture(frame)), frame);
        EXPECT_TRUE(Same(held, Picture(35)));

        // Let go of, a frame is missing and its memory takes the next picture.
        store.Release(0);
        EXPECT_EQ(store.Find(0), TFrameStore::State::Missing);
        ASSERT_TRUE(store.Put(100, Picture(100)));
        EXPECT_EQ(store.FramesInFile(), 4);
        EXPECT_TRUE(Same(store.Picture(100), Picture(100)));
    }
    EXPECT_EQ(LookAtFiles(folder).count, 0);
}

TEST_F(FrameStoreFile, TheCacheFolderTakesThePicturesByDefault)
{
    TFrameStore store(0);
    ASSERT_TRUE(store.Put(1, Picture(1)));
    EXPECT_EQ(LookAtFiles(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).count, 1);
    EXPECT_TRUE(Same(store.Picture(1), Picture(1)));
}

// Beyond the memory cap pictures go to the file in memory while it has room, then to the file on disk.
struct MemoryFileCase
{
    const char* what;
    int memoryFilePictures; // its bound, in pictures
    int inMemoryFile, onDisk;
};

void PrintTo(const MemoryFileCase& c, std::ostream* out)
{
    *out << c.what;
}

class FrameStoreMemoryFile : public FrameStoreFile, public testing::WithParamInterface<MemoryFileCase>
{
};

TEST_P(FrameStoreMemoryFile, TakesWhatMemoryDoesNotBeforeTheDisk)
{
    const MemoryFileCase& c = GetParam();
    TFrameStore store(pictureBytes, folder, TFrameStore::kFileCeilingBytes,
                      c.memoryFilePictures * pictureBytes);
    for (int frame = 0; frame < 6; ++frame)
        ASSERT_TRUE(store.Put(frame, Picture(frame)));
    EXPECT_EQ(store.MemoryBytes(), pictureBytes);
    EXPECT_EQ(store.FramesInMemoryFile(), c.inMemoryFile);
    EXPECT_EQ(store.FramesInFile(), c.onDisk);
    EXPECT_EQ(LookAtFiles(folder).count, c.onDisk > 0 ? 1 : 0);
    for (int frame = 0; frame < 6; ++frame)
        EXPECT_TRUE(Same(store.Picture(frame), Picture(frame))) << frame;

    // A place let go of in the memory file takes the next picture there.
    store.Release(1);
    ASSERT_TRUE(store.Put(10, Picture(10)));
    EXPECT_EQ(store.FramesInMemoryFile(), c.inMemoryFile);
    EXPECT_EQ(store.FramesInFile(), c.onDisk);
    EXPECT_TRUE(Same(store.Picture(10), Picture(10)));
}

INSTANTIATE_TEST_SUITE_P(Bounds, FrameStoreMemoryFile,
                         testing::Values(MemoryFileCase{"no memory to spare", 0, 0, 5},
                                         MemoryFileCase{"room for two", 2, 2, 3},
                                         MemoryFileCase{"room for all", 100, 5, 0}));

// The bound follows MemAvailable: a quarter of it, within the ceiling, and none when it is unknown.
TEST(FrameStoreMemoryBound, FollowsTheMemoryTheSystemHasAvailable)
{
    const QDir dir(QString::fromStdString(MakeTempFolder("meminfo")));
    auto available = [&](const QByteArray& text) {
        QFile file(dir.filePath("meminfo"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return os::AvailableMemoryBytes(file.fileName(), dir.filePath("no-cgroup"));
    };
    const qint64 two =
        available("MemTotal:       8388608 kB\nMemFree:  1024 kB\nMemAvailable:    2097152 kB\n");
    EXPECT_EQ(two, qint64(2) << 30);
    EXPECT_EQ(TFrameStore::MemoryFileBound(two), qint64(512) << 20);
    const qint64 huge = available("MemAvailable: 67108864 kB\n");
    EXPECT_EQ(TFrameStore::MemoryFileBound(huge), TFrameStore::kMemoryFileCeilingBytes);
    EXPECT_EQ(available("MemTotal: 8388608 kB\nMemFree: 1024 kB\n"), -1);
    EXPECT_EQ(available("MemAvailable: lots\n"), -1);
    EXPECT_EQ(os::AvailableMemoryBytes(dir.filePath("none"), dir.filePath("no-cgroup")), -1);
    EXPECT_EQ(TFrameStore::MemoryFileBound(-1), 0);
    EXPECT_GT(os::AvailableMemoryBytes(), 0);
}

// Where a control group of the process limits its memory to less than the system has, the bound follows
// the group: the least that its limit and the limits of the groups above it leave, the files read and
// left alone counting as free.
TEST(FrameStoreMemoryBound, FollowsTheLimitsOfTheProcesssControlGroups)
{
    const QDir root(QString::fromStdString(MakeTempFolder("cgroup")));
    constexpr qint64 kMiB = qint64(1) << 20;
    const struct
    {
        const char* name;
        QByteArray cgroup; // as /proc/self/cgroup
        std::vector<std::pair<QString, QByteArray>> files;
        qint64 available;
    } cases[] = {
        {"a limited group",
         "0::/app.slice/kinemo\n",
         {{"app.slice/kinemo/memory.max", "1073741824\n"},
          {"app.slice/kinemo/memory.current", "629145600\n"},
          {"app.slice/kinemo/memory.stat", "anon 524288000\ninactive_file 104857600\n"}},
         524 * kMiB},
        {"no limit of its own, its parent's",
         "0::/app.slice/kinemo\n",
         {{"app.slice/kinemo/memory.max", "max\n"},
          {"app.slice/kinemo/memory.current", "4096\n"},
          {"app.slice/memory.max", "2147483648\n"},
          {"app.slice/memory.current", "1610612736\n"}},
         512 * kMiB},
        {"its parent tighter than its own limit",
         "0::/app.slice/kinemo\n",
         {{"app.slice/kinemo/memory.max", "1073741824\n"},
          {"app.slice/kinemo/memory.current", "104857600\n"},
          {"app.slice/memory.max", "2147483648\n"},
          {"app.slice/memory.current", "1887436800\n"}},
         248 * kMiB},
        {"the first version, the group's own path hidden in a container",
         "4:memory:/docker/abc\n2:cpu,cpuacct:/\n",
         {{"memory/memory.limit_in_bytes", "1073741824\n"},
          {"memory/memory.usage_in_bytes", "943718400\n"},
          {"memory/memory.stat", "cache 0\ntotal_inactive_file 0\n"}},
         124 * kMiB},
        {"the first version without a limit",
         "4:memory:/\n",
         {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/memory.usage_in_bytes", "5430919168\n"},
          {"memory/memory.stat", "total_inactive_file 9223372036854771712\n"}},
         8192 * kMiB},
        {"over its limit",
         "0::/full\n",
         {{"full/memory.max", "1048576\n"}, {"full/memory.current", "2097152\n"}},
         0},
        {"no control group", "", {}, 8192 * kMiB},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QDir folder(root.filePath(QString::number(n++)));
        const auto write = [&](const QString& name, const QByteArray& text) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(folder.filePath(name)).path()));
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("meminfo", "MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n");
        write("cgroup", c.cgroup);
        for (const auto& [name, text] : c.files)
            write("fs/" + name, text);
        EXPECT_EQ(os::AvailableMemoryBytes(folder.filePath("meminfo"), folder.filePath("cgroup"),
                                           folder.filePath("fs")),
                  c.available)
            << c.name;
    }
}

TEST_F(FrameStoreFile, AFolderThatCannotTakeTheFileLeavesFramesMissingAndMemoryWithinItsCap)
{
    // A regular file where the folder should be.
    const QString notAFolder = QDir(folder).filePath("plain-file");
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    TFrameStore store(pictureBytes, notAFolder);
    EXPECT_TRUE(store.Put(1, Picture(1)));
    EXPECT_FALSE(store.Put(2, Picture(2)));
    EXPECT_EQ(store.Find(2), TFrameStore::State::Missing);
    EXPECT_EQ(store.MemoryBytes(), pictureBytes);
    EXPECT_TRUE(Same(store.Picture(1), Picture(1)));
}

class FrameStoreSmallDisk : public testing::TestWithParam<std::tuple<Kept, TSmallDisk::Kind>>
{
};

// A run far larger than the disk under the cache folder. On a file system of its own the file never takes
// more than a quarter of the free space, what does not fit stays Missing, and frames let go of give their
// space back and make room for later ones without the file growing. Where no file may grow past a limit
// (the small disk where none can be mounted), the file meets the limit as a full disk: it keeps every
// picture that fits below it and no part of the one that does not. Pictures kept as 4:2:0 planes take half
// the bytes of RGB, so twice as many fit.
TEST_P(FrameStoreSmallDisk, TheFileStaysWithinAQuarterOfTheFreeSpaceAndGivesBackWhatIsLetGo)
{
    const auto [layout, kind] = GetParam();
    TSmallDisk disk(2 * 1024 * 1024, kind);
    // Whole pages either way, so that the space of each picture let go of goes back whole.
    auto picture = [&, layout = layout](int frame) { return Picture(frame, layout, 64, 128); };
    const qsizetype bytes = picture(0).ByteCount();
    EXPECT_EQ(bytes, layout == Kept::Planar420 ? 64 * 128 * 3 / 2 : 64 * 128 * 3);
    const qint64 bound = disk.Mounted() ? disk.Bytes() / 4 : disk.Bytes();
    TFrameStore store(0, disk.Folder());
    const int frames = int(2 * bound / bytes) + 10;
    std::vector<int> kept;
    qint64 largest = 0;
    for (int frame = 0; frame < frames; ++frame) {
        if (store.Put(frame, picture(frame)))
            kept.push_back(frame);
        else
            EXPECT_EQ(store.Find(frame), TFrameStore::State::Missing) << frame;
        largest = std::max(largest, LookAtFiles(disk.Folder()).largestOnDisk);
        largest = std::max(largest, LookAtFiles(disk.Folder()).largestSize);
    }
    if (disk.Mounted()) {
        ASSERT_GT(store.FileBound(), 0);
        EXPECT_LE(store.FileBound(), bound);
        EXPECT_LE(largest, store.FileBound());
        EXPECT_EQ(qint64(kept.size()), store.FileBound() / bytes);
    } else {
        EXPECT_EQ(qint64(kept.size()), bound / bytes);
        EXPECT_EQ(LookAtFiles(disk.Folder()).largestSize, qint64(kept.size()) * bytes);
    }
    for (int frame : kept)
        EXPECT_TRUE(Same(store.Picture(frame), picture(frame))) << frame;

    // Drawn and let go of: their blocks go back at once.
    const qint64 before = LookAtFiles(disk.Folder()).largestOnDisk;
    for (int i = 0; i < 10; ++i)
        store.Release(kept[size_t(i)]);
    EXPECT_LE(LookAtFiles(disk.Folder()).largestOnDisk, before - 10 * bytes);
    // Later frames take their places; a file that met a full disk takes nothing more.
    if (disk.Mounted()) {
        const qint64 length = LookAtFiles(disk.Folder()).largestSize;
        for (int frame = frames; frame < frames + 10; ++frame)
            ASSERT_TRUE(store.Put(frame, picture(frame))) << frame;
        EXPECT_FALSE(store.Put(frames + 10, picture(frames + 10)));
        EXPECT_EQ(LookAtFiles(disk.Folder()).largestSize, length);
        for (int frame = frames; frame < frames + 10; ++frame)
            EXPECT_TRUE(Same(store.Picture(frame), picture(frame))) << frame;
    }
    for (size_t i = 10; i < kept.size(); ++i)
        EXPECT_TRUE(Same(store.Picture(kept[i]), picture(kept[i]))) << kept[i];
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndDisks, FrameStoreSmallDisk,
    testing::Combine(testing::Values(Kept::Planar420, Kept::Rgb),
                     testing::Values(TSmallDisk::Kind::TmpfsWherePossible, TSmallDisk::Kind::FileSizeLimit)),
    [](const auto& info) {
        const bool planar = std::get<Kept>(info.param) == Kept::Planar420;
        const bool limit = std::get<TSmallDisk::Kind>(info.param) == TSmallDisk::Kind::FileSizeLimit;
        return std::string(planar ? "Planar420" : "Rgb") + (limit ? "_FileSizeLimit" : "_TmpfsWherePossible");
    });

// ------------------------------------------------------------------ through the player

struct PlayerMovie
{
    const char* name;
    const char* extension;
    const char* size;
    const char* pixelFormat; // "" for the container's usual 4:2:0
};

void PrintTo(const PlayerMovie& movie, std::ostream* out)
{
    *out << movie.name;
}

class PassThroughPlayer : public testing::TestWithParam<PlayerMovie>
{
};

// The largest difference of any colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size())
        return 256;
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (qsizetype i = 0; i < x.width() * 3; ++i)
            largest =
                std::max(largest, std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i])));
    return largest;
}

// A stacked book of 40 cards over 600 frames with a keyframe every 250 and B-frames: the pass hands over
// exactly every frame it asks for, the .mpg (read from its start) as well as the .avi, and the cards drawn
// from the store show each frame as the movie view shows it, whatever the size and pixel format. The
// frames are in colour, so that chroma planes swapped or misplaced, or red and blue swapped, show.
TEST_P(PassThroughPlayer, HandsOverExactlyTheFramesOfAStackedBook)
{
    const PlayerMovie& m = GetParam();
    const QString movie = QDir(QString::fromStdString(MakeTempFolder("movies")))
                              .filePath(QStringLiteral("%1.%2").arg(m.name, m.extension));
    ASSERT_TRUE(MakeTestMovie(movie, 600, m.size, 250, m.pixelFormat, MovieColours::Coloured));
    TIEDirectShow player;
    player.SetTimeFormat(tfFrame);
    player.SetFileInput(movie);
    player.Connect();
    ASSERT_TRUE(player.Connected());
    ASSERT_EQ(player.Duration(), 600);
    player.Seek(480); // the view somewhere late, as after playing

    const FrameStep step{599, 39};
    const CardLayout layout = PlaceCards(10, 4, 40, false, false, true);
    TSheetFrames run(layout.cards, 10, 1, layout.pageCount, 0, step, 4 * 160 * 120 * 3);
    // As the print run reads: each frame with the next one decoded ahead into a one-frame cache.
    player.SetFrameCacheSize(1);
    std::vector<int> asked;
    for (int page = 1; page <= layout.pageCount; ++page)
        run.ReadFor(
            page,
            [&](int frame, int next) {
                asked.push_back(frame);
                TPicture picture;
                EXPECT_TRUE(player.GrabPicture(frame, picture, next)) << frame;
                return picture;
            },
            nullptr);
    EXPECT_EQ(asked, run.Frames());
    EXPECT_GT(run.Store().FramesInFile(), 0);
    // Each card as it was drawn before pictures were kept in the decoder's form: converted to RGB straight
    // from the decoder.
    kinemo::media::TMovieSource::Progress progress;
    const auto source = kinemo::media::TMovieSource::Open(movie, progress, {QString(), 0});
    ASSERT_TRUE(source);
    for (int frame : run.Frames()) {
        const QImage card = run.Store().CardImage(frame, false)();
        ASSERT_EQ(ReadFrameNumber(card), frame);
        EXPECT_EQ(card.format(), QImage::Format_RGB32);
        EXPECT_LE(LargestDifference(card, source->Decode(frame)), 0) << frame;
    }

    // A frame read ahead and then not asked for is never handed over for another; its image is made when
    // the view asks for it.
    TPicture picture;
    ASSERT_TRUE(player.GrabPicture(100, picture, 101));
    ASSERT_TRUE(player.GrabPicture(350, picture, 351));
    QImage shown;
    ASSERT_TRUE(player.GetSample(shown));
    EXPECT_EQ(ReadFrameNumber(shown), 350);
    ASSERT_TRUE(player.GrabPicture(101, picture));
    ASSERT_TRUE(player.GetSample(shown));
    EXPECT_EQ(ReadFrameNumber(shown), 101);

    // Clamped into the movie like a seek; nothing without a movie.
    ASSERT_TRUE(player.GrabPicture(5000, picture));
    ASSERT_TRUE(player.GetSample(shown));
    EXPECT_EQ(ReadFrameNumber(shown), 599);
    player.Disconnect();
    TPicture none = Picture(1);
    EXPECT_FALSE(player.GrabPicture(3, none));
    EXPECT_EQ(FrameOf(none), 1);
}

INSTANTIATE_TEST_SUITE_P(Movies, PassThroughPlayer,
                         testing::Values(PlayerMovie{"avi", "avi", "160x120", ""},
                                         PlayerMovie{"mpg", "mpg", "160x120", ""},
                                         // Chroma rounded up at odd edges.
                                         PlayerMovie{"odd", "avi", "161x121", ""},
                                         // Kept as RGB.
                                         PlayerMovie{"yuv422", "avi", "160x120", "yuv422p"},
                                         PlayerMovie{"rgb", "avi", "160x120", "rgb24"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
