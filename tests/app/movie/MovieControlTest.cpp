/*
 * Tests the movie tab of the main window: loading movies into the player, exact seeking, playback
 * between the start and end markers, the marker buttons, the slider, the name edit, file drops and
 * the browse dialog, plus the caption, project-name and folder helpers. Each fixture test shows a
 * RecordingForm that records which projects and movies it is asked to open, while a TDialogScript
 * answers the prompts the test queues and turns any failure it reports into a test failure. Test
 * movies carry their frame numbers in their pictures, which Shown reads back from the view. Frames
 * arrive through the player's notifications, so many checks poll with qWaitFor instead of reading
 * state at once.
 */
#include "app/KNE_MainFormMovie.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "tests/common/FileDrop.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

namespace {

// Default length of the generated test movies, so the spin edits' maximum is 119 and the caption
// reads " 120 Frames Available".
constexpr int kFrames = 120;

// The main window, with the project commands of the files topic recorded instead of run.
class RecordingForm : public TKNE_MainForm
{
public:
    // Arguments in call order, for checks that a drop or key press took the project path or the
    // movie path.
    QStringList projectsOpened;
    QStringList moviesLoaded;

    // Records the name and reports success without opening anything, so a dropped project leaves
    // the loaded movie and frameCount as they were.
    bool OpenProject(const QString& fileName) override
    {
        projectsOpened << fileName;
        return true;
    }
    // Records the name, then still runs the real load, so frame counts, markers and the name edit
    // change as in the program.
    void LoadMovie(const QString& fileName, bool reset) override
    {
        moviesLoaded << fileName;
        TKNE_MainForm::LoadMovie(fileName, reset);
    }
};

class MovieControl : public testing::Test
{
protected:
    // "-none" as the command line; the test waits up to 5 s for the form's started flag before
    // touching it.
    void SetUp() override
    {
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
    }

    // EXPECT_FALSE does not end the test, so an empty name is recorded as a failure and then
    // passed on to the caller.
    QString Movie(const char* extension, int frames = kFrames)
    {
        const QString file = SharedTestMovie(extension, frames);
        EXPECT_FALSE(file.isEmpty());
        return file;
    }

    // Decodes the frame number drawn into the picture the view currently holds, which tells which
    // frame actually reached the screen.
    int Shown() const { return ReadFrameNumber(form.ImageEnViewMovie->IEBitmap()->Image()); }
    TIEDirectShow* Player() { return form.ImageEnViewMovie->DShowParams(); }

    // With frameCount 0 the ranges run from 0 to frameCount - 1, so each spin edit's maximum is
    // -1.
    void ExpectNoMovie()
    {
        EXPECT_EQ(form.frameCount, 0);
        EXPECT_EQ(Player()->Duration(), 0);
        for (TBMSpinEdit* spin :
             {form.BMSpinEditMovieSlider, form.BMSpinEditStartFrame, form.BMSpinEditEndFrame})
            EXPECT_EQ(spin->MaxValue(), -1) << spin->objectName().toStdString();
        EXPECT_EQ(form.GroupBoxFramesAvail->Caption(), QStringLiteral(" 0 Frames Available"));
    }

    // Drags the files over the client area and drops them there.
    void Drop(const QStringList& files)
    {
        ASSERT_TRUE(kinemo::test::DropFiles(form.acSplitterPanelMain, files));
    }

    // Declared before form, so the script is constructed before the form and destroyed after it.
    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    RecordingForm form;
};

// Runs the seek test once per container listed in INSTANTIATE_TEST_SUITE_P.
class MovieControlSeek : public MovieControl, public testing::WithParamInterface<const char*>
{
};

} // namespace

