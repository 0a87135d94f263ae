#include "platform/media/FileKey.h"
#include "platform/media/IEDirectShow.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kinemo::test::KeyframesSharingTheirTime;
using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

namespace {

constexpr int kFrames = 120;

// Counts the player's notifications as the event loop delivers them.
struct Notifications
{
    explicit Notifications(TIEDirectShow& player)
    {
        QObject::connect(&player, &TIEDirectShow::NewFrame, &context, [this] { ++frames; });
        QObject::connect(&player, &TIEDirectShow::GraphEvent, &context, [this] { ++events; });
    }
    QObject context;
    int frames = 0;
    int events = 0;
};

void OpenForFrames(TIEDirectShow& player, const QString& file)
{
    player.SetFileInput(file);
    player.SetEnableSampleGrabber(true);
    player.SetRenderAudio(false);
    player.SetTimeFormat(tfFrame);
    player.Connect();
}

int FrameShown(const TIEDirectShow& player)
{
    QImage sample;
    if (!player.GetSample(sample))
        return -1;
    EXPECT_EQ(sample.format(), QImage::Format_RGB888);
    return ReadFrameNumber(sample);
}

class PlayerSeek : public testing::TestWithParam<std::tuple<const char*, int>>
{
};

} // namespace

// Every frame, first and last included, in a shuffled order; with and without the frame cache, which must
// not change what a seek delivers.
TEST_P(PlayerSeek, DeliversExactlyTheSoughtFrameThenNotifies)
{
    const auto [extension, cacheFrames] = GetParam();
    const QString file = SharedTestMovie(extension, kFrames);
    ASSERT_FALSE(file.isEmpty());

    TIEDirectShow player;
    player.SetFrameCacheSize(cacheFrames);
    Notifications seen(player);
    OpenForFrames(player, file);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(player.Duration(), kFrames);
    EXPECT_EQ(player.VideoWidth(), 320);
    EXPECT_EQ(player.VideoHeight(), 240);
    player.Seek(0);
    player.Pause();
    EXPECT_EQ(player.State(), gsPaused);

    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // Twice over: the second pass finds the recent frames in the cache.
    order.insert(order.end(), order.rbegin(), order.rbegin() + 40);
    for (const int n : order) {
        const int before = seen.frames;
        player.Seek(n);
        // The frame is there when the seek returns; the notification comes through the event loop.
        EXPECT_EQ(player.Position(), n);
        EXPECT_EQ(FrameShown(player), n) << "after seeking " << n;
        EXPECT_EQ(seen.frames, before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.frames > before; }, 5000))
            << "no notification for " << n;
    }
    EXPECT_EQ(player.State(), gsPaused);
    EXPECT_EQ(seen.events, 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, PlayerSeek,
                         testing::Combine(testing::Values("avi", "mpg"), testing::Values(0, 16)));

// Stepping backwards one frame at a time, the way the arrow keys move the slider.
TEST(Player, StepsBackFrameByFrame)
{
    for (const char* extension : {"avi", "mpg"}) {
        SCOPED_TRACE(extension);
        const QString file = SharedTestMovie(extension, kFrames);
        ASSERT_FALSE(file.isEmpty());
        TIEDirectShow player;
        OpenForFrames(player, file);
        for (int n = kFrames - 1; n >= 0; --n) {
            player.Seek(n);
            ASSERT_EQ(FrameShown(player), n);
        }
    }
}

TEST(Player, SeeksClampToTheMovieAndConvertMediaTime)
{
    const QString file = SharedTestMovie("avi", kFrames);
    ASSERT_FALSE(file.isEmpty());
    TIEDirectShow player;
    player.SetFileInput(file);
    player.SetEnableSampleGrabber(true);
    EXPECT_EQ(player.TimeFormat(), tfMediaTime);
    player.Connect();
    // 25 frames a second: a frame lasts 400,000 units of 100 ns.
    EXPECT_EQ(player.Duration(), kFrames * 400000LL);
    player.Seek(37 * 400000LL + 1);
    EXPECT_EQ(player.Position(), 37 * 400000LL);
    EXPECT_EQ(FrameShown(player), 37);

    player.SetTimeFormat(tfFrame);
    player.Seek(kFrames + 50);
    EXPECT_EQ(player.Position(), kFrames - 1);
    EXPECT_EQ(FrameShown(player), kFrames - 1);
    player.Seek(-5);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(FrameShown(player), 0);
}

