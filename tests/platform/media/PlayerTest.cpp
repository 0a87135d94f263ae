#include "platform/media/IEDirectShow.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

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
    // Timers wait while the movie is indexed.
    bool timerFired = false;
    QTimer::singleShot(1, [&] { timerFired = true; });
    OpenForFrames(player, file);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(player.Duration(), 600);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_FALSE(timerFired);
    QTest::qWait(50);
    EXPECT_TRUE(timerFired);
    int last = -1;
    for (const auto& report : progress) {
        const int percent = report.at(0).toInt();
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100);
        last = percent;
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
// reached, so the seek fails instead and the last delivered frame stays current.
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
        EXPECT_EQ(FrameShown(player), 5);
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
    player.Seek(42);
    // The notification of frame 42 is still queued when the player moves to a file that is no movie.
    player.SetFileInput(QString());
    player.Connect();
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