TEST(MovieControlRules, CaptionProjectNamesAndFolders)
{
    // The caption keeps its leading space, including when there are 0 frames.
    EXPECT_EQ(FramesAvailableCaption(250), QStringLiteral(" 250 Frames Available"));
    EXPECT_EQ(FramesAvailableCaption(0), QStringLiteral(" 0 Frames Available"));
    const struct
    {
        const char* name;
        bool project;
    } names[] = {{"/p/trip.ini", true},      {"/p/trip.INI", false}, {"/p/trip.Ini", false},
                 {"/p/trip.ini.avi", false}, {"/p/.ini", true},      {"/p/ini", false}};
    for (const auto& n : names)
        EXPECT_EQ(IsProjectFileName(QString::fromUtf8(n.name)), n.project) << n.name;
    // The folder keeps its trailing slash; a name with no slash has an empty folder.
    EXPECT_EQ(FolderPart("/home/u/clip.avi"), QStringLiteral("/home/u/"));
    // A backslash is part of a name.
    EXPECT_EQ(FolderPart("/home/u/my\\clip.mpg"), QStringLiteral("/home/u/"));
    EXPECT_EQ(FolderPart("clip.avi"), QString());
}

// Every frame of the movie, first and last included, in a shuffled order, read back from the view.
TEST_P(MovieControlSeek, SeekToFrameAndWaitDeliversEveryFrameExactly)
{
    form.LoadMovie(Movie(GetParam()), true);
    ASSERT_EQ(form.frameCount, kFrames);
    EXPECT_EQ(form.frameWidth, 320);
    EXPECT_EQ(form.frameHeight, 240);
    // A load leaves the player paused, not running.
    EXPECT_EQ(Player()->State(), gsPaused);

    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed 11 gives the same shuffled order on every run, so a failing frame can be
    // reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (const int n : order) {
        form.SeekToFrameAndWait(n);
        ASSERT_EQ(Shown(), n) << "after seeking " << n;
        // Each seek must have finished waiting and must agree with the slider and CurrentFrame.
        EXPECT_FALSE(form.waitingForFrame);
        EXPECT_EQ(form.CurrentFrame(), n);
        EXPECT_EQ(form.BMSpinEditMovieSlider->Value(), n);
    }
    // The frame size must stay 320x240 after all 120 seeks.
    EXPECT_EQ(form.frameWidth, 320);
    EXPECT_EQ(form.frameHeight, 240);
}

INSTANTIATE_TEST_SUITE_P(Containers, MovieControlSeek, testing::Values("avi", "mpg"));

TEST_F(MovieControl, LoadMovieSetsUpTheRangesAndShowsTheFirstFrame)
{
    const QString file = Movie("avi");
    form.LoadMovie(file, true);
    EXPECT_EQ(form.frameCount, kFrames);
    for (TBMSpinEdit* spin : {form.BMSpinEditMovieSlider, form.BMSpinEditStartFrame, form.BMSpinEditEndFrame})
        EXPECT_EQ(spin->MaxValue(), kFrames - 1) << spin->objectName().toStdString();
    EXPECT_EQ(form.GroupBoxFramesAvail->Caption(), QStringLiteral(" 120 Frames Available"));
    EXPECT_EQ(form.BMSpinEditStartFrame->Value(), 0);
    EXPECT_EQ(form.BMSpinEditEndFrame->Value(), kFrames - 1);
    EXPECT_EQ(form.EditMovieFileName->Text(), file);
    // The first frame comes later through the new-frame event, not within LoadMovie.
    EXPECT_TRUE(form.needsRedraw);
    // Frame 0 arrives through the new-frame event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 0; }, 5000));

    // Without reset the markers stay where the project put them.
    form.BMSpinEditStartFrame->SetValue(30);
    form.BMSpinEditEndFrame->SetValue(90);
    // Reloading without reset keeps the markers at 30 and 90.
    form.LoadMovie(file, false);
    EXPECT_EQ(form.BMSpinEditStartFrame->Value(), 30);
    EXPECT_EQ(form.BMSpinEditEndFrame->Value(), 90);
}

