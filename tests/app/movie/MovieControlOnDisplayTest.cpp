// Playback in a real window, where the player's thread, its notifications and the window's timers run as
// they do for the user.
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "tests/platform/media/TestMovie.h"

#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

namespace {

const QString kStoppedAtEnd = QStringLiteral("Stopped at end of marked region");

class MovieControlOnDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
        QObject::connect(form.ImageEnViewMovie, &TImageEnView::OnDShowNewFrame, &context,
                         [this] { shown.push_back(ReadFrameNumber(form.ImageEnViewMovie->IEBitmap()->Image())); });
    }

    TIEDirectShow* Player() { return form.ImageEnViewMovie->DShowParams(); }

    TKNE_MainForm form;
    QObject context;
    std::vector<int> shown;
};

} // namespace

// The end marker on the movie's last frame, as every load leaves it, and on the start marker at the end of
// the movie (a book played backwards puts it there): playback shows the last frame, stops there and stays.
TEST_F(MovieControlOnDisplay, PlaybackEndingOnTheLastFrameStopsAndStays)
{
    constexpr int kFrames = 30;
    const struct
    {
        int start;
        int from;
    } cases[] = {{0, 20}, {kFrames - 1, kFrames - 1}};
    form.LoadMovie(SharedTestMovie("avi", kFrames), true);
    ASSERT_EQ(form.frameCount, kFrames);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        form.BMSpinEditStartFrame->SetValue(c.start);
        ASSERT_EQ(form.BMSpinEditEndFrame->Value(), kFrames - 1);
        form.SeekToFrameAndWait(c.from);
        form.SetStatusText(QString());
        shown.clear();
        form.ButtonMoviePlay->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusBar->SimpleText() == kStoppedAtEnd; }, 10000));
        // Long enough for several restarts at the movie's frame rate.
        QTest::qWait(600);
        EXPECT_EQ(Player()->State(), gsPaused);
        EXPECT_EQ(form.CurrentFrame(), kFrames - 1);
        EXPECT_EQ(form.StatusBar->SimpleText(), kStoppedAtEnd);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), kFrames - 1);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << testing::PrintToString(shown);
    }
}

// With the end marker at 0 the movie's real end restarts playback from the start marker: in a one-frame
// movie that is once per frame time, not as fast as the thread can spin.
TEST_F(MovieControlOnDisplay, OneFrameMovieRestartsAtItsFrameRate)
{
    form.LoadMovie(SharedTestMovie("mpg", 1), true);
    ASSERT_EQ(form.frameCount, 1);
    ASSERT_EQ(form.BMSpinEditEndFrame->Value(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 5000));
    shown.clear();
    form.ButtonMoviePlay->click();
    QTest::qWait(1000);
    EXPECT_EQ(Player()->State(), gsRunning);
    form.ButtonMovieStop->click();
    EXPECT_EQ(Player()->State(), gsPaused);
    // 25 frames a second; the old loop restarted 120 to 230 times a second.
    EXPECT_GE(shown.size(), 5u);
    EXPECT_LE(shown.size(), 40u);
    for (const int frame : shown)
        EXPECT_EQ(frame, 0);
    QTest::qWait(200);
    EXPECT_EQ(Player()->State(), gsPaused);
}