TEST(Player, PlaysToTheEndWithoutBlockingTheEventLoopAndPostsCompletion)
{
    const QString file = SharedTestMovie("mpg", kFrames);
    ASSERT_FALSE(file.isEmpty());
    TIEDirectShow player;
    OpenForFrames(player, file);
    ASSERT_TRUE(player.Connected());

    std::vector<int> delivered;
    int completions = 0;
    QObject context;
    QObject::connect(&player, &TIEDirectShow::NewFrame, &context,
                     [&] { delivered.push_back(FrameShown(player)); });
    QObject::connect(&player, &TIEDirectShow::GraphEvent, &context, [&] {
        if (player.GetEventCode() == TIEDirectShow::ecComplete)
            ++completions;
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &context, [&] { ++ticks; });
    ticker.start(10);

    player.Seek(kFrames - 25);
    player.Run();
    EXPECT_EQ(player.State(), gsRunning);
    // 25 frames at 25 per second: about a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 10000));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(player.GetEventCode(), 0);
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(player.Position(), kFrames - 1);
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.front(), kFrames - 25);
    EXPECT_EQ(delivered.back(), kFrames - 1);
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
    // Nothing is posted past the end while the player stays running.
    QTest::qWait(200);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(player.State(), gsRunning);

    // Stop, rewind, run: the movie plays again from the rewound frame.
    player.StopWhenReady();
    EXPECT_EQ(player.State(), gsStopped);
    delivered.clear();
    player.Seek(kFrames - 5);
    player.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 1; }, 10000));
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.front(), kFrames - 5);
    EXPECT_EQ(delivered.back(), kFrames - 1);
}

TEST(Player, PauseHoldsThePosition)
{
    const QString file = SharedTestMovie("avi", kFrames);
    ASSERT_FALSE(file.isEmpty());
    TIEDirectShow player;
    Notifications seen(player);
    OpenForFrames(player, file);
    player.Seek(10);
    player.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.Position() >= 15; }, 5000));
    player.Pause();
    EXPECT_EQ(player.State(), gsPaused);
    const int64_t held = player.Position();
    QTest::qWait(300);
    EXPECT_EQ(player.Position(), held);
    EXPECT_EQ(FrameShown(player), held);
    EXPECT_EQ(seen.events, 0);
}

TEST(Player, ReportsIndexingProgress)
{
    const QString file = SharedTestMovie("mpg", 600);
    ASSERT_FALSE(file.isEmpty());
    TIEDirectShow player;
    QSignalSpy progress(&player, &TIEDirectShow::IndexProgress);
    // The event loop runs on while the movie is read.
    bool timerFired = false;
    QTimer::singleShot(1, [&] { timerFired = true; });
    OpenForFrames(player, file);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(player.Duration(), 600);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(timerFired);
    int last = -1, lastFrames = 0;
    for (const auto& report : progress) {
        const int percent = report.at(0).toInt(), frames = report.at(1).toInt();
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100);
        EXPECT_GE(frames, lastFrames);
        EXPECT_LE(frames, 600);
        last = percent;
        lastFrames = frames;
    }
}

// Anything that is not a playable movie leaves an unconnected player: no duration, no frame, no
// notification, and every operation harmless.
TEST(Player, BadInputsLeaveNoDuration)
{
    const QString valid = SharedTestMovie("avi", kFrames);
    ASSERT_FALSE(valid.isEmpty());
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("bad")));
    QFile original(valid);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray movie = original.readAll();
    ASSERT_GT(movie.size(), 20000);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray garbled = movie;
    std::mt19937 noise(3);
    for (int i = 0; i < garbled.size(); ++i)
        garbled[i] = char(noise());

    const std::vector<std::pair<const char*, QString>> cases = {
        {"empty name", QString()},
        {"missing file", folder.filePath("missing.avi")},
        {"folder", folder.path()},
        {"empty file", write("empty.avi", {})},
        {"text file", write("notes.avi", "This is not a movie.\r\nNor is this line.\r\n")},
        {"header only", write("header.avi", movie.left(4096))},
        {"noise", write("noise.mpg", garbled)},
        {"device", "/dev/zero"},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        TIEDirectShow player;
        Notifications seen(player);
        OpenForFrames(player, file);
        EXPECT_FALSE(player.Connected());
        EXPECT_EQ(player.Duration(), 0);
        player.Seek(3);
        player.Pause();
        player.Run();
        EXPECT_EQ(player.Position(), 0);
        EXPECT_EQ(player.State(), gsStopped);
        QImage sample(4, 4, QImage::Format_RGB888);
        EXPECT_FALSE(player.GetSample(sample));
        EXPECT_EQ(sample.size(), QSize(4, 4));
        EXPECT_EQ(player.GetEventCode(), 0);
        QTest::qWait(20);
        EXPECT_EQ(seen.frames + seen.events, 0);
    }
}