TEST_F(MovieControl, IndexingShowsItsProgressInTheStatusBarWhileItLasts)
{
    QStringList texts;
    QObject::connect(form.StatusBar, &QStatusBar::messageChanged, form.StatusBar,
                     [&](const QString& text) { texts << text; });
    // An MPEG program stream is copied for exact seeking after its indexing: that shows too.
    form.LoadMovie(Movie("mpg", 600), true);
    ASSERT_EQ(form.frameCount, 600);
    ASSERT_FALSE(texts.isEmpty());
    // The load's first status message is the indexing progress.
    EXPECT_TRUE(texts.front().startsWith(QStringLiteral("Reading movie... "))) << texts.front().toStdString();
    const auto copying = std::find_if(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("Preparing movie for exact frames... "));
    });
    ASSERT_NE(copying, texts.end()) << texts.join('|').toStdString();
    // From the first copy message on, every message except the last is copy progress; the last one
    // clears the bar.
    EXPECT_TRUE(std::all_of(copying, texts.end() - 1, [](const QString& text) {
        return text.startsWith(QStringLiteral("Preparing movie for exact frames... "));
    })) << texts.join('|').toStdString();
    EXPECT_TRUE(form.StatusBar->SimpleText().isEmpty());
    QTest::qWait(50);
    // Still empty 50 ms later, so no late progress message overwrites the cleared bar.
    EXPECT_TRUE(form.StatusBar->SimpleText().isEmpty());
}

TEST_F(MovieControl, SetupFrameRangesResetsMarkersAndPrintPages)
{
    form.BMSpinEditStartPrintPage->SetValue(3);
    form.BMSpinEditEndPrintPage->SetValue(4);
    form.BMSpinEditCurrentPageView->SetValue(2);
    // Without the print options recomputing in between, as during a load.
    form.loadingSettings = true;
    form.frameCount = kFrames;
    // With 120 frames, the markers become 0 and 119, and the print pages are reset.
    form.SetupFrameRanges(true);
    form.loadingSettings = false;
    EXPECT_EQ(form.BMSpinEditEndFrame->Value(), kFrames - 1);
    EXPECT_EQ(form.BMSpinEditStartFrame->Value(), 0);
    // 0 is below the start page's minimum of 1: the spin edit keeps to its limits.
    EXPECT_EQ(form.BMSpinEditStartPrintPage->Value(), form.BMSpinEditStartPrintPage->MinValue());
    EXPECT_EQ(form.BMSpinEditEndPrintPage->Value(), 0);
    // The page view goes back to 1.
    EXPECT_EQ(form.BMSpinEditCurrentPageView->Value(), 1);
}

TEST_F(MovieControl, LongMoviesChooseCustomShortOnesEveryFrame)
{
    form.BMSpinEditPrintFrames->SetValue(40);
    form.RadioButtonPrintEveryFrame->SetChecked(true);
    // 600 frames are more than the 40 asked for, so a reset load switches to "Custom:".
    form.LoadMovie(Movie("avi", 600), true);
    EXPECT_EQ(form.frameCount, 600);
    EXPECT_TRUE(form.RadioButtonPrintCustomFrameCount->Checked());

    // Without reset a long movie leaves the choice alone.
    form.RadioButtonPrintEveryFrame->SetChecked(true);
    form.LoadMovie(Movie("avi", 600), false);
    EXPECT_TRUE(form.RadioButtonPrintEveryFrame->Checked());

    // Fewer frames than "Custom:" asks for: every frame, with or without reset.
    for (const bool reset : {true, false}) {
        form.RadioButtonPrintCustomFrameCount->SetChecked(true);
        // 30 frames are fewer than the 40 asked for, so every frame is chosen either way.
        form.LoadMovie(Movie("avi", 30), reset);
        EXPECT_EQ(form.frameCount, 30);
        EXPECT_TRUE(form.RadioButtonPrintEveryFrame->Checked()) << "reset " << reset;
    }
}

