#pragma once

// The main window: its state, start-up, command line, status bar, closing and
// log-off, and the card sequence. The operations of the other topics (movie,
// rendering and printing, cover and back cards, files and settings, wizard,
// help) are declared here; their bodies live in files of their own.

#include "app/CardDrawing.h"
#include "app/CardSequence.h"
#include "app/FrameStore.h"
#include "app/GmLabelPrinter.h"
#include "platform/image/ImageEnVect.h"
#include "platform/media/IEDirectShow.h"
#include "platform/os/ScratchFile.h"
#include "platform/preview/GmPrintingSystem.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/AppControls.h"
#include "platform/widgets/BMSpinEdit.h"
#include "support/ZqConfigManager.h"
#include "ui_KNE_MainForm.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TFileDropper;
class TINIMenuStorage;
class TImageEnVect;
class TMRU;
class TOpenImageEnDialog;
class TrsIniData;
class TrsPropSaver;
class TrsStorage;

class TKNE_MainForm : public TForm, public Ui::KNE_MainForm
{
    Q_OBJECT

public:
    explicit TKNE_MainForm(QWidget* owner = nullptr);
    ~TKNE_MainForm() override;

    // ---- Non-visual components of the form (created by the constructor) ----
    TOpenDialog* OpenDialog = nullptr;
    TSaveDialog* SaveDialog = nullptr;
    TFontDialog* FontDialog = nullptr;
    TFontDialog* FontDialogPageNumbers = nullptr; // only holds the card-number font
    TPrintDialog* PrintDialog = nullptr;
    TPrinterSetupDialog* PrinterSetupDialog = nullptr;
    TTimer* TimerDrawCurrent = nullptr;
    TFileDropper* FileDropper3 = nullptr; // movies and projects dropped anywhere on the client area
    TOpenImageEnDialog* OpenImageEnDialog = nullptr; // cover and back pictures
    TFileDropper* FileDropperFrontImage = nullptr;   // pictures dropped on ImageEnVectFront
    TFileDropper* FileDropperBackImage = nullptr;    // pictures dropped on ImageEnVectBack
    // Slots for components that other layers provide, added by their topics:
    //   rsStorage/rsIniData/rsPropSaver, rsStorageProject/rsIniDataProject/rsPropSaverProject,
    //   rsStorageCardStock/rsIniDataCardStock/rsPropSaverCardStock, MRU/INIMenuStorageMRU (files);
    // The placeholders in the form description are plain widgets that those topics replace.
    TGmLabelPrinter* GmLabelPrinter = nullptr; // places the cards of a sheet on GmPreview
    // Settings, project and card-stock template files, and the recent projects.
    TrsStorage* rsStorage = nullptr;
    TrsIniData* rsIniData = nullptr;
    TrsPropSaver* rsPropSaver = nullptr;
    TrsStorage* rsStorageProject = nullptr;
    TrsIniData* rsIniDataProject = nullptr;
    TrsPropSaver* rsPropSaverProject = nullptr;
    TrsStorage* rsStorageCardStock = nullptr;
    TrsIniData* rsIniDataCardStock = nullptr;
    TrsPropSaver* rsPropSaverCardStock = nullptr;
    TMRU* MRU = nullptr;
    TINIMenuStorage* INIMenuStorageMRU = nullptr;