// A movie cut off in the middle is no failure: the frames that are there play, each the right one (the
// last may be cut through and show only what arrived of it).
TEST(Player, TruncatedMovieDeliversOnlyRightFrames)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("cut")));
    for (const char* extension : {"avi", "mpg"}) {
        SCOPED_TRACE(extension);
        QFile original(SharedTestMovie(extension, kFrames));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray movie = original.readAll();
        QFile cut(folder.filePath(QString("cut.") + extension));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(movie.left(movie.size() * 6 / 10));
        cut.close();

        TIEDirectShow player;
        OpenForFrames(player, cut.fileName());
        const int frames = static_cast<int>(player.Duration());
        EXPECT_LT(frames, kFrames);
        EXPECT_GT(frames, kFrames / 3);
        player.Seek(frames - 1);
        EXPECT_EQ(player.Position(), frames - 1);
        for (int n = frames - 2; n >= 0; n -= 7) {
            player.Seek(n);
            EXPECT_EQ(FrameShown(player), n);
        }
    }
}

// A removed USB stick or a file cut short while it is open: the decoder would repeat the last frame it
// reached, so the seek fails instead and no frame is current, never the one shown before.
TEST(Player, SeeksFailOnceTheOpenMovieShrinksOrGoes)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("going")));
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "cut short");
        const QString path = folder.filePath("going.avi");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(SharedTestMovie("avi", kFrames), path));
        TIEDirectShow player;
        player.SetFrameCacheSize(0);
        OpenForFrames(player, path);
        ASSERT_TRUE(player.Seek(5));
        EXPECT_EQ(FrameShown(player), 5);
        if (removed) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        EXPECT_FALSE(player.Seek(kFrames - 1));
        EXPECT_EQ(FrameShown(player), -1);
    }
    TIEDirectShow closed;
    EXPECT_FALSE(closed.Seek(0));
}

TEST(Player, ReconnectingDropsTheOldMovie)
{
    const QString file = SharedTestMovie("avi", kFrames);
    ASSERT_FALSE(file.isEmpty());
    TIEDirectShow player;
    Notifications seen(player);
    OpenForFrames(player, file);
    // A file that is no movie leaves the movie open before.
    player.SetFileInput(QString());
    EXPECT_EQ(player.Connect(), TIEDirectShow::OpenOutcome::Failed);
    EXPECT_EQ(player.Duration(), kFrames);
    // The notification of frame 42 is still queued when the player lets the movie go.
    player.Seek(42);
    player.Disconnect();
    EXPECT_EQ(player.Duration(), 0);
    QTest::qWait(50);
    EXPECT_EQ(seen.frames, 0);

    OpenForFrames(player, file);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(player.Position(), 0);
    player.Seek(kFrames - 1);
    EXPECT_EQ(FrameShown(player), kFrames - 1);
    player.Disconnect();
    EXPECT_EQ(player.Duration(), 0);
    EXPECT_FALSE(player.GetSample(*std::make_unique<QImage>()));
}