TEST_F(MovieControl, PlaybackStopsAtTheEndMarkerAndPlayRewindsFirst)
{
    form.LoadMovie(Movie("avi"), true);
    form.BMSpinEditStartFrame->SetValue(10);
    form.BMSpinEditEndFrame->SetValue(50);
    // The seek starts playback at 40, between the markers at 10 and 50, so play does not rewind.
    form.SeekToFrameAndWait(40);
    form.ButtonMoviePlay->click();
    EXPECT_EQ(Player()->State(), gsRunning);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.StatusBar->SimpleText() == QStringLiteral("Stopped at end of marked region"); },
        10000));
    EXPECT_EQ(Player()->State(), gsPaused);
    // The player runs on its own thread: on a busy machine the pause lands a few frames after the
    // marker, never before it.
    const int stopped = form.CurrentFrame();
    EXPECT_GE(stopped, 50);
    EXPECT_LE(stopped, 56);
    QTest::qWait(200);
    // Unchanged 200 ms later: the player stays paused after stopping.
    EXPECT_EQ(form.CurrentFrame(), stopped);

    // Play at or past the end marker starts over from the start marker.
    form.SetStatusText(QString());
    form.ButtonMoviePlay->click();
    // Because frame 50 or later is at or past the end marker, play first seeks to the start marker
    // at 10; a frame may already have advanced to 11.
    EXPECT_LE(form.CurrentFrame(), 11);
    EXPECT_GE(form.CurrentFrame(), 10);
    // Frames 10 to 19 show that playback runs on from the start marker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() >= 10 && Shown() < 20; }, 5000));
    form.ButtonMovieStop->click();
    EXPECT_EQ(Player()->State(), gsPaused);
    EXPECT_LT(form.CurrentFrame(), 50);
}

TEST_F(MovieControl, EndMarkerZeroPlaysOnAndLoopsFromTheStartMarker)
{
    form.LoadMovie(Movie("mpg", 30), true);
    form.BMSpinEditStartFrame->SetValue(20);
    form.BMSpinEditEndFrame->SetValue(0);
    // Frame 25 is past the start marker at 20, and an end marker of 0 does not stop playback.
    form.SeekToFrameAndWait(25);
    std::vector<int> seen;
    QObject context;
    QObject::connect(form.ImageEnViewMovie, &TImageEnView::OnDShowNewFrame, &context,
                     [&] { seen.push_back(Shown()); });
    form.ButtonMoviePlay->click();
    EXPECT_GE(form.CurrentFrame(), 25); // no rewind
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto last = std::find(seen.begin(), seen.end(), 29);
            // Frame 29 is the last frame of the 30-frame movie; a later 21 shows that playback
            // went round again from the start marker.
            return last != seen.end() && std::find(last, seen.end(), 21) != seen.end();
        },
        10000))
        << testing::PrintToString(seen);
    EXPECT_EQ(Player()->State(), gsRunning);
    // No "Stopped at end" message appears, because this end stops nothing.
    EXPECT_TRUE(form.StatusBar->SimpleText().isEmpty());
    form.ButtonMovieStop->click();
    EXPECT_EQ(Player()->State(), gsPaused);
}

TEST_F(MovieControl, ButtonsSeekToTheMarkersAndSetThem)
{
    form.LoadMovie(Movie("avi"), true);
    form.BMSpinEditStartFrame->SetValue(12);
    form.BMSpinEditEndFrame->SetValue(77);
    // FF goes to the end marker at 77 and Rewind to the start marker at 12.
    form.ButtonFF->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 77; }, 5000));
    form.ButtonRewind->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 12; }, 5000));

    form.SeekToFrameAndWait(33);
    form.projectDirty = false;
    // The marker buttons take the current frame and mark the project changed.
    form.ButtonStartFrame->click();
    EXPECT_EQ(form.BMSpinEditStartFrame->Value(), 33);
    EXPECT_TRUE(form.projectDirty);
    form.SeekToFrameAndWait(101);
    form.ButtonEndFrame->click();
    EXPECT_EQ(form.BMSpinEditEndFrame->Value(), 101);
}

TEST_F(MovieControl, MovingTheSliderSeeksOnce)
{
    form.LoadMovie(Movie("avi"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 0; }, 5000));
    // Lets frame 0's notification pass before counting begins.
    QTest::qWait(50);
    int notifications = 0;
    QObject context;
    QObject::connect(Player(), &TIEDirectShow::NewFrame, &context, [&] { ++notifications; });
    form.BMSpinEditMovieSlider->SetValue(70);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == 70; }, 5000));
    QTest::qWait(300);
    // One notification for one slider move: the seek is not repeated while the frame arrives.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(form.BMSpinEditMovieSlider->Value(), 70);
    EXPECT_EQ(form.CurrentFrame(), 70);
    EXPECT_FALSE(form.newFrameBusy);
}