    // ---- State of the window (all touched on the user-interface thread only) ----
    QString exeDir;    // program folder, with trailing separator
    QString configDir; // configuration folder, with trailing separator
    bool portable = false;
    QString templatesDir; // exeDir + "CardStockTemplates/"
    QString projectsDir;  // configDir + "Projects/"
    ZqConfigManager<ConfigEntry> templateCatalogue;
    std::unique_ptr<TGmLabelTemplateInfo> templateInfo;
    bool started = false;
    bool loadingSettings = false;
    bool loadingProject = false;
    bool recalcBusy = false;
    bool renderingPage = false;
    bool printing = false;
    bool cancelRequested = false;
    int frameCount = 0;
    int labelsPerPage = 0;
    int copies = 0;
    int pageCount = 0;
    int totalCards = 0;
    int firstPrintPage = 0;
    int lastPrintPage = 0;
    int pagesToPrint = 0;
    int cardsToPrint = 0;
    std::vector<VirtualCard> cards;
    FrameStep frameStep{0, 1};
    int startFrame = 0;
    // The movie frame the cover picture was taken from, and the picture's key then: every sheet refreshes
    // the cover, and while neither has changed it is not taken again (a seek back to the start frame for
    // every sheet would make a print run decode its frames from there again).
    int coverFrame = -1;
    qint64 coverPictureKey = 0;
    int firstLabelIndex = 0;
    int currentPage = 1;
    int lastDrawnPage = -1;
    bool testPageMode = false;
    int frameWidth = 0;
    int frameHeight = 0;
    TIETimeFormat requestedTimeFormat = tfFrame;
    bool newFrameBusy = false;
    bool waitingForFrame = false;
    // Movie openings running (one, or one that another interrupts) and the number of the latest one.
    int movieOpenings = 0;
    int movieOpenSerial = 0;
    // Why the last movie asked for is not the one shown (cancelled, or it did not open); empty once it is.
    QString movieProblem;
    bool movieReadFailed = false;
    double customPaperWidth = 0.0;
    double customPaperHeight = 0.0;
    bool projectDirty = false;
    bool templateDirty = false;
    bool needsRedraw = false;
    // Why the sheet on show is not complete (the card stock cannot be drawn on, a frame could not be
    // read); empty when its render drew every card.
    QString renderError;
    QString projectFile;
    // The movie name as the open project's file holds it (a name beside the project stays one).
    QString readMovieName;
    QString templateFile;
    bool forceClose = false;
    // The frames of the sheets being rendered, read ahead for drawing them; null outside a render.
    std::shared_ptr<TSheetFrames> sheetFrames;
    qsizetype sheetFramesMemoryBytes = TFrameStore::kDefaultMemoryBytes;
    // Its frames read on decoders of their own, side by side; null where the player reads them alone.
    std::shared_ptr<kinemo::media::TFrameReadAhead> sheetReadAhead;
    // The memory the system has available when a render starts, which bounds the frames' file in memory.
    std::function<qint64()> availableMemoryBytes = [] { return os::AvailableMemoryBytes(); };
    bool sessionEnded = false; // the desktop session has ended: closing asks nothing

    // The program's arguments (without the program name); the constructor takes
    // them from the application.
    QStringList commandLine;
    // The command line ends the run ("-exit"): from the first show on, no box waits for a click
    // and closing cannot be refused.
    bool unattendedRun = false;

    // True while change handlers must return at once (guard rule).
    bool ChangesBlocked() const { return !started || loadingSettings || loadingProject; }
    // A sheet is being drawn or printed (the preview, the timer, a print run or the test page); the
    // drawing pumps messages, so every command that draws or prints waits for it.
    bool SheetBusy() const { return renderingPage || printing || testPageMode; }