namespace {

// Movies as people make them: a keyframe every 250 frames, B-frames. Small frames keep them quick.
constexpr int kLongFrames = 600;

constexpr int kLongGop = 250;

QString LongMovie(const char* extension, int frames = kLongFrames, const char* size = "64x48")
{
    return SharedTestMovie(extension, frames, size, kLongGop);
}

// Whether a keyframe past the first group of pictures carries the time of the packet after it: one at the
// start (as every .mpg copied to an .mp4 has) is met by the seeks the opening tries.
bool HasLateKeyframeSharingItsTime(const QString& movie)
{
    const std::vector<int> sharing = KeyframesSharingTheirTime(movie);
    return std::any_of(sharing.begin(), sharing.end(), [](int packet) { return packet >= kLongGop; });
}

// Random seeks, each of which must deliver exactly the frame asked for.
void ExpectExactRandomSeeks(TIEDirectShow& player, unsigned seed)
{
    const int frames = static_cast<int>(player.Duration());
    ASSERT_GT(frames, 0);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    std::vector<int> order(60);
    for (int& n : order)
        n = pick(random);
    // Around the keyframes, where a seek that finds its place by timestamps goes wrong.
    for (const int n : {499, 500, 501, 502, 251, 250, 249, 248, frames - 1, 0}) {
        if (n < frames)
            order.push_back(n);
    }
    for (const int n : order) {
        EXPECT_TRUE(player.Seek(n));
        ASSERT_EQ(FrameShown(player), n) << "after seeking " << n;
    }
}

// Into one group of pictures, then into the next close to its keyframe, for every keyframe, as the slider
// goes back and forth: a seek that finds its place by timestamps lands on the wrong frame where two
// frames there share one.
void ExpectExactSeeksAcrossKeyframes(TIEDirectShow& player)
{
    const int frames = static_cast<int>(player.Duration());
    for (int keyframe = kLongGop; keyframe < frames; keyframe += kLongGop) {
        for (int n = keyframe - 4; n <= std::min(keyframe + 8, frames - 1); ++n) {
            for (const int target : {keyframe - kLongGop / 2, n}) {
                EXPECT_TRUE(player.Seek(target));
                ASSERT_EQ(FrameShown(player), target) << "after seeking " << target;
            }
        }
    }
}

class PlayerCopies : public testing::Test
{
protected:
    void Open(TIEDirectShow& player, const QString& file)
    {
        player.SetFrameCacheSize(0);
        player.SetCopyFolder(folder.path(), limit);
        OpenForFrames(player, file);
    }
    QStringList Copies() const { return folder.entryList({"*.mp4"}, QDir::Files, QDir::Name); }

    QDir folder{QString::fromStdString(kinemo::test::MakeTempFolder("copies"))};
    qint64 limit = qint64(1) << 30;
};

} // namespace

// An .avi and an H.264 .mp4 seek exactly in place; an MPEG program stream does not and is read from its
// copy, where seeks are exact too; without a folder for copies it is read from its start for every step
// back, still exactly. The .mpg of 320x240 frames carries a keyframe near frame 1000 with the time of the
// B-frame after it (as FFmpeg's DVD muxer writes it), which the copy must not keep.
TEST_F(PlayerCopies, SeeksLandExactlyInEveryContainer)
{
    const struct
    {
        const char* extension;
        bool copies;
        bool copied;
        int frames = kLongFrames;
        const char* size = "64x48";
        bool keyframeSharesItsTime = false;
    } cases[] = {{"avi", true, false},
                 {"mp4", true, false},
                 {"mpg", true, true},
                 {"mpg", false, false},
                 {"mpg", true, true, 1500, "320x240", true}};
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        const QString movie = LongMovie(c.extension, c.frames, c.size);
        ASSERT_FALSE(movie.isEmpty());
        if (c.keyframeSharesItsTime) {
            ASSERT_TRUE(HasLateKeyframeSharingItsTime(movie)) << "the movie has no keyframe to show it";
        }
        // Opened again, the movie is neither indexed nor copied again where a folder keeps what the first
        // opening learnt, and its seeks stay exact.
        for (const bool again : {false, true}) {
            SCOPED_TRACE(std::string(c.extension) + " of " + c.size +
                         (c.copies ? " with copies" : " without copies") + (again ? ", opened again" : ""));
            TIEDirectShow player;
            player.SetFrameCacheSize(0);
            player.SetCopyFolder(c.copies ? folder.path() : QString(), limit);
            QSignalSpy indexing(&player, &TIEDirectShow::IndexProgress);
            QSignalSpy copying(&player, &TIEDirectShow::CopyProgress);
            OpenForFrames(player, movie);
            ASSERT_TRUE(player.Connected());
            EXPECT_EQ(player.Duration(), c.frames);
            EXPECT_EQ(player.FrameRate(), 25.0);
            EXPECT_EQ(QString::number(player.VideoWidth()), QString(c.size).section('x', 0, 0));
            EXPECT_EQ(player.DecodedFile() != movie, c.copied);
            EXPECT_EQ(Copies().size(), c.copied ? 1 : 0);
            EXPECT_EQ(indexing.isEmpty(), again && c.copies);
            EXPECT_EQ(copying.isEmpty(), again || !c.copied);
            if (!copying.isEmpty()) {
                EXPECT_EQ(copying.back().at(0).toInt(), 100);
            }
            ExpectExactRandomSeeks(player, again ? 19 : 17);
            ExpectExactSeeksAcrossKeyframes(player);
        }
    }
}