TEST_F(MovieControl, DroppedIniOpensAProjectAndAnythingElseLoadsAsAMovie)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("drops")));
    const QString lower = folder.filePath("trip.ini"), upper = folder.filePath("trip.INI");
    for (const QString& name : {lower, upper}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both files hold only a project header and name no movie.
        file.write("[KNE_Project]\r\n");
    }
    form.LoadMovie(Movie("avi"), true);
    form.moviesLoaded.clear();
    form.projectDirty = false;

    Drop({lower});
    EXPECT_EQ(form.projectsOpened, QStringList({lower}));
    EXPECT_TRUE(form.moviesLoaded.isEmpty());
    EXPECT_EQ(form.frameCount, kFrames);

    // The upper-case name is not a project name, so it goes to LoadMovie; it holds no movie, so
    // that load fails.
    Drop({upper});
    EXPECT_EQ(form.projectsOpened, QStringList({lower}));
    EXPECT_EQ(form.moviesLoaded, QStringList({upper}));
    // It is no movie: the one before stays, and so does the project.
    EXPECT_FALSE(form.projectDirty);
    EXPECT_EQ(form.frameCount, kFrames);

    // A folder is offered as a movie too; a real movie opens, and the project has changed.
    Drop({folder.path(), Movie("mpg")});
    EXPECT_EQ(form.moviesLoaded, QStringList({upper, folder.path(), Movie("mpg")}));
    EXPECT_EQ(form.frameCount, kFrames);
    EXPECT_EQ(form.EditMovieFileName->Text(), Movie("mpg"));
    EXPECT_TRUE(form.projectDirty);
}

TEST_F(MovieControl, EnterInTheNameEditLoadsWhatItSays)
{
    form.LoadMovie(Movie("avi"), true);
    form.moviesLoaded.clear();
    form.projectDirty = false;
    form.EditMovieFileName->SetText(QString());
    QTest::keyClick(form.EditMovieFileName, Qt::Key_Return);
    // An empty name is still loaded and marks the project changed, leaving no movie.
    EXPECT_EQ(form.moviesLoaded, QStringList({QString()}));
    EXPECT_TRUE(form.projectDirty);
    ExpectNoMovie();

    // Other keys type into the edit.
    QTest::keyClicks(form.EditMovieFileName, "ab");
    EXPECT_EQ(form.EditMovieFileName->Text(), QStringLiteral("ab"));
    EXPECT_EQ(form.moviesLoaded.size(), 1);

    form.EditMovieFileName->SetText(Movie("mpg"));
    // The keypad Enter loads as well as Return.
    QTest::keyClick(form.EditMovieFileName, Qt::Key_Enter);
    EXPECT_EQ(form.frameCount, kFrames);
}

// A file that is no movie leaves the movie shown before, and says so in the status bar only.
TEST_F(MovieControl, BadInputsLeaveTheMovieBeforeAndShowNoBox)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("bad")));
    QFile original(Movie("avi"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QStringList inputs = {folder.path(), folder.filePath("missing.avi"),
                                write("readme.avi", "Not a movie at all.\n"),
                                write("cut.avi", original.read(4096))};
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        // A good movie is loaded first each time, so the check shows that a failed load keeps the
        // movie shown before it.
        form.LoadMovie(Movie("avi"), true);
        ASSERT_EQ(form.frameCount, kFrames);
        form.LoadMovie(input, true);
        EXPECT_EQ(form.frameCount, kFrames);
        EXPECT_EQ(Player()->Duration(), kFrames);
        EXPECT_EQ(form.EditMovieFileName->Text(), Movie("avi"));
        EXPECT_EQ(form.StatusBar->SimpleText(),
                  QStringLiteral("The movie \"%1\" could not be opened.").arg(input));
    }
    // All four failures together raised no prompt.
    EXPECT_TRUE(script.Prompts().empty());
}

