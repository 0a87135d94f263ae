// Playback in a real window, where the player's thread, its notifications and the window's timers run as
// they do for the user.
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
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

// A long movie opened for the first time: the window goes on taking input, and CANCEL, Escape or another
// movie chosen ends the opening; the movie shown before stays (or the one chosen opens), with nothing of the
// cancelled one kept in the cache.
TEST_F(MovieControlOnDisplay, FirstOpeningTakesInputAndCanBeEnded)
{
    const QString before = SharedTestMovie("avi", 30), chosen = SharedTestMovie("avi", 40);
    const QString longMovie = QDir(QDir::tempPath()).filePath("long-footage.avi");
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(KINEMO_SOURCE_DIR "/scripts/make-test-movie.sh"),
               {"--style", "testsrc2", "--frames", "6000", "--size", "640x360", longMovie});
    ASSERT_TRUE(tool.waitForFinished(300000) && tool.exitCode() == 0);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const struct
    {
        const char* name;
        std::function<void()> end;
        QString shownAfter;
        int framesAfter;
    } cases[] = {
        {"CANCEL", [&] { QTest::mouseClick(form.ButtonCancel, Qt::LeftButton); }, before, 30},
        {"Escape", [&] { QTest::keyClick(&form, Qt::Key_Escape); }, before, 30},
        {"another movie", [&] { form.LoadMovie(chosen, true); }, chosen, 40},
    };
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/exact-seek");
    form.LoadMovie(chosen, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.LoadMovie(before, true);
        ASSERT_EQ(form.frameCount, 30);
        const QString keptBefore = cache.entryList(QDir::Files, QDir::Name).join(' ');

        // Acts while the long movie opens, as a user would: another tab, then ends the opening.
        form.PageControl->SetActivePage(form.TabSheetMovieControl);
        bool tabAnswered = false, ended = false;
        QTimer user;
        user.setInterval(50);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (ended || form.movieOpenings == 0 ||
                !form.StatusBar->SimpleText().startsWith("Reading movie... "))
                return;
            if (!tabAnswered) {
                QTabBar* tabs = form.PageControl->tabBar();
                const int printOptions = form.PageControl->indexOf(form.TabSheetPrintOptions);
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(printOptions).center());
                tabAnswered = form.PageControl->ActivePage() == form.TabSheetPrintOptions;
                return;
            }
            ASSERT_TRUE(form.ButtonCancel->isVisible());
            ended = true;
            c.end();
        });
        user.start();
        form.LoadMovie(longMovie, true);
        user.stop();

        EXPECT_TRUE(tabAnswered);
        EXPECT_TRUE(ended);
        EXPECT_EQ(form.frameCount, c.framesAfter);
        EXPECT_EQ(form.EditMovieFileName->Text(), c.shownAfter);
        EXPECT_EQ(Player()->DecodedFile(), c.shownAfter);
        if (c.shownAfter == before) {
            EXPECT_TRUE(form.StatusBar->SimpleText().contains("cancelled"))
                << form.StatusBar->SimpleText().toStdString();
        }
        EXPECT_EQ(cache.entryList(QDir::Files, QDir::Name).join(' ').toStdString(), keptBefore.toStdString());
        EXPECT_TRUE(form.ButtonPreview->isVisible());
        EXPECT_FALSE(form.ButtonCancel->isVisible());
        // The movie on show gives its frames.
        ASSERT_TRUE(form.SeekToFrameAndWait(17));
        EXPECT_EQ(ReadFrameNumber(form.ImageEnViewMovie->IEBitmap()->Image()), 17);
    }
}