// An .mpg turned into an .mp4 by the ffmpeg tool's stream copy keeps the program stream's times, and gives
// the frames it stores none for the time of another frame: seeks to some of those would land on the wrong
// frame, though the first frames the opening seeks to may not show it. The movie is read so that they do
// not.
TEST_F(PlayerCopies, FramesSharingATimeAreFoundExactly)
{
    const QString movie = folder.filePath("../shared-times.mp4");
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", LongMovie("mpg", 1500, "320x240"), "-c",
                            "copy", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    ASSERT_TRUE(HasLateKeyframeSharingItsTime(movie)) << "the movie has no keyframe to show it";
    TIEDirectShow player;
    Open(player, movie);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(player.Duration(), 1500);
    ExpectExactRandomSeeks(player, 59);
    ExpectExactSeeksAcrossKeyframes(player);
}

// The frames of an MPEG-2 program stream read at intervals, as a print run reads a book's, then backwards
// and across keyframes, are byte for byte the pictures the ffmpeg tool decodes in order: the pictures that
// no frame asked for needs are skipped on the way, and nothing decoded may change for it. The moving
// pattern shows any picture decoded from the wrong references.
TEST_F(PlayerCopies, FramesReadAtIntervalsAreTheMoviesOwnPictures)
{
    constexpr int kWidth = 96, kHeight = 64, kFrames = 600;
    const QString movie = folder.filePath("../pattern.mpg"), decoded = folder.filePath("../pattern.yuv");
    const auto ffmpeg = [](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
        return tool.waitForFinished(60000) && tool.exitCode() == 0;
    };
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=%1x%2:r=25").arg(kWidth).arg(kHeight),
                        "-frames:v", QString::number(kFrames), "-c:v", "mpeg2video", "-bf", "2", "-g",
                        QString::number(kLongGop), "-q:v", "4", "-f", "vob", movie}));
    ASSERT_TRUE(ffmpeg({"-i", movie, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                        decoded}));
    QFile file(decoded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray reference = file.readAll();
    const qsizetype frameBytes = kWidth * kHeight * 3 / 2;
    ASSERT_EQ(reference.size(), frameBytes * kFrames);

    TIEDirectShow player;
    Open(player, movie);
    ASSERT_EQ(player.Duration(), kFrames);
    ASSERT_NE(player.DecodedFile(), movie);
    std::vector<int> order;
    for (int n = 3; n < kFrames; n += 7)
        order.push_back(n);
    for (const int n : {502, 501, 500, 499, 498, 251, 250, 249, 0, 599, 598})
        order.push_back(n);
    for (int n = kFrames - 1; n >= 0; n -= 50)
        order.push_back(n);
    for (size_t i = 0; i < order.size(); ++i) {
        const int n = order[i];
        kinemo::media::TPicture picture;
        ASSERT_TRUE(player.GrabPicture(n, picture, i + 1 < order.size() ? order[i + 1] : -1)) << n;
        ASSERT_EQ(picture.Width(), kWidth);
        const kinemo::media::TPictureLayout& layout = picture.Layout();
        ASSERT_EQ(layout.planes, 3);
        const char* expected = reference.constData() + n * frameBytes;
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? kWidth / 2 : kWidth, height = plane ? kHeight / 2 : kHeight;
            for (int y = 0; y < height; ++y, expected += width) {
                const uint8_t* row = picture.Bytes() + layout.offsets[plane] + y * layout.strides[plane];
                ASSERT_EQ(std::memcmp(row, expected, size_t(width)), 0)
                    << "frame " << n << ", plane " << plane << ", row " << y;
            }
        }
    }
}

// What an earlier version of the program kept for a movie, whose seeks may miss, is never read: here
// another movie's copy and index, at the names that version gave the movie's.
TEST_F(PlayerCopies, CopyOfAnEarlierVersionIsMadeAgain)
{
    const QString movie = LongMovie("mpg"), other = LongMovie("mpg", 400);
    QString otherCopy;
    {
        TIEDirectShow player;
        Open(player, other);
        otherCopy = player.DecodedFile();
        ASSERT_NE(otherCopy, other);
    }
    const std::optional<kinemo::media::TFileKey> key = kinemo::media::TFileKey::Of(movie);
    ASSERT_TRUE(key);
    const QString earlier = folder.filePath(key->Digest() + ".mp4");
    ASSERT_TRUE(QFile::rename(otherCopy, earlier));
    ASSERT_TRUE(QFile::rename(otherCopy + ".ffindex", earlier + ".ffindex"));

    TIEDirectShow player;
    Open(player, movie);
    EXPECT_EQ(player.Duration(), kLongFrames);
    EXPECT_NE(player.DecodedFile(), earlier);
    ExpectExactRandomSeeks(player, 61);
}