TEST_F(MovieControl, SeekToFrameAndWaitWithoutAMovieFailsWithoutWaiting)
{
    form.LoadMovie(QString(), true);
    // No frame can come: the wait ends at once, before a single pass of message processing.
    int delivered = 0;
    // The queued call counts passes of the event loop: it runs only when events are processed.
    QMetaObject::invokeMethod(
        &form, [&] { ++delivered; }, Qt::QueuedConnection);
    EXPECT_FALSE(form.SeekToFrameAndWait(5));
    EXPECT_FALSE(form.waitingForFrame);
    // Still 0, so SeekToFrameAndWait returned without processing any events.
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(form.frameCount, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

TEST_F(MovieControl, BrowseAsksWithItsTitleAndFilterAndLoadsTheChoice)
{
    const QString movie = Movie("avi");
    form.EditMovieFileName->SetText(QStringLiteral("/videos/holiday/old.avi"));
    script.AnswerOpenFile(movie);
    form.projectDirty = false;
    form.ButtonBrowseMovieFile->click();
    ASSERT_EQ(script.Prompts().size(), 1u);
    const TPromptRecord& prompt = script.Prompts().front();
    EXPECT_EQ(prompt.kind, TPromptRecord::OpenFile);
    EXPECT_EQ(prompt.title, QStringLiteral("Browse for Movie File"));
    EXPECT_EQ(prompt.filter, QStringLiteral("Movie Files (*.avi;*.mpg)|*.avi;*.mpg|All Files (*.*)|*.*"));
    EXPECT_EQ(prompt.defaultExt, QStringLiteral(".avi;*.mpg"));
    // The initial folder is the folder part of the name already in the edit.
    EXPECT_EQ(prompt.initialDir, QStringLiteral("/videos/holiday/"));
    EXPECT_EQ(prompt.fileName, QStringLiteral("/videos/holiday/old.avi"));
    // The filter converted to Qt's form keeps the first pair, with spaces between the patterns.
    EXPECT_EQ(TFileDialogBase::QtNameFilters(prompt.filter).value(0),
              QStringLiteral("Movie Files (*.avi *.mpg)"));
    EXPECT_EQ(form.frameCount, kFrames);
    EXPECT_EQ(form.EditMovieFileName->Text(), movie);
    EXPECT_TRUE(form.projectDirty);

    // Cancel changes nothing.
    script.AnswerOpenFile(QString());
    form.projectDirty = false;
    form.ButtonBrowseMovieFile->click();
    EXPECT_EQ(form.frameCount, kFrames);
    EXPECT_FALSE(form.projectDirty);
}

TEST_F(MovieControl, RecordButtonOnlyExplains)
{
    script.AnswerMessage(mrOk);
    form.ButtonMovieRecord->click();
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(script.Prompts().front().text,
              QStringLiteral("Support for recording movies from within Kinemo is not available yet.\r\n\r\n"
                             "If you want this feature please ask for it on the Quillworks forum.\r\n\r\n"
                             "Thank You!"));
    // Pressing the button loads nothing.
    EXPECT_EQ(form.frameCount, 0);
}

// A picture of the tab with the sample movie loaded, taken from the screen (run under Xvfb with
// KINEMO_TEST_DISPLAY=1 and KINEMO_SCREENSHOT_DIR=folder).
TEST_F(MovieControl, ScreenshotOfTheTabWithAMovie)
{
    const char* dir = std::getenv("KINEMO_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "set KINEMO_SCREENSHOT_DIR to write a picture of the tab";
    const QString sample = QStringLiteral(KINEMO_PROGRAM_DIR "/Projects/Sample.avi");
    form.PageControl->SetActivePage(form.TabSheetMovieControl);
    // Uses the program's own sample if it exists; otherwise a generated movie is used.
    form.LoadMovie(QFile::exists(sample) ? sample : Movie("avi"), true);
    form.BMSpinEditStartFrame->SetValue(10);
    form.BMSpinEditEndFrame->SetValue(120);
    form.SeekToFrameAndWait(42);
    form.activateWindow();
    form.raise();
    // Gives the raised window time to paint before the screen is grabbed.
    QTest::qWait(300);
    const QString file = QStringLiteral("%1/movie-control.png").arg(QString::fromLocal8Bit(dir));
    QScreen* screen = form.screen();
    ASSERT_NE(screen, nullptr);
    // Window id 0 grabs the whole screen, not just the form.
    EXPECT_TRUE(screen->grabWindow(0).save(file));
}
