// The "Cover Page" and "Back Page" tabs: the texts, fonts and pictures of the
// cover and back cards. The card drawing reads them straight from these controls.

#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnVect.h"
#include "platform/image/ImageEnView.h"
#include "platform/image/OpenImageEnDialog.h"
#include "platform/widgets/FileDropper.h"

#include <QFileInfo>

void TKNE_MainForm::ConfigureCovers()
{
    // The one open-picture dialog serves both the front and the back picture buttons.
    OpenImageEnDialog = new TOpenImageEnDialog(this);
    OpenImageEnDialog->setObjectName(QStringLiteral("OpenImageEnDialog"));

    // Each entry binds a form member by reference, so the loop below assigns the created dropper
    // to that member and not to a copy.
    const struct
    {
        TFileDropper*& dropper;
        const char* name;
        TImageEnVect* site;
        void (TKNE_MainForm::*handler)(QObject*, const QString&);
    } droppers[] = {
        {FileDropperFrontImage, "FileDropperFrontImage", ImageEnVectFront,
         &TKNE_MainForm::FileDropperFrontImageDrop},
        {FileDropperBackImage, "FileDropperBackImage", ImageEnVectBack,
         &TKNE_MainForm::FileDropperBackImageDrop},
    };
    for (const auto& d : droppers) {
        d.dropper = new TFileDropper(this);
        d.dropper->setObjectName(QString::fromLatin1(d.name));
        // Only files are accepted, because LoadPageImage ignores anything that is not a file.
        d.dropper->SetAllowDir(false);
        d.dropper->SetDropSite(d.site);
        // A drop puts the name into the edit box, loads it as a user change and ticks the matching
        // use-image box.
        connect(d.dropper, &TFileDropper::OnDrop, this, d.handler);
    }
}

// markDirty is true for user actions such as a drop, Enter or the browse button, and false for
// refreshes after a settings or project load, which must not mark the project changed.
void TKNE_MainForm::LoadPageImage(TImageEnVect* view, const QString& fileName, bool markDirty)
{
    // Folders count as missing: only a file can hold a picture.
    if (!QFileInfo(fileName).isFile())
        return;
    view->Clear();
    if (markDirty) {
        // The flags are raised before the load, so even a picture that fails to load counts as a
        // change and a redraw.
        projectDirty = true;
        needsRedraw = true;
    }
    // A picture that does not load leaves the view cleared, and the card prints without it.
    view->LoadFromFile(fileName);
}

void TKNE_MainForm::RefreshCoverImage()
{
    if (CheckBoxUseFirstFrameAsCover->Checked()) {
        // This skips the seek when the cover already holds the start frame and the view's bitmap
        // is still the one stored here; for example, with startFrame 10, coverFrame 10 and a
        // matching key, nothing is done.
        if (coverFrame == startFrame && ImageEnVectFront->Bitmap().cacheKey() == coverPictureKey)
            return;
        const bool found = SeekToFrameAndWait(startFrame);
        // The movie view's bitmap is copied even when the seek failed.
        ImageEnVectFront->AssignBitmap(*ImageEnViewMovie->IEBitmap());
        ImageEnVectFront->Update();
        // -1 keeps the shortcut above from firing next time, so a failed seek is tried again.
        coverFrame = found ? startFrame : -1;
        // The key is taken after the copy, so any later change to the view's bitmap, such as a
        // file load, defeats the shortcut.
        coverPictureKey = ImageEnVectFront->Bitmap().cacheKey();
        return;
    }
    // With the box unticked, the picture named in the edit box is loaded again without marking the
    // project changed.
    LoadPageImage(ImageEnVectFront, EditFrontImageFile->Text(), false);
}

void TKNE_MainForm::RefreshPageImages()
{
    RefreshCoverImage();
    LoadPageImage(ImageEnVectBack, EditBackImageFile->Text(), false);
}

