// The "Movie Control" tab: opening a movie, its frame ranges, playback between the markers, and the two
// seek primitives through which every movie frame reaches a card.

#include "app/KNE_MainFormMovie.h"

#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "platform/widgets/FileDropper.h"

#include <cmath>
#include <cstdint>

namespace {

// Of the player's 64-bit positions only the low 32 bits count.
int LowWord(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// How many passes of message processing a wait for a sought frame may take.
constexpr int kFrameWaitPasses = 99999;

} // namespace

QString FolderPart(const QString& fileName)
{
    // A backslash is a character of a file name here, not a separator.
    const int separator = fileName.lastIndexOf(QLatin1Char('/'));
    return separator < 0 ? QString() : fileName.left(separator + 1);
}

QString FramesAvailableCaption(int frameCount)
{
    return QStringLiteral(" ") + QString::number(frameCount) + QStringLiteral(" Frames Available");
}

bool IsProjectFileName(const QString& fileName)
{
    // Exactly ".ini": a name ending in ".INI" is taken for a movie.
    return fileName.endsWith(QStringLiteral(".ini"), Qt::CaseSensitive);
}

void TKNE_MainForm::ConfigureMovieControl()
{
    ImageEnViewMovie->SetAutoFit(true);
    ImageEnViewMovie->SetAutoStretch(true);
    ImageEnViewMovie->SetAutoShrink(true);
    connect(ImageEnViewMovie, &TImageEnView::OnDShowNewFrame, this,
            &TKNE_MainForm::ImageEnViewMovieDShowNewFrame);
    connect(ImageEnViewMovie, &TImageEnView::OnDShowEvent, this, &TKNE_MainForm::ImageEnViewMovieDShowEvent);

    FileDropper3 = new TFileDropper(this);
    FileDropper3->setObjectName(QStringLiteral("FileDropper3"));
    FileDropper3->SetAllowDir(true);
    FileDropper3->SetDropSite(acSplitterPanelMain);
    connect(FileDropper3, &TFileDropper::OnDrop, this, &TKNE_MainForm::OnDropMovieFile);
}

void TKNE_MainForm::LoadMovie(const QString& fileName, bool reset)
{
    TIEDirectShow* player = ImageEnViewMovie->DShowParams();
    EndSheetFrames(); // they belong to the movie before
    coverFrame = -1;
    ImageEnViewMovie->Clear();
    if (player->State() == gsRunning) {
        player->StopWhenReady();
        player->Disconnect();
        frameCount = 0;
    }
    player->SetFileInput(fileName);
    player->SetEnableSampleGrabber(true);
    player->SetRenderAudio(false);
    player->SetTimeFormat(requestedTimeFormat);
    // A long movie takes a while to index (and some to copy for exact seeking): the status bar follows.
    bool progressShown = false;
    const QMetaObject::Connection indexing =
        connect(player, &TIEDirectShow::IndexProgress, this, [this, &progressShown](int percent) {
            progressShown = true;
            SetStatusText(QStringLiteral("Reading movie... %1%").arg(percent));
        });
    const QMetaObject::Connection copying =
        connect(player, &TIEDirectShow::CopyProgress, this, [this, &progressShown](int percent) {
            progressShown = true;
            SetStatusText(QStringLiteral("Preparing movie for exact frames... %1%").arg(percent));
        });
    player->Connect();
    disconnect(indexing);
    disconnect(copying);
    if (progressShown)
        SetStatusText(QString());
    player->Seek(0);
    player->Pause();
    player->SetEnableSampleGrabber(true);
    player->SetRenderAudio(false);
    player->SetTimeFormat(requestedTimeFormat);

    needsRedraw = true;
    frameCount = LowWord(player->Duration());
    frameWidth = ImageEnViewMovie->IOParams().Width;
    frameHeight = ImageEnViewMovie->IOParams().Height;
    SetupFrameRanges(reset);
    EditMovieFileName->SetText(fileName);
    if (!loadingProject)
        RecalcPrintInfo();
    RefreshPageImages();
}

void TKNE_MainForm::SetupFrameRanges(bool reset)
{
    for (TBMSpinEdit* spin : {BMSpinEditMovieSlider, BMSpinEditStartFrame, BMSpinEditEndFrame})
        spin->SetMaxValue(frameCount - 1);
    if (BMSpinEditPrintFrames->Value() > frameCount)
        RadioButtonPrintEveryFrame->SetChecked(true);
    else if (frameCount > 500 && reset)
        RadioButtonPrintCustomFrameCount->SetChecked(true);
    GroupBoxFramesAvail->SetCaption(FramesAvailableCaption(frameCount));
    needsRedraw = true;
    if (reset) {
        BMSpinEditStartFrame->SetValue(0);
        BMSpinEditEndFrame->SetValue(frameCount - 1);
        BMSpinEditStartPrintPage->SetValue(0);
        BMSpinEditEndPrintPage->SetValue(0);
        BMSpinEditCurrentPageView->SetValue(1);
    }
}

int TKNE_MainForm::CurrentFrame()
{
    return LowWord(ImageEnViewMovie->DShowParams()->Position());
}

void TKNE_MainForm::SeekToFrame(int frame)
{
    ImageEnViewMovie->DShowParams()->Seek(static_cast<int64_t>(frame));
}

bool TKNE_MainForm::SeekToFrameAndWait(int frame)
{
    waitingForFrame = true;
    // A frame that cannot be decoded never arrives: no use waiting for it.
    if (!ImageEnViewMovie->DShowParams()->Seek(static_cast<int64_t>(frame))) {
        waitingForFrame = false;
        return false;
    }
    // The frame arrives as a posted notification; pumping (rather than sleeping) keeps the window alive
    // and lets Cancel end the wait.
    for (int passes = kFrameWaitPasses; waitingForFrame && passes > 0 && !cancelRequested; --passes)
        Application()->ProcessMessages();
    const bool arrived = !waitingForFrame;
    waitingForFrame = false;
    return arrived;
}

void TKNE_MainForm::ImageEnViewMovieDShowNewFrame(QObject*)
{
    waitingForFrame = false;
    if (newFrameBusy)
        return;
    newFrameBusy = true;
    QImage frame;
    if (ImageEnViewMovie->DShowParams()->GetSample(frame))
        ImageEnViewMovie->IEBitmap()->Assign(frame);
    ImageEnViewMovie->Update();
    const int current = CurrentFrame();
    if (BMSpinEditMovieSlider->Value() != current)
        BMSpinEditMovieSlider->SetValue(current);
    newFrameBusy = false;
    frameWidth = ImageEnViewMovie->IEBitmap()->Width();
    frameHeight = ImageEnViewMovie->IEBitmap()->Height();
    // Frames fetched for cards never stop playback.
    if (renderingPage)
        return;
    const int end = TruncateToInt(BMSpinEditEndFrame->Value());
    if (end >= 1 && CurrentFrame() >= end) {
        ImageEnViewMovie->DShowParams()->Pause();
        SetStatusText(QStringLiteral("Stopped at end of marked region"));
    }
}

void TKNE_MainForm::ImageEnViewMovieDShowEvent(QObject*)
{
    TIEDirectShow* player = ImageEnViewMovie->DShowParams();
    if (player->GetEventCode() != TIEDirectShow::ecComplete)
        return;
    // The real end of the movie: play on from the start marker.
    player->StopWhenReady();
    ButtonRewindClick(ButtonRewind);
    player->Run();
    Application()->ProcessMessages();
}

void TKNE_MainForm::ButtonMoviePlayClick(QObject* Sender)
{
    const int end = TruncateToInt(BMSpinEditEndFrame->Value());
    if (end >= 1 && CurrentFrame() >= end)
        ButtonRewindClick(Sender);
    ImageEnViewMovie->DShowParams()->Run();
}

void TKNE_MainForm::ButtonMovieStopClick(QObject*)
{
    ImageEnViewMovie->DShowParams()->Pause();
}

void TKNE_MainForm::ButtonRewindClick(QObject*)
{
    SeekToFrame(TruncateToInt(BMSpinEditStartFrame->Value()));
}

void TKNE_MainForm::ButtonFFClick(QObject*)
{
    SeekToFrame(TruncateToInt(BMSpinEditEndFrame->Value()));
}

void TKNE_MainForm::ButtonMovieRecordClick(QObject*)
{
    ShowMessage(QStringLiteral("Support for recording movies from within Kinemo is not available yet.\r\n\r\n"
                               "If you want this feature please ask for it on the Quillworks forum.\r\n\r\n"
                               "Thank You!"));
}

void TKNE_MainForm::BMSpinEditMovieSliderChange(QObject*)
{
    if (newFrameBusy || BMSpinEditMovieSlider->Value() == CurrentFrame())
        return;
    newFrameBusy = true;
    SeekToFrame(TruncateToInt(BMSpinEditMovieSlider->Value()));
    newFrameBusy = false;
}

void TKNE_MainForm::ButtonStartFrameClick(QObject*)
{
    BMSpinEditStartFrame->SetValue(BMSpinEditMovieSlider->Value());
    RecalcPrintInfo();
}

void TKNE_MainForm::ButtonEndFrameClick(QObject*)
{
    BMSpinEditEndFrame->SetValue(BMSpinEditMovieSlider->Value());
    RecalcPrintInfo();
}

void TKNE_MainForm::OnMovieSettingsChange(QObject*)
{
    if (ChangesBlocked())
        return;
    RecalcPrintInfo();
    projectDirty = true;
}

void TKNE_MainForm::OnDropMovieFile(QObject*, const QString& fileName)
{
    if (IsProjectFileName(fileName)) {
        if (OpenProject(fileName))
            AddRecentProject(fileName);
        return;
    }
    // Anything else, a folder too, is offered to the player as a movie.
    LoadMovie(fileName, true);
    projectDirty = true;
}

void TKNE_MainForm::EditMovieFileNameKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13))
        return;
    LoadMovie(EditMovieFileName->Text(), true);
    projectDirty = true;
}

void TKNE_MainForm::ButtonBrowseMovieFileClick(QObject*)
{
    const QString current = EditMovieFileName->Text();
    if (!current.isEmpty()) {
        OpenDialog->SetInitialDir(FolderPart(current));
        OpenDialog->SetFileName(current);
    }
    OpenDialog->SetTitle(QStringLiteral("Browse for Movie File"));
    OpenDialog->SetDefaultExt(QStringLiteral(".avi;*.mpg"));
    OpenDialog->SetFilter(QStringLiteral("Movie Files (*.avi;*.mpg)|*.avi;*.mpg|All Files (*.*)|*.*"));
    if (!OpenDialog->Execute())
        return;
    LoadMovie(OpenDialog->FileName(), true);
    projectDirty = true;
}