// A copy is made once and used again, until the movie changes: then a new one is made from the movie as
// it is now, and the stale one is never read.
TEST_F(PlayerCopies, CopyIsReusedUntilTheMovieChanges)
{
    const QString movie = folder.filePath("../changing.mpg");
    ASSERT_TRUE(QFile::copy(LongMovie("mpg"), movie));
    QString firstCopy;
    {
        TIEDirectShow player;
        Open(player, movie);
        firstCopy = player.DecodedFile();
        ASSERT_NE(firstCopy, movie);
        ASSERT_TRUE(QFileInfo::exists(firstCopy + ".ffindex"));
    }
    // Aged, so that using it again shows in its time stamp.
    const QDateTime aged = QDateTime::currentDateTime().addDays(-2);
    {
        QFile index(firstCopy + ".ffindex");
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        ASSERT_TRUE(index.setFileTime(aged, QFileDevice::FileModificationTime));
    }
    {
        TIEDirectShow player;
        QSignalSpy copying(&player, &TIEDirectShow::CopyProgress);
        Open(player, movie);
        EXPECT_EQ(player.DecodedFile(), firstCopy);
        EXPECT_TRUE(copying.isEmpty());
        EXPECT_GT(QFileInfo(firstCopy + ".ffindex").lastModified(), aged.addDays(1));
        // A second player on the same movie (a cover picture taken from it, say) leaves this one playing.
        TIEDirectShow second;
        Open(second, movie);
        EXPECT_EQ(second.DecodedFile(), firstCopy);
        ExpectExactRandomSeeks(player, 23);
    }

    // The movie rewritten with fewer frames (a new size), and then with its old size but a new time.
    ASSERT_TRUE(QFile::remove(movie));
    ASSERT_TRUE(QFile::copy(LongMovie("mpg", 400), movie));
    QString secondCopy;
    {
        TIEDirectShow player;
        Open(player, movie);
        secondCopy = player.DecodedFile();
        EXPECT_EQ(player.Duration(), 400);
        EXPECT_NE(secondCopy, firstCopy);
        EXPECT_NE(secondCopy, movie);
        ExpectExactRandomSeeks(player, 29);
    }
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(aged, QFileDevice::FileModificationTime));
    }
    {
        TIEDirectShow player;
        Open(player, movie);
        EXPECT_EQ(player.Duration(), 400);
        EXPECT_NE(player.DecodedFile(), secondCopy);
        ExpectExactRandomSeeks(player, 31);
    }
}

