// The "Movie Control" tab: opening a movie, its frame ranges, playback between the markers, and the two
// seek primitives through which every movie frame reaches a card.

#include "app/KNE_MainFormMovie.h"

#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "platform/widgets/FileDropper.h"

#include <QFileInfo>
#include <QKeySequence>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Of the player's 64-bit positions only the low 32 bits count.
int LowWord(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// How many passes of message processing a wait for a sought frame may take.
constexpr int kFrameWaitPasses = 99999;

// A run that ends by itself has nobody to press CANCEL: a seek that keeps decoding gives up once it has
// taken as long as decoding the whole movie at 25 frames a second (large pictures on a slow machine), and
// never before ten minutes.
std::chrono::milliseconds UnattendedSeekBound(int frames)
{
    return std::max<std::chrono::milliseconds>(std::chrono::minutes(10),
                                               std::chrono::milliseconds(40) * frames);
}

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
    // A frame far from a keyframe takes long to decode: the window stays alive and CANCEL ends the wait.
    ImageEnViewMovie->DShowParams()->SetSeekWaitHandler([this](int frame, std::chrono::milliseconds waited) {
        SetStatusText(QStringLiteral("Reading frame %1 ...").arg(frame));
        Application()->ProcessMessages();
        return !cancelRequested && !(unattendedRun && waited > UnattendedSeekBound(frameCount));
    });

    FileDropper3 = new TFileDropper(this);
    FileDropper3->setObjectName(QStringLiteral("FileDropper3"));
    FileDropper3->SetAllowDir(true);
    FileDropper3->SetDropSite(acSplitterPanelMain);
    connect(FileDropper3, &TFileDropper::OnDrop, this, &TKNE_MainForm::OnDropMovieFile);
}

namespace {

// The window while a movie opens: CANCEL (or Escape) in place of PREVIEW, and nothing that needs a movie
// (printing, playback) until it is open; every tab, the menu and the movie choice stay in the user's hands.
// Put back as it was, which also serves an opening that another one interrupts.
class MovieOpeningUi
{
public:
    explicit MovieOpeningUi(TKNE_MainForm& form)
        : form_(form), cancelVisible_(form.ButtonCancel->isVisible()),
          previewVisible_(form.ButtonPreview->isVisible()), cancelShortcut_(form.ButtonCancel->shortcut()),
          cancelRequested_(form.cancelRequested)
    {
        ++form_.movieOpenings;
        for (QWidget* control : Controls())
            enabled_.push_back(control->isEnabled());
        for (QWidget* control : Controls())
            control->setEnabled(false);
        form_.ButtonCancel->setShortcut(QKeySequence(Qt::Key_Escape));
        form_.ButtonCancel->setVisible(true);
        form_.ButtonPreview->setVisible(false);
    }
    ~MovieOpeningUi()
    {
        --form_.movieOpenings;
        const std::vector<QWidget*> controls = Controls();
        for (size_t i = 0; i < controls.size(); ++i)
            controls[i]->setEnabled(enabled_[i]);
        form_.ButtonCancel->setShortcut(cancelShortcut_);
        form_.ButtonCancel->setVisible(cancelVisible_);
        form_.ButtonPreview->setVisible(previewVisible_);
        // A CANCEL meant for the opening ends nothing else.
        form_.cancelRequested = cancelRequested_;
    }
    MovieOpeningUi(const MovieOpeningUi&) = delete;
    MovieOpeningUi& operator=(const MovieOpeningUi&) = delete;

private:
    std::vector<QWidget*> Controls() const
    {
        return {form_.ButtonPrint,           form_.ButtonPrintCurrent, form_.ButtonMoviePlay,
                form_.ButtonMovieStop,       form_.ButtonRewind,       form_.ButtonFF,
                form_.BMSpinEditMovieSlider, form_.ButtonStartFrame,   form_.ButtonEndFrame};
    }

