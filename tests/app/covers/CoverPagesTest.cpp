/*
 * Drives the main window's cover page tab with gtest and QTest. The tests cover the designed
 * control values, drops on the two picture views, the Browse buttons with scripted file dialogs,
 * Enter in the file name edits, reloads, font choice, memo edits, the print check boxes, and
 * taking the cover from a movie frame. Each test starts the form with the "-none" command line and
 * waits for it to start. It then resets projectDirty and needsRedraw before the action under test,
 * so the flags seen afterwards come from that action alone. Pictures are single-colour files
 * written into one shared temporary folder, and colours are compared with a tolerance.
 */
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnVect.h"
#include "platform/image/ImageEnView.h"
#include "platform/image/OpenImageEnDialog.h"
#include "platform/widgets/FileDropper.h"
#include "tests/common/FileDrop.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

namespace {

// The main window with movie and project loads recorded, so a stray drop shows.
class CoverForm : public TKNE_MainForm
{
public:
    // Holds one "movie <name>" or "project <name>" line per load, in call order.
    QStringList loads;

    bool OpenProject(const QString& fileName) override
    {
        // Returns true without opening anything, so no project is really loaded by these tests.
        loads << QStringLiteral("project ") + fileName;
        return true;
    }
    void LoadMovie(const QString& fileName, bool reset) override
    {
        loads << QStringLiteral("movie ") + fileName;
        // The real load still runs, because the first-frame test needs the movie's frames.
        TKNE_MainForm::LoadMovie(fileName, reset);
    }
};

QString Folder()
{
    // Created once per test program and shared by all tests, so each test uses its own file names.
    static const QString folder = QString::fromStdString(kinemo::test::MakeTempFolder("covers")) + "/";
    return folder;
}

// A picture file filled with one colour; the format follows the name.
QString PictureFile(const QString& name, const QColor& colour, QSize size = {64, 48})
{
    const QString path = Folder() + name;
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    // QImage picks the format from the file name's extension. A failed save is reported, but the
    // path is returned anyway.
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

QString DamagedFile(const QString& name)
{
    const QString path = Folder() + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes bytes that do not form a picture under a picture's name, so loading the file fails.
    file.write("\x89PNG\r\n\x1a\n this is not a picture at all");
    return path;
}

// Close to the expected colour: JPEG does not keep it exactly.
bool Near(const QColor& a, const QColor& b)
{
    // Each channel may differ by at most 11; for example, a JPEG red read back as (250, 4, 3)
    // still counts as red.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

QColor Centre(const TImageEnVect* view)
{
    const QImage& picture = view->Bitmap();
    // An empty view gives an invalid QColor instead of reading a pixel of a null image.
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

class CoverPages : public testing::Test
{
protected:
    void SetUp() override
    {
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        // Waits up to 5000 ms for the form to report that it has started, and stops the test if it
        // never does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
        // Start-up may have set the flags, so each test begins from clean flags.
        ClearFlags();
    }

    void ClearFlags()
    {
        form.projectDirty = false;
        form.needsRedraw = false;
    }

    // Drags the file over the view and drops it there, as a file manager does.
    void Drop(QWidget* site, const QString& file)
    {
        // Drops at point (5, 5) of the site widget.
        ASSERT_TRUE(kinemo::test::DropFiles(site, {file}, QPoint(5, 5)));
    }

    // Answers dialogs from queued answers and turns any failure it reports into a gtest failure.
    // It is declared before form, so it is built before the form and destroyed after it.
    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    CoverForm form;
};

} // namespace

TEST_F(CoverPages, DesignedControlsAndComponents)
{
    EXPECT_EQ(form.MemoCoverPage->Lines()->ToStringList(),
              QStringList({QStringLiteral("Welcome to"), QStringLiteral("My Flipbook")}));
    EXPECT_EQ(form.MemoCoverPage->Font()->Name(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.MemoCoverPage->Font()->Height(), -24);
    EXPECT_EQ(form.MemoEndPage->Lines()->ToStringList(),
              QStringList({QStringLiteral("created by"), QStringLiteral("Kinemo"), QStringLiteral("from"),
                           QStringLiteral("Quillworks")}));
    EXPECT_EQ(form.MemoEndPage->Font()->Name(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.MemoEndPage->Font()->Height(), -11);
    for (TMemo* memo : {form.MemoCoverPage, form.MemoEndPage})
        EXPECT_TRUE(memo->document()->defaultTextOption().alignment() & Qt::AlignHCenter);

    // Both views start empty and scale pictures to fit.
    for (TImageEnVect* view : {form.ImageEnVectFront, form.ImageEnVectBack}) {
        EXPECT_TRUE(view->AutoFit());
        EXPECT_TRUE(view->AutoShrink());
        EXPECT_TRUE(view->Bitmap().isNull()) << "views start empty";
    }
    // Each file dropper delivers to its own view and refuses folders.
    EXPECT_EQ(form.FileDropperFrontImage->DropSite(), form.ImageEnVectFront);
    EXPECT_EQ(form.FileDropperBackImage->DropSite(), form.ImageEnVectBack);
    EXPECT_FALSE(form.FileDropperFrontImage->AllowDir());
    EXPECT_FALSE(form.FileDropperBackImage->AllowDir());
    // Found by name, as the property saver and the files look them up.
    EXPECT_EQ(form.findChild<TOpenImageEnDialog*>(QStringLiteral("OpenImageEnDialog")),
              form.OpenImageEnDialog);
    EXPECT_EQ(form.findChild<TImageEnVect*>(QStringLiteral("ImageEnVectFront")), form.ImageEnVectFront);

    // All five boxes start unticked.
    for (TCheckBox* box : {form.CheckBoxPrintCoverPage, form.CheckBoxPrintEndPage, form.CheckBoxUseImageFront,
                           form.CheckBoxUseImageBack, form.CheckBoxUseFirstFrameAsCover})
        EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
    EXPECT_EQ(form.CheckBoxUseImageBack->statusTip(), QStringLiteral("Use an image on back pagecover?"));
    EXPECT_EQ(form.EditFrontImageFile->statusTip(), QStringLiteral("File name of image to use"));
}

TEST_F(CoverPages, DropOnEitherViewFillsTheEditLoadsTicksAndMarksChanged)
{
    // The back case uses JPEG, which is why colours are compared with Near.
    const struct
    {
        TImageEnVect* view;
        TEdit* edit;
        TCheckBox* useImage;
        QString file;
        QColor colour;
    } cases[] = {
        {form.ImageEnVectFront, form.EditFrontImageFile, form.CheckBoxUseImageFront,
         PictureFile("front.png", Qt::red), Qt::red},
        {form.ImageEnVectBack, form.EditBackImageFile, form.CheckBoxUseImageBack,
         PictureFile("back.jpg", Qt::blue), Qt::blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Flags are cleared for each case, so the back case does not see the marks left by the
        // front case.
        ClearFlags();
        Drop(c.view, c.file);
        EXPECT_EQ(c.edit->Text(), c.file);
        // The view's bitmap keeps the file's 64 by 48 pixels even with AutoFit and AutoShrink on.
        EXPECT_EQ(c.view->Bitmap().size(), QSize(64, 48));
        EXPECT_TRUE(Near(Centre(c.view), c.colour));
        EXPECT_TRUE(c.useImage->Checked());
        EXPECT_TRUE(form.projectDirty);
        EXPECT_TRUE(form.needsRedraw);
    }
    // The window's own dropper (movies and projects) never saw these.
    EXPECT_TRUE(form.loads.isEmpty()) << form.loads.join(", ").toStdString();
}

TEST_F(CoverPages, DropOfAFileThatDoesNotLoadStillTicksUseImage)
{
    const QString good = PictureFile("good.png", Qt::green);
    const QString damaged = DamagedFile("damaged.png");
    // Calls the drop handler directly, instead of dropping, to load a known picture first.
    form.FileDropperFrontImageDrop(form.FileDropperFrontImage, good);
    // Unticked so that the following drop has to tick it again.
    form.CheckBoxUseImageFront->SetChecked(false);
    ClearFlags();

    Drop(form.ImageEnVectFront, damaged);
    EXPECT_EQ(form.EditFrontImageFile->Text(), damaged);
    EXPECT_TRUE(form.ImageEnVectFront->Bitmap().isNull())
        << "a picture that does not load leaves the view cleared";
    EXPECT_TRUE(form.CheckBoxUseImageFront->Checked());
    EXPECT_TRUE(form.projectDirty);

    // A name that names nothing: the edit takes it, the view keeps its picture.
    form.FileDropperFrontImageDrop(form.FileDropperFrontImage, good);
    form.CheckBoxUseImageFront->SetChecked(false);
    ClearFlags();
    const QString missing = Folder() + "gone.png";
    form.FileDropperFrontImageDrop(form.FileDropperFrontImage, missing);
    EXPECT_EQ(form.EditFrontImageFile->Text(), missing);
    EXPECT_TRUE(Near(Centre(form.ImageEnVectFront), Qt::green));
    EXPECT_TRUE(form.CheckBoxUseImageFront->Checked());
    EXPECT_TRUE(form.projectDirty) << "through the Use Image click";
}

TEST_F(CoverPages, BrowseLoadsThePictureAndLeavesUseImageAlone)
{
    const QString back = PictureFile("browsed.jpg", Qt::yellow);
    const QString front = PictureFile("browsed.png", Qt::cyan);
    form.CheckBoxUseImageFront->SetChecked(true);
    ClearFlags();
    // Answers are used in order: the back button takes the first, the first front click takes the
    // second, and the empty answer acts as Cancel.
    script.AnswerOpenFile(back).AnswerOpenFile(front).AnswerOpenFile(QString());

    form.ButtonBackImage->click();
    EXPECT_EQ(form.EditBackImageFile->Text(), back);
    EXPECT_TRUE(Near(Centre(form.ImageEnVectBack), Qt::yellow));
    // Browsing loads the picture but does not tick Use Image; the front box checked below was
    // ticked before the test's actions.
    EXPECT_FALSE(form.CheckBoxUseImageBack->Checked());
    EXPECT_TRUE(form.projectDirty);
    EXPECT_TRUE(form.needsRedraw);

    form.ButtonFrontImage->click();
    EXPECT_EQ(form.EditFrontImageFile->Text(), front);
    EXPECT_TRUE(Near(Centre(form.ImageEnVectFront), Qt::cyan));
    EXPECT_TRUE(form.CheckBoxUseImageFront->Checked());

    // Cancel changes nothing.
    ClearFlags();
    // This click gets the third, empty answer.
    form.ButtonFrontImage->click();
    EXPECT_EQ(form.EditFrontImageFile->Text(), front);
    EXPECT_TRUE(Near(Centre(form.ImageEnVectFront), Qt::cyan));
    EXPECT_FALSE(form.projectDirty);

    // The cancelled dialog is recorded too, hence three prompts.
    ASSERT_EQ(script.Prompts().size(), 3u);
    const TPromptRecord& prompt = script.Prompts().front();
    EXPECT_EQ(prompt.kind, TPromptRecord::OpenFile);
    // The filter is checked only at its start and at its end.
    EXPECT_TRUE(prompt.filter.startsWith(QStringLiteral(
        "Common Graphic Files|*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;"
        "*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.avi;*.mpg;*.wmv|All Files|")))
        << prompt.filter.toStdString();
    EXPECT_TRUE(prompt.filter.endsWith(QStringLiteral("|Windows Media Video (WMV)|*.wmv")));
}

TEST_F(CoverPages, EnterLoadsTheTypedNameAndIgnoresNamesOfNothing)
{
    const QString first = PictureFile("typed.png", Qt::magenta);
    form.EditBackImageFile->SetText(first);
    ClearFlags();
    // Return loads the typed name; keypad Enter is tested below.
    QTest::keyClick(form.EditBackImageFile, Qt::Key_Return);
    EXPECT_TRUE(Near(Centre(form.ImageEnVectBack), Qt::magenta));
    EXPECT_TRUE(form.projectDirty);
    EXPECT_TRUE(form.needsRedraw);
    EXPECT_FALSE(form.CheckBoxUseImageBack->Checked());

    // A missing file, a folder and an empty name change nothing at all, not even the flags.
    for (const QString& name : {Folder() + "missing.png", Folder(), QString()}) {
        SCOPED_TRACE(name.toStdString());
        form.EditBackImageFile->SetText(name);
        ClearFlags();
        QTest::keyClick(form.EditBackImageFile, Qt::Key_Enter);
        EXPECT_TRUE(Near(Centre(form.ImageEnVectBack), Qt::magenta));
        EXPECT_FALSE(form.projectDirty);
        EXPECT_FALSE(form.needsRedraw);
    }

    // Other keys reach the edit and load nothing.
    const QString typed = PictureFile("keys.png", Qt::white);
    // The name is typed up to its last character with the cursor at the end, so one more key
    // completes a valid name without Enter being pressed.
    form.EditFrontImageFile->SetText(typed.chopped(1));
    form.EditFrontImageFile->end(false);
    ClearFlags();
    QTest::keyClick(form.EditFrontImageFile, typed.back().toLatin1());
    EXPECT_EQ(form.EditFrontImageFile->Text(), typed);
    // Nothing loads, although the edit now names an existing picture.
    EXPECT_TRUE(form.ImageEnVectFront->Bitmap().isNull());
    EXPECT_FALSE(form.projectDirty);
}

TEST_F(CoverPages, RefreshPageImagesReloadsBothFilesWithoutMarkingChanges)
{
    const QString front = PictureFile("saved-front.png", Qt::darkGreen);
    const QString back = PictureFile("saved-back.jpg", Qt::darkBlue);
    form.EditFrontImageFile->SetText(front);
    form.EditBackImageFile->SetText(back);
    // The flags stay clear, because a reload is not a user change.
    form.RefreshPageImages();
    EXPECT_TRUE(Near(Centre(form.ImageEnVectFront), Qt::darkGreen));
    EXPECT_TRUE(Near(Centre(form.ImageEnVectBack), Qt::darkBlue));
    EXPECT_FALSE(form.projectDirty);
    EXPECT_FALSE(form.needsRedraw);

    // A file that vanished since: the view keeps what it showed.
    QFile::remove(back);
    form.RefreshPageImages();
    EXPECT_TRUE(Near(Centre(form.ImageEnVectBack), Qt::darkBlue));
}

TEST_F(CoverPages, FontButtonsStartFromTheMemoFontAndTakeTheChoiceOnOk)
{
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(20);
    chosen.setBold(true);
    // The font dialog answers first with chosen, then with nothing, which acts as Cancel.
    script.AnswerFont(chosen).AnswerFont(std::nullopt);

    form.ButtonFontCover->click();
    EXPECT_EQ(form.MemoCoverPage->Font()->Name(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(form.MemoCoverPage->Font()->Size(), 20);
    EXPECT_TRUE(form.MemoCoverPage->Font()->Style() & TFont::fsBold);
    EXPECT_EQ(QFontInfo(form.MemoCoverPage->font()).family(), QStringLiteral("DejaVu Serif"))
        << "the memo shows its new font";
    EXPECT_TRUE(form.projectDirty);
    EXPECT_FALSE(form.needsRedraw) << "a font alone does not redraw the preview";

    ClearFlags();
    // The end page's dialog gets the empty answer, so its memo keeps the designed font.
    form.ButtonEndFont->click();
    EXPECT_EQ(form.MemoEndPage->Font()->Name(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.MemoEndPage->Font()->Height(), -11);
    EXPECT_FALSE(form.projectDirty) << "Cancel changes nothing";

    ASSERT_EQ(script.Prompts().size(), 2u);
    EXPECT_EQ(script.Prompts()[0].kind, TPromptRecord::Font);
    EXPECT_EQ(script.Prompts()[0].text, QStringLiteral("MS Sans Serif")) << "starts from the memo's font";
}

TEST_F(CoverPages, MemoChangeMarksTheProjectEvenDuringLoads)
{
    // Loops over pointers to the two loading flags and sets one at a time.
    for (bool TKNE_MainForm::*flag : {&TKNE_MainForm::loadingProject, &TKNE_MainForm::loadingSettings}) {
        ClearFlags();
        form.*flag = true;
        form.MemoCoverPage->SetText(QStringLiteral("Holiday\n2026"));
        EXPECT_TRUE(form.projectDirty);
        ClearFlags();
        form.MemoEndPage->Lines()->Add(QStringLiteral("and friends"));
        EXPECT_TRUE(form.projectDirty);
        form.*flag = false;
    }
    // Memo edits never ask for a redraw.
    EXPECT_FALSE(form.needsRedraw);
}

TEST_F(CoverPages, PrintCheckBoxesAddAndRemoveCardsUnderTheGuard)
{
    // Counts cards by their special kind: 1 for covers and 2 for end pages, as the checks below
    // show.
    const auto specials = [this](int kind) {
        return std::count_if(form.cards.begin(), form.cards.end(),
                             [kind](const VirtualCard& card) { return card.special == kind; });
    };
    // With two copies, each printed page kind yields two cards.
    form.BMSpinEditCopies->SetValue(2);
    // Recomputes copies from the spin edit before the card counts depend on it.
    form.RecalcPrintInfo();
    ASSERT_EQ(form.copies, 2);
    ClearFlags();
    form.CheckBoxPrintCoverPage->SetChecked(true);
    EXPECT_TRUE(form.projectDirty);
    EXPECT_EQ(specials(1), 2) << "one cover per copy";
    EXPECT_EQ(specials(2), 0);
    form.CheckBoxPrintEndPage->SetChecked(true);
    EXPECT_EQ(specials(2), 2);
    form.CheckBoxPrintCoverPage->SetChecked(false);
    EXPECT_EQ(specials(1), 0);

    // While a project loads the handlers return at once.
    form.loadingProject = true;
    ClearFlags();
    // Outside a load, each of these four changes would mark the project.
    form.CheckBoxPrintEndPage->SetChecked(false);
    form.CheckBoxUseImageFront->SetChecked(true);
    form.CheckBoxUseImageBack->SetChecked(true);
    form.CheckBoxUseFirstFrameAsCover->SetChecked(true);
    EXPECT_FALSE(form.projectDirty);
    EXPECT_FALSE(form.needsRedraw);
    EXPECT_EQ(specials(2), 2) << "recomputed by whoever started the load";
    form.loadingProject = false;

    // With the guard off again, a change marks the project and asks for a redraw.
    ClearFlags();
    form.CheckBoxUseImageBack->SetChecked(false);
    EXPECT_TRUE(form.projectDirty);
    EXPECT_TRUE(form.needsRedraw);
}

// The cover picture taken from the movie follows the start marker.
TEST_F(CoverPages, FirstFrameAsCoverFollowsTheStartMarker)
{
    // Uses a shared 60-frame AVI; ReadFrameNumber below reads which frame a bitmap shows.
    const QString movie = SharedTestMovie(QStringLiteral("avi"), 60);
    ASSERT_FALSE(movie.isEmpty());
    form.LoadMovie(movie, true);
    ASSERT_EQ(form.frameCount, 60);
    const QString picture = PictureFile("cover.png", Qt::red);
    form.EditFrontImageFile->SetText(picture);
    // Loads the picture into the front view, so that the tick below visibly replaces it.
    form.RefreshCoverImage();
    ASSERT_TRUE(Near(Centre(form.ImageEnVectFront), Qt::red));

    form.BMSpinEditStartFrame->SetValue(12);
    // Applies the spin edit value to startFrame.
    form.RecalcPrintInfo();
    ASSERT_EQ(form.startFrame, 12);
    ClearFlags();
    form.CheckBoxUseFirstFrameAsCover->SetChecked(true);
    // The front view now shows frame 12, the start marker, instead of the file's picture.
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 12);
    EXPECT_TRUE(form.projectDirty);
    EXPECT_TRUE(form.needsRedraw);
    EXPECT_FALSE(form.CheckBoxUseImageFront->Checked()) << "drawing the picture still needs Use Image";

    // Elsewhere in the movie, then the Cover Page tab comes into view.
    form.SeekToFrameAndWait(40);
    // Cleared, so the frame seen next has to come from activating the tab.
    form.ImageEnVectFront->Clear();
    form.PageControl->SetActivePage(form.TabSheetCoverPage);
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 12);
    EXPECT_EQ(form.CurrentFrame(), 12) << "the movie stays at the cover's frame";

    // A new start marker: the refresh before each sheet takes the new frame.
    form.BMSpinEditStartFrame->SetValue(33);
    form.RecalcPrintInfo();
    form.RefreshCoverImage();
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 33);

    // Unticked with an empty file name: the frame stays in the view.
    form.EditFrontImageFile->clear();
    form.CheckBoxUseFirstFrameAsCover->SetChecked(false);
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 33);
    // Unticked with a picture file: the file comes back.
    form.EditFrontImageFile->SetText(picture);
    form.RefreshCoverImage();
    EXPECT_TRUE(Near(Centre(form.ImageEnVectFront), Qt::red));
}

// No movie: the wait for the frame runs out and the cover takes what the movie view holds (nothing).
TEST_F(CoverPages, FirstFrameAsCoverWithoutAMovieTakesTheEmptyMovieView)
{
    form.FileDropperFrontImageDrop(form.FileDropperFrontImage, PictureFile("before.png", Qt::red));
    ASSERT_FALSE(form.ImageEnVectFront->Bitmap().isNull());
    form.CheckBoxUseFirstFrameAsCover->SetChecked(true);
    EXPECT_TRUE(form.ImageEnVectFront->Bitmap().isNull());
    // The wait has ended, so nothing is left waiting for a frame.
    EXPECT_FALSE(form.waitingForFrame);
}