namespace {

QByteArray ReadAll(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Puts `bytes` where `movie` is and gives it the old modification time back, as `cp` followed by
// `touch -r` does (the same file rewritten) or as a restored backup does (a new file renamed over it).
void ReplaceKeepingTime(const QString& movie, const QByteArray& bytes, bool sameFile)
{
    const QDateTime modified = QFileInfo(movie).lastModified();
    const QString written = sameFile ? movie : movie + ".restored";
    QFile out(written);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    if (!sameFile) {
        ASSERT_EQ(std::rename(QFile::encodeName(written).constData(), QFile::encodeName(movie).constData()),
                  0);
    }
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// Another movie of the same size put in place with the old modification time is never taken for the
// movie that was there: neither what was kept of it when opening it again nor, while it is open, its
// frames.
TEST_F(PlayerCopies, ReplacementOfTheSameSizeAndTimeIsAnotherMovie)
{
    for (const char* extension : {"avi", "mpg"}) {
        for (const bool sameFile : {true, false}) {
            SCOPED_TRACE(std::string(extension) + (sameFile ? " rewritten" : " renamed over"));
            const QString movie = folder.filePath(QString("../replaced.") + extension);
            QFile::remove(movie);
            const QByteArray before = ReadAll(LongMovie(extension));
            QByteArray after = ReadAll(LongMovie(extension, 400));
            ASSERT_GT(before.size(), after.size());
            // Padding after the last packet, which the demuxers skip.
            after.append(before.size() - after.size(), '\0');
            {
                QFile out(movie);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(before);
            }
            TIEDirectShow open;
            Open(open, movie);
            ASSERT_EQ(open.Duration(), kLongFrames);
            ASSERT_TRUE(open.Seek(300));
            ReplaceKeepingTime(movie, after, sameFile);
            ASSERT_EQ(QFileInfo(movie).size(), before.size());
            // The movie read in place no longer delivers frames; a copy made before the change still does.
            if (open.DecodedFile() == movie) {
                EXPECT_FALSE(open.Seek(310));
                EXPECT_FALSE(open.Seek(20));
            }

            TIEDirectShow player;
            Open(player, movie);
            EXPECT_EQ(player.Duration(), 400);
            ExpectExactRandomSeeks(player, 43);
        }
    }
}

// Links planted in the copies' folder, at the names a copy and its index are written under or end up
// with, never have anything written through them: not into a file they point to, nor a file made where a
// dangling one points. The folder is the user's alone.
TEST_F(PlayerCopies, PlantedLinksWriteNothingThroughThem)
{
    const QString movie = LongMovie("mpg");
    // The name its copy gets, made once and removed.
    QString copy;
    {
        TIEDirectShow player;
        Open(player, movie);
        copy = player.DecodedFile();
        ASSERT_NE(copy, movie);
    }
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QDir victims(QString::fromStdString(kinemo::test::MakeTempFolder("victims")));
    const QByteArray precious = "another user's file\n";
    QStringList planted = {copy, copy + ".ffindex"};
    // Temporary names as a process would number them.
    for (int serial = 1; serial <= 64; ++serial)
        planted << QString("%1.part%2-%3").arg(copy).arg(QCoreApplication::applicationPid()).arg(serial);
    ASSERT_TRUE(folder.mkpath("."));
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    for (int i = 0; i < planted.size(); ++i) {
        const QString victim = victims.filePath(QString("victim%1").arg(i));
        // Every other link dangles.
        if (i % 2 == 0) {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(precious);
        }
        ASSERT_TRUE(QFile::link(victim, planted[i]));
    }

    TIEDirectShow player;
    Open(player, movie);
    ASSERT_EQ(player.DecodedFile(), copy);
    ExpectExactRandomSeeks(player, 47);
    for (int i = 0; i < planted.size(); ++i) {
        const QString victim = victims.filePath(QString("victim%1").arg(i));
        EXPECT_EQ(QFileInfo::exists(victim) ? ReadAll(victim) : QByteArray(),
                  i % 2 == 0 ? precious : QByteArray())
            << "through " << planted[i].toStdString();
    }
    for (const QString& made : {copy, copy + ".ffindex"}) {
        EXPECT_TRUE(QFileInfo(made).isFile() && !QFileInfo(made).isSymLink()) << made.toStdString();
    }
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(folder.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A folder for copies that belongs to another user (one the user may write in) is neither written nor
// read: the movie is read from its start for every step back instead.
TEST_F(PlayerCopies, FolderOfAnotherUserKeepsNothing)
{
    ASSERT_TRUE(folder.mkpath("."));
    const QByteArray path = QFile::encodeName(folder.path());
    if (chmod(path.constData(), 0777) != 0 || chown(path.constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "the folder cannot be given to another user here";
    for (const char* extension : {"avi", "mpg"}) {
        SCOPED_TRACE(extension);
        TIEDirectShow player;
        Open(player, LongMovie(extension));
        ASSERT_TRUE(player.Connected());
        EXPECT_EQ(player.DecodedFile(), LongMovie(extension));
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        ExpectExactRandomSeeks(player, 53);
    }
}

// Two programs opening one movie at once: the second waits for the first one's copy and uses it, so that
// one of them makes the copy and both seek exactly in it.
TEST_F(PlayerCopies, TwoProgramsOpeningOneMovieShareOneCopy)
{
    // Large enough that making its copy takes a while.
    const QString movie = SharedTestMovie("mpg", 900, "320x240", 250);
    ASSERT_FALSE(movie.isEmpty());
    const QString start = folder.filePath("../start-together");
    QProcess programs[2];
    for (QProcess& program : programs) {
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(KINEMO_OPEN_MOVIE_TOOL, {movie, folder.path(), start});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    QFile(start).open(QIODevice::WriteOnly);
    QStringList decoded, made;
    for (QProcess& program : programs) {
        if (!program.waitForFinished(300000)) {
            program.kill();
            program.waitForFinished();
            FAIL() << "a program did not end";
        }
        EXPECT_EQ(program.exitCode(), 0);
        // The file read from, then whether this program made the copy.
        const QStringList said = QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n');
        ASSERT_GE(said.size(), 2);
        decoded << said[0];
        made << said[1];
    }
    EXPECT_NE(decoded[0], movie);
    EXPECT_EQ(decoded[1], decoded[0]);
    EXPECT_EQ(Copies(), QStringList{QFileInfo(decoded[0]).fileName()});
    EXPECT_EQ(made.count("made"), 1) << made.join(", ").toStdString();
}

// The copies stay within their limit: the least recently used go first, the one in use stays even when it
// alone is over the limit. A copy whose index is missing (a copy cut short) is made again.
TEST_F(PlayerCopies, CopiesStayWithinTheirLimitLeastRecentlyUsedFirst)
{
    const QString first = LongMovie("mpg"), second = LongMovie("mpg", 400), third = LongMovie("mpg", 300);
    QStringList made;
    for (const QString& movie : {first, second}) {
        TIEDirectShow player;
        Open(player, movie);
        made << QFileInfo(player.DecodedFile()).fileName();
    }
    ASSERT_EQ(Copies().size(), 2);
    // The first is used again, so the second is now the least recently used.
    QTest::qWait(1100);
    {
        TIEDirectShow player;
        Open(player, first);
        EXPECT_EQ(QFileInfo(player.DecodedFile()).fileName(), made[0]);
    }
    qint64 total = 0;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files))
        total += file.size();
    // Room for about two copies: the third pushes out the second.
    limit = total + 1024;
    {
        TIEDirectShow player;
        Open(player, third);
        made << QFileInfo(player.DecodedFile()).fileName();
        ExpectExactRandomSeeks(player, 37);
    }
    QStringList expected = {made[0], made[2]};
    expected.sort();
    EXPECT_EQ(Copies(), expected);

    // Half a copy left by a program that stopped while copying goes once it is a day old.
    const QString oldPart = folder.filePath(made[0] + ".part-123"),
                  newPart = folder.filePath(made[0] + ".part-9");
    for (const QString& part : {oldPart, newPart}) {
        QFile file(part);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a copy");
        file.flush();
        if (part == oldPart) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                         QFileDevice::FileModificationTime));
        }
    }
    limit = 1;
    ASSERT_TRUE(QFile::remove(folder.filePath(made[0] + ".ffindex")));
    {
        TIEDirectShow player;
        QSignalSpy copying(&player, &TIEDirectShow::CopyProgress);
        Open(player, first);
        // No room for a copy under a limit this small: the movie is read without one.
        EXPECT_TRUE(copying.isEmpty());
        EXPECT_EQ(player.DecodedFile(), first);
        EXPECT_EQ(Copies(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(oldPart));
        EXPECT_TRUE(QFileInfo::exists(newPart));
        ExpectExactRandomSeeks(player, 41);
    }
}

// A frame that cannot be decoded (the movie was cut short after it was opened, as when a file is rewritten
// or a disk goes away) is a failed seek: there is no current frame then, never the one shown before (which
// is what FFMS2 hands out).
TEST(Player, FrameThatFailsToDecodeLeavesNoCurrentFrame)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("vanishing")));
    const QString movie = folder.filePath("vanishing.avi");
    // Frames big enough that FFMS2's read buffer holds only a small part of the file.
    ASSERT_TRUE(QFile::copy(SharedTestMovie("avi", kLongFrames, "320x240", 250), movie));
    TIEDirectShow player;
    player.SetFrameCacheSize(0);
    Notifications seen(player);
    OpenForFrames(player, movie);
    ASSERT_TRUE(player.Connected());
    EXPECT_TRUE(player.Seek(20));
    EXPECT_EQ(FrameShown(player), 20);

    QFile file(movie);
    ASSERT_TRUE(file.resize(file.size() / 4));
    const int before = seen.frames;
    EXPECT_FALSE(player.Seek(310));
    EXPECT_EQ(player.Position(), 310);
    QImage sample(4, 4, QImage::Format_RGB888);
    EXPECT_FALSE(player.GetSample(sample));
    EXPECT_EQ(sample.size(), QSize(4, 4));
    // The notification still comes, so that a wait for the frame ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.frames > before; }, 5000));

    // The file as it is now is another movie: opened again, its frames are there.
    EXPECT_FALSE(player.Seek(30));
    player.Connect();
    ASSERT_TRUE(player.Connected());
    EXPECT_LT(player.Duration(), kLongFrames);
    EXPECT_TRUE(player.Seek(30));
    EXPECT_EQ(FrameShown(player), 30);
}