    TKNE_MainForm& form_;
    const bool cancelVisible_, previewVisible_;
    const QKeySequence cancelShortcut_;
    const bool cancelRequested_;
    std::vector<bool> enabled_;
};

} // namespace

void TKNE_MainForm::LoadMovie(const QString& fileName, bool reset)
{
    TIEDirectShow* player = ImageEnViewMovie->DShowParams();
    const int opening = ++movieOpenSerial;
    // The movie shown stays until the new one is open: it only stops playing.
    if (player->State() == gsRunning)
        player->Pause();
    player->SetFileInput(fileName);
    player->SetEnableSampleGrabber(true);
    player->SetRenderAudio(false);
    player->SetTimeFormat(requestedTimeFormat);
    // A long movie takes a while to read (and some to copy for exact seeking): the status bar follows.
    TIEDirectShow::OpenOutcome outcome;
    {
        MovieOpeningUi busy(*this);
        const QString name = QFileInfo(fileName).fileName();
        const QMetaObject::Connection indexing = connect(
            player, &TIEDirectShow::IndexProgress, this, [this, name](int percent, int framesFound) {
                SetStatusText(
                    QStringLiteral("Reading movie... %1% of \"%2\", %3 frames found (CANCEL or Escape stops it)")
                        .arg(QString::number(percent), name, QString::number(framesFound)));
            });
        const QMetaObject::Connection copying =
            connect(player, &TIEDirectShow::CopyProgress, this, [this](int percent) {
                SetStatusText(QStringLiteral("Preparing movie for exact frames... %1%").arg(percent));
            });
        outcome = player->Connect();
        disconnect(indexing);
        disconnect(copying);
    }
    // Another opening started meanwhile took over, and reports for itself.
    if (opening != movieOpenSerial)
        return;
    movieProblem.clear();
    movieReadFailed = false;
    if (outcome != TIEDirectShow::OpenOutcome::Opened) {
        const QString failure = player->OpenFailure();
        movieReadFailed = !failure.isEmpty();
        movieProblem = outcome == TIEDirectShow::OpenOutcome::Cancelled
                           ? QStringLiteral("Opening the movie \"%1\" was cancelled.").arg(fileName)
                       : movieReadFailed
                           ? QStringLiteral("The movie \"%1\" could not be read: %2.").arg(fileName, failure)
                           : QStringLiteral("The movie \"%1\" could not be opened.").arg(fileName);
        if (!fileName.isEmpty())
            SetStatusText(movieProblem);
        // Everything stays as it was before the movie was asked for, unless no movie is what was asked
        // for, or a project that names this movie is being loaded: that shows no movie.
        if (!fileName.isEmpty() && !loadingProject)
            return;
        player->Disconnect();
    } else {
        SetStatusText(QString());
    }
    EndSheetFrames(); // they belong to the movie before
    coverFrame = -1;
    ImageEnViewMovie->Clear();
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

void TKNE_MainForm::LoadChosenMovie(const QString& fileName)
{
    const int opening = movieOpenSerial + 1;
    LoadMovie(fileName, true);
    // Another movie chosen while this one opened has been dealt with by its own handler.
    if (opening != movieOpenSerial)
        return;
    // A movie that did not open left the project as it was.
    if (!fileName.isEmpty() && !movieProblem.isEmpty()) {
        if (movieReadFailed)
            ShowMessage(movieProblem);
        return;
    }
    projectDirty = true;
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
    // A slow seek runs the event loop while it waits, where a notification of a frame before this one can
    // end the wait: the view then takes the frame the seek has decoded, which is this one.
    if (!waitingForFrame)
        ImageEnViewMovieDShowNewFrame(nullptr);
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
    if (movieOpenings > 0)
        return;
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
    LoadChosenMovie(fileName);
}

void TKNE_MainForm::EditMovieFileNameKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13))
        return;
    LoadChosenMovie(EditMovieFileName->Text());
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
    LoadChosenMovie(OpenDialog->FileName());
}