void TKNE_MainForm::TabSheetCoverPageShow(QObject*)
{
    // The cover is refreshed whenever the tab is shown, since the start frame may have moved since
    // the last refresh.
    RefreshCoverImage();
}

// ------------------------------------------------------------------ print check boxes

void TKNE_MainForm::CheckBoxPrintCoverPageClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    // The print info is recalculated because a cover card changes what gets printed.
    RecalcPrintInfo();
}

void TKNE_MainForm::CheckBoxPrintEndPageClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    RecalcPrintInfo();
}

// ------------------------------------------------------------------ texts and fonts

namespace {

// The font dialog starts from the memo's font; true when the memo took a new one.
bool ChooseMemoFont(TFontDialog* dialog, TMemo* memo)
{
    dialog->Font()->Assign(*memo->Font());
    if (!dialog->Execute())
        return false;
    // The font is copied back only when the dialog was accepted; Cancel leaves the memo and the
    // project state untouched.
    memo->Font()->Assign(*dialog->Font());
    return true;
}

} // namespace

void TKNE_MainForm::ButtonFontCoverClick(QObject*)
{
    if (ChooseMemoFont(FontDialog, MemoCoverPage))
        projectDirty = true;
}

void TKNE_MainForm::ButtonFontBackClick(QObject*)
{
    if (ChooseMemoFont(FontDialog, MemoEndPage))
        projectDirty = true;
}

void TKNE_MainForm::OnMemoChange(QObject*)
{
    // No guard: a project load clears the flag at its end.
    projectDirty = true;
}

// ------------------------------------------------------------------ pictures

void TKNE_MainForm::FileDropperFrontImageDrop(QObject*, const QString& fileName)
{
    // The load reads the name back from the edit, so it uses exactly the text the box shows.
    EditFrontImageFile->SetText(fileName);
    LoadPageImage(ImageEnVectFront, EditFrontImageFile->Text(), true);
    CheckBoxUseImageFront->SetChecked(true);
}

void TKNE_MainForm::FileDropperBackImageDrop(QObject*, const QString& fileName)
{
    EditBackImageFile->SetText(fileName);
    LoadPageImage(ImageEnVectBack, EditBackImageFile->Text(), true);
    CheckBoxUseImageBack->SetChecked(true);
}

void TKNE_MainForm::EditFrontImageFileKeyPress(QObject*, QChar& Key)
{
    // Key 13 is Enter; any other key passes through with no load.
    if (Key == QChar(13))
        LoadPageImage(ImageEnVectFront, EditFrontImageFile->Text(), true);
}

void TKNE_MainForm::EditBackImageFileKeyPress(QObject*, QChar& Key)
{
    if (Key == QChar(13))
        LoadPageImage(ImageEnVectBack, EditBackImageFile->Text(), true);
}

void TKNE_MainForm::ButtonFrontImageClick(QObject*)
{
    // A cancelled dialog leaves the edit text and the view as they were.
    if (!OpenImageEnDialog->Execute())
        return;
    EditFrontImageFile->SetText(OpenImageEnDialog->FileName());
    LoadPageImage(ImageEnVectFront, EditFrontImageFile->Text(), true);
}

void TKNE_MainForm::ButtonBackImageClick(QObject*)
{
    if (!OpenImageEnDialog->Execute())
        return;
    EditBackImageFile->SetText(OpenImageEnDialog->FileName());
    LoadPageImage(ImageEnVectBack, EditBackImageFile->Text(), true);
}

void TKNE_MainForm::CheckBoxUseFirstFrameAsCoverClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    needsRedraw = true;
    // Toggling the source redraws the cover at once, either from the start frame or from the named
    // file.
    RefreshCoverImage();
}

void TKNE_MainForm::CheckBoxUseImageFrontClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    needsRedraw = true;
}

void TKNE_MainForm::CheckBoxUseImageBackClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    needsRedraw = true;
}