    // ---- Start-up, command line, status bar, closing ----
    void FormShow(QObject* Sender);
    void FirstShowStartup();
    void ProcessCommandLine();
    void ExitItemClick(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    // Log-off or shutdown: the session manager asks to save (the settings are written, and the
    // save prompts appear only when it lets the program ask); then the session ends and the
    // window closes without asking.
    void WMQueryEndSession(bool mayAsk);
    void WMEndSession();
    void SetStatusText(const QString& text);
    void ShowHint(QObject* Sender);
    void acSplitterPanelTopResize(QObject* Sender);

    // ---- Card sequence ----
    void RecalcPrintInfo();
    void BMSpinEditCopiesChange(QObject* Sender);

    // ---- Movie control ----
    // The window takes input while the movie opens, and CANCEL ends the opening; a movie that does not
    // open leaves everything as it was (movieProblem says why), except that a project's movie, or no movie
    // asked for, shows no movie.
    virtual void LoadMovie(const QString& fileName, bool reset);
    // A movie the user chose (dropped, typed or browsed for): the project changes only when it opens (or
    // no movie was asked for), and a read that failed is told in a box.
    void LoadChosenMovie(const QString& fileName);
    void SetupFrameRanges(bool reset);
    int CurrentFrame();
    void SeekToFrame(int frame);
    // True once the movie view holds the frame; false when it cannot be read or the wait was cancelled.
    bool SeekToFrameAndWait(int frame);
    void OnDropMovieFile(QObject* Sender, const QString& fileName);
    void ButtonBrowseMovieFileClick(QObject* Sender);
    void EditMovieFileNameKeyPress(QObject* Sender, QChar& Key);
    void ButtonMoviePlayClick(QObject* Sender);
    void ButtonMovieStopClick(QObject* Sender);
    void ButtonRewindClick(QObject* Sender);
    void ButtonFFClick(QObject* Sender);
    void ButtonMovieRecordClick(QObject* Sender);
    void BMSpinEditMovieSliderChange(QObject* Sender);
    void ButtonStartFrameClick(QObject* Sender);
    void ButtonEndFrameClick(QObject* Sender);
    void OnMovieSettingsChange(QObject* Sender);
    void ImageEnViewMovieDShowNewFrame(QObject* Sender);
    void ImageEnViewMovieDShowEvent(QObject* Sender);

    // ---- Card drawing ----
    void GmLabelPrinterDrawLabel(QObject* Sender, int LabelNum, const TGmValueRect& ARect,
                                 TGmCanvas* ACanvas);

    // ---- Sheet rendering, preview and printing ----
    void ApplyCardStockToTemplate();
    CardStockChoice CurrentCardStock() const;
    // Shows why nothing (more) was printed: in the status bar, and in a box unless the command line
    // ends the program, which must never wait for a click.
    void ReportPrintProblem(const QString& text);
    void ApplyPrinterSettings();
    virtual void FillPrinterList();
    // Fills the printer list with the system's printers once they are known.
    void ShowPrinterNames(const QStringList& names);
    TGmPrinterQuery* printerNamesQuery = nullptr;
    void SetBusyUi(bool busy);
    void ShowPage(int page);
    bool RenderCurrentPage();
    virtual void UpdatePaperSizeControls();
    virtual void ButtonPreviewClick(QObject* Sender);
    void ButtonPrintClick(QObject* Sender);
    void PrintItemClick(QObject* Sender);
    virtual void ButtonPrintCurrentClick(QObject* Sender);
    void ButtonPrintTestPageClick(QObject* Sender);
    void ButtonCancelClick(QObject* Sender);
    void ButtonPrintConfigClick(QObject* Sender);
    void ItemSetupPrinterClick(QObject* Sender);
    void PrinterOptionsItemClick(QObject* Sender);
    void PrinttoFileItemClick(QObject* Sender);
    void ComboBoxPrinterListChange(QObject* Sender);
    void ComboBoxPrintQualityChange(QObject* Sender);
    void OnPrintOptionsChange(QObject* Sender);
    void BMSpinEditCurrentPageViewChange(QObject* Sender);
    void TimerDrawCurrentTimer(QObject* Sender);
    void GmLabelPrinterBeforeDrawLabels(QObject* Sender);
    void ComboBoxPresetTemplatesChange(QObject* Sender);

    // ---- Frames read ahead for a run of sheets ----
    // Plans reading the frames that sheets firstPage..lastPage show (nothing without a movie).
    void BeginSheetFrames(int firstPage, int lastPage);
    void EndSheetFrames();
    // Reads on, in one ascending pass through the movie, until the frames of sheet `page` are in; the
    // message loop runs meanwhile and Cancel ends it. False when a frame could not be decoded (its cards
    // get no picture, never another frame) or the pass was cancelled.
    bool ReadSheetFrames(int page);
    // The picture a frame card shows from sheetFrames: Stored (with the picture, made when the card is
    // painted and turned when `turned`), Failed, or Missing (the card seeks the movie itself).
    TFrameStore::State SheetFramePicture(int frame, bool turned, std::function<QImage()>& picture);
    // One frame from the movie, exactly that frame; null when it cannot be decoded: from sheetReadAhead
    // when that has it, else from the player, which decodes `next` (unless -1) meanwhile.
    virtual kinemo::media::TPicture ReadMovieFrame(int frame, int next);

    // ---- Cover and back cards ----
    // Loads a picture file into one of the two views; a name that names no file changes nothing.
    void LoadPageImage(TImageEnVect* view, const QString& fileName, bool markDirty);
    void RefreshCoverImage();
    void RefreshPageImages();
    void CheckBoxPrintCoverPageClick(QObject* Sender);
    void CheckBoxPrintEndPageClick(QObject* Sender);
    void ButtonFontCoverClick(QObject* Sender);
    void ButtonFontBackClick(QObject* Sender);
    void OnMemoChange(QObject* Sender);
    void FileDropperFrontImageDrop(QObject* Sender, const QString& fileName);
    void FileDropperBackImageDrop(QObject* Sender, const QString& fileName);
    void EditFrontImageFileKeyPress(QObject* Sender, QChar& Key);
    void EditBackImageFileKeyPress(QObject* Sender, QChar& Key);
    void ButtonFrontImageClick(QObject* Sender);
    void ButtonBackImageClick(QObject* Sender);
    void CheckBoxUseFirstFrameAsCoverClick(QObject* Sender);
    void CheckBoxUseImageFrontClick(QObject* Sender);
    void CheckBoxUseImageBackClick(QObject* Sender);
    void TabSheetCoverPageShow(QObject* Sender);

    // ---- Settings, project and template files ----
    virtual bool LoadSettings();
    virtual bool SaveSettings();
    virtual bool OpenProject(const QString& fileName);
    bool SaveProject(const QString& fileName);
    bool LoadCardStockTemplate(const QString& fileName);
    bool SaveCardStockTemplate(const QString& fileName);
    bool ConfirmSaveProject();
    bool ConfirmSaveTemplate();
    virtual void RefreshTemplateList();
    static QString FileNameWithoutExtension(const QString& path);
    virtual void ComboBoxCardStockTemplateSelect(QObject* Sender);
    // The template box selects the entry of this name (any case), or "Custom" when none has it.
    void ShowTemplate(const QString& name);
    // The template box names the template whose values are shown, its selected entry, whatever
    // text a file or an unconfirmed typing left in it.
    void ShowLoadedTemplate();
    void OnCardStockChanges(QObject* Sender);
    void ItemNewProjectClick(QObject* Sender);
    void ItemOpenProjectClick(QObject* Sender);
    void ItemSaveClick(QObject* Sender);
    void ItemSaveAsClick(QObject* Sender);
    void ItemCloseProjectClick(QObject* Sender);
    void ButtonSaveStockTemplateClick(QObject* Sender);
    void MRUMRUItemClick(QObject* Sender, const QString& fileName);
    // Puts a project file at the top of the recent-projects list.
    void AddRecentProject(const QString& fileName);
    void ItemClearRecentProjectListClick(QObject* Sender);

    // ---- Wizard ----
    virtual void ShowWizard();
    void ItemWizardMenuTriggerClick(QObject* Sender);

    // ---- Help menu and update check ----
    void ItemContentsClick(QObject* Sender);
    void VisitFormItemClick(QObject* Sender);
    void CheckforUpdatesItemClick(QObject* Sender);
    void CheckForUpdates(const QString& extraArgs);

protected:
    void DoShow() override;
    void DoCloseQuery(bool& canClose) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void ApplyDesignedValues();
    void ConnectEvents();
    void SelectRestoredTemplate();
    // Topics whose components the constructor configures once they exist
    // (settings back-end and recent-projects file names; the preview).
    void ConfigureStorages();
    // One read of a project file into the controls.
    void LoadProjectValues(const QString& fileName);
    void ConfigurePreview();
    void ConfigureMovieControl();
    void ConfigureCovers();
};

// One switch of the command line, lower-cased, with the file name it takes ("-project" and
// "-movie" take the next argument when there is one).
struct TCommandLineSwitch
{
    QString name;
    QString argument;
    bool hasArgument = false;
};
std::vector<TCommandLineSwitch> ParseCommandLine(const QStringList& arguments);
// True when the command line holds "-exit" as a switch (not as the file name of another).
bool CommandLineEndsTheRun(const QStringList& arguments);

// The one main window (the class library's global form variable).
extern TKNE_MainForm* KNE_MainForm;
