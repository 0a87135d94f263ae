/*
 * Checks the image-open dialog in three ways: the filter text it offers, the Qt file dialog it
 * builds with a preview of the file under the cursor, and how Execute asks through the scripted
 * dialog layer. The filter is checked in two forms: Qt's ";;"-separated name filters, and the
 * "|"-joined label and pattern form that the dialog script records.
 */
#include "platform/image/OpenImageEnDialog.h"

#include "platform/image/ImageEnVect.h"
#include "platform/image/ImageLoader.h"
#include "platform/vcl/Dialogs.h"
#include "tests/platform/image/ImageFixtures.h"

#include <QFileDialog>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace kinemo::test;

namespace {

TEST(OpenImageFilter, ListsEveryFileTypeInQtSyntax)
{
    // Qt separates name filters with ";;", so splitting gives one entry per file type, 22 in all,
    // with the combined list first and All Files second.
    const QStringList entries = OpenImageFilterText().split(";;");
    ASSERT_EQ(entries.size(), 22);
    EXPECT_EQ(entries[0],
              "Common Graphic Files (*.tif *.gif *.jpg *.pcx *.bmp *.ico *.cur *.png *.wmf *.emf *.tga "
              "*.pxm *.wbmp *.jp2 *.j2k *.dcx *.crw *.avi *.mpg *.wmv)");
    EXPECT_EQ(entries[1], "All Files (*)");
    EXPECT_EQ(entries[4], "JPEG Bitmap (JPG;JPEG;JPE) (*.jpg *.jpeg *.jpe)");
    EXPECT_EQ(entries[16], "JPEG2000 Code Stream (J2K;JPC;J2C) (*.j2k *.jpc *.j2c)");
    EXPECT_EQ(entries[21], "Windows Media Video (WMV) (*.wmv)");
    // The label list, as the user reads it.
    EXPECT_EQ(OpenImageFilterEntries()[13].label, "Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM)");
    EXPECT_EQ(OpenImageFilterEntries()[20].patterns, "*.mpeg;*.mpg");
}

TEST(OpenImageEnDialog, RealDialogCarriesFilterAndPreviewsThePictureUnderTheCursor)
{
    TOpenImageEnDialog dialog;
    EXPECT_EQ(dialog.Filter(), OpenImageFilterText());
    // Index 5 selects entries[4], JPEG, as the built dialog shows below, so the filter index
    // counts from one.
    dialog.SetFilterIndex(5);
    const QString picture = SaveWithQt(MakeTestPicture(64, 48), "preview.png");
    dialog.SetInitialDir(QFileInfo(picture).absolutePath());

    // The dialog is made with no parent, so the unique_ptr owns it and deletes it at the end of
    // the test.
    std::unique_ptr<QFileDialog> fileDialog(dialog.CreateFileDialog(nullptr));
    EXPECT_EQ(fileDialog->nameFilters().size(), 22);
    EXPECT_EQ(fileDialog->selectedNameFilter(), "JPEG Bitmap (JPG;JPEG;JPE) (*.jpg *.jpeg *.jpe)");
    EXPECT_EQ(fileDialog->fileMode(), QFileDialog::ExistingFile);

    auto* preview = fileDialog->findChild<TImageEnVect*>("ImageEnPreview");
    ASSERT_NE(preview, nullptr);
    // Emitting currentChanged by hand acts as the user moving the cursor: a file loads into the
    // preview at its own size, and a folder clears the preview.
    emit fileDialog->currentChanged(picture);
    EXPECT_EQ(preview->Bitmap().size(), QSize(64, 48));
    emit fileDialog->currentChanged(QFileInfo(picture).absolutePath());
    EXPECT_TRUE(preview->Bitmap().isNull());

    // Movies are not opened just because the cursor passed over them.
    int movieLoads = 0;
    // A counting loader replaces the movie frame loader, so any attempt by the preview to open a
    // movie shows up in movieLoads; the real loader is set back at the end.
    kinemo::image::SetMovieFrameLoader([&movieLoads](const QString&) {
        ++movieLoads;
        return kinemo::image::ImageLoadResult{MakeTestPicture(4, 4), QString()};
    });
    const QString movie = TempFilePath("clip.avi");
    // The file only has to exist under a movie name; the count of zero shows that the preview
    // never called the loader for it.
    WriteAll(movie, "RIFF");
    emit fileDialog->currentChanged(movie);
    EXPECT_EQ(movieLoads, 0);
    kinemo::image::SetMovieFrameLoader(kinemo::image::LoadMovieFirstFrame);
}

TEST(OpenImageEnDialog, AsksThroughTheDialogLayer)
{
    TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    // Answers are used in order: the first Execute gets the path, and the second gets an empty
    // string, which Execute reports as false with no file name.
    script.AnswerOpenFile("/pictures/cover.jpg").AnswerOpenFile("");

    TOpenImageEnDialog dialog;
    dialog.SetInitialDir("/pictures");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/pictures/cover.jpg");

    TOpenImageEnDialog cancelled;
    EXPECT_FALSE(cancelled.Execute());
    EXPECT_TRUE(cancelled.FileName().isEmpty());

    ASSERT_EQ(script.Prompts().size(), 2u);
    const TPromptRecord& asked = script.Prompts()[0];
    EXPECT_EQ(asked.kind, TPromptRecord::OpenFile);
    EXPECT_EQ(asked.initialDir, "/pictures");
    // Recorded in the class library's form: labels and patterns joined by "|".
    EXPECT_TRUE(asked.filter.startsWith("Common Graphic Files|*.tif;*.gif;*.jpg;*.pcx;"))
        << asked.filter.toStdString();
    EXPECT_TRUE(asked.filter.contains(
        "|All Files|*|TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)|*.tif;*.tiff;*.fax;*.g3n;*.g3f|"));
    EXPECT_TRUE(asked.filter.endsWith("|Windows Media Video (WMV)|*.wmv"));
    // 22 entries give 44 fields (a label and its patterns each), which are joined by 43
    // separators.
    EXPECT_EQ(asked.filter.count('|'), 43);
}

} // namespace
