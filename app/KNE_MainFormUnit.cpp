#include "app/KNE_MainFormUnit.h"

#include "platform/image/ImageEnView.h"
#include "support/ConfigDir.h"
#include "support/TextUtils.h"
#include "support/UpdateCheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>

TKNE_MainForm* KNE_MainForm = nullptr;

namespace {

// Calls a handler with its control as sender when the control's signal fires.
template <typename Control, typename Signal>
void Bind(TKNE_MainForm* form, Control* control, Signal signal, void (TKNE_MainForm::*handler)(QObject*))
{
    QObject::connect(control, signal, form, [form, control, handler] { (form->*handler)(control); });
}

} // namespace

TKNE_MainForm::TKNE_MainForm(QWidget* owner) : TForm(owner)
{
    // The form description first: every control exists and holds its designed value.
    setupUi(this);
    LayoutMain->setMenuBar(MainMenu1);
    CreateComponents();
    ApplyDesignedValues();
    ::KNE_MainForm = this;

    // Every member already holds its initial value (default member initialisers).
    // The results of the folder functions are ignored: they choose their own fallbacks.
    exeDir = QString::fromStdString(GetExeFolder());
    std::string resolvedConfigDir;
    // A backslash here would end up inside a folder name.
    ResolveConfigDir("", resolvedConfigDir, true, "Kinemo", "Quillworks/Kinemo", portable);
    configDir = QString::fromStdString(resolvedConfigDir);
    EnsureConfigFile("", "Kinemo.ini", resolvedConfigDir, true);
    ConfigureStorages();
    EnsureConfigSubfolder("Projects", resolvedConfigDir, exeDir.toStdString());
    templatesDir = exeDir + QStringLiteral("CardStockTemplates/");
    projectsDir = configDir + QStringLiteral("Projects/");
    templateInfo = std::make_unique<TGmLabelTemplateInfo>();
    connect(Application(), &TApplication::OnHint, this, [this] { ShowHint(Application()); });
    // Numbers are shown, parsed and written with '.', whatever the desktop's locale says.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    if (!portable)
        WriteUpdaterRedirectFile("Kinemo", exeDir.toStdString());
    ConfigurePreview();
    ConfigureMovieControl();
    ConfigureCovers();

    commandLine = QCoreApplication::arguments().mid(1);
    ConnectEvents();
}

TKNE_MainForm::~TKNE_MainForm()
{
    if (unattendedRun)
        SetUnattended(false);
    if (::KNE_MainForm == this)
        ::KNE_MainForm = nullptr;
}

void TKNE_MainForm::CreateComponents()
{
    OpenDialog = new TOpenDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    SaveDialog = new TSaveDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    FontDialog = new TFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));
    FontDialogPageNumbers = new TFontDialog(this);
    FontDialogPageNumbers->setObjectName(QStringLiteral("FontDialogPageNumbers"));
    PrintDialog = new TPrintDialog(this);
    PrintDialog->setObjectName(QStringLiteral("PrintDialog"));
    PrintDialog->SetCopies(1);
    PrinterSetupDialog = new TPrinterSetupDialog(this);
    PrinterSetupDialog->setObjectName(QStringLiteral("PrinterSetupDialog"));
    TimerDrawCurrent = new TTimer(this);
    TimerDrawCurrent->setObjectName(QStringLiteral("TimerDrawCurrent"));
    TimerDrawCurrent->SetEnabled(false);
    TimerDrawCurrent->SetInterval(100);
}

void TKNE_MainForm::ApplyDesignedValues()
{
    PageControl->SetTabVisible(TabSheetHidden, false);
    PageControl->SetActivePage(TabSheetCardStock);

    MemoCoverPage->Font()->SetHeight(-24);
    MemoCoverPage->SetCentered(true);
    ApplyFontToWidget(*MemoEndPage->Font(), MemoEndPage);
    MemoEndPage->SetCentered(true);

    QStyle* style = this->style();
    ButtonRewind->setIcon(style->standardIcon(QStyle::SP_MediaSkipBackward));
    ButtonMoviePlay->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    ButtonMovieStop->setIcon(style->standardIcon(QStyle::SP_MediaPause));
    ButtonFF->setIcon(style->standardIcon(QStyle::SP_MediaSkipForward));
    ButtonMovieRecord->setText(QStringLiteral("\u25CF"));
    ButtonMovieRecord->setStyleSheet(QStringLiteral("color: #c00000;"));
    ButtonBrowseMovieFile->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    ButtonFrontImage->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    ButtonBackImage->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    ButtonSaveStockTemplate->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    for (TSpeedButton* button : {ButtonStartFrame, ButtonEndFrame})
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Until the preview, the movie view and the image views take their places,
    // their areas show as what they will be.
    const struct
    {
        QWidget* area;
        QPalette::ColorRole role;
    } areas[] = {{GmPreview, QPalette::Dark},
                 {GmPageNavigator, QPalette::Window},
                 {ImageEnViewMovie, QPalette::Shadow},
                 {ImageEnVectFront, QPalette::Base},
                 {ImageEnVectBack, QPalette::Base}};
    for (const auto& a : areas) {
        if (qstrcmp(a.area->metaObject()->className(), "QWidget") != 0)
            continue;
        a.area->setAutoFillBackground(true);
        a.area->setBackgroundRole(a.role);
    }

    // Never smaller than the designed frame, and never so small that a caption is cut.
    // The nested layouts measured before the captions were set: measure again.
    for (QWidget* child : findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : findChildren<QLayout*>())
        layout->invalidate();
    const QSize needed = LayoutMain->totalMinimumSize();
    setMinimumSize(minimumSize().expandedTo(needed));
    // Room for the designed splitter position above the lower pane's needs.
    const int topExtra =
        std::max(0, acSplitterPanelMain->SplitterPos() - acSplitterPanelTop->minimumSizeHint().height());
    resize(QSize(582, 568).expandedTo(QSize(needed.width(), needed.height() + topExtra)));
}

void TKNE_MainForm::ConnectEvents()
{
    auto action = [this](QAction* item, void (TKNE_MainForm::*handler)(QObject*)) {
        connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    };
    // Menus
    action(ItemNewProject, &TKNE_MainForm::ItemNewProjectClick);
    action(ItemOpenProject, &TKNE_MainForm::ItemOpenProjectClick);
    action(ItemSave, &TKNE_MainForm::ItemSaveClick);
    action(ItemSaveAs, &TKNE_MainForm::ItemSaveAsClick);
    action(ItemCloseProject, &TKNE_MainForm::ItemCloseProjectClick);
    action(PrinterOptionsItem, &TKNE_MainForm::PrinterOptionsItemClick);
    action(ItemSetupPrinter, &TKNE_MainForm::ItemSetupPrinterClick);
    action(PrintItem, &TKNE_MainForm::PrintItemClick);
    action(PrinttoFileItem, &TKNE_MainForm::PrinttoFileItemClick);
    action(ExitItem, &TKNE_MainForm::ExitItemClick);
    action(ItemClearRecentProjectList, &TKNE_MainForm::ItemClearRecentProjectListClick);
    action(ItemWizardMenuTrigger, &TKNE_MainForm::ItemWizardMenuTriggerClick);
    action(ItemContents, &TKNE_MainForm::ItemContentsClick);
    action(VisitFormItem, &TKNE_MainForm::VisitFormItemClick);
    action(CheckforUpdatesItem, &TKNE_MainForm::CheckforUpdatesItemClick);

    // Right-hand buttons
    Bind(this, ButtonPreview, &TButton::OnClick, &TKNE_MainForm::ButtonPreviewClick);
    Bind(this, ButtonCancel, &TButton::OnClick, &TKNE_MainForm::ButtonCancelClick);
    Bind(this, ButtonPrint, &TButton::OnClick, &TKNE_MainForm::ButtonPrintClick);
    Bind(this, ButtonPrintCurrent, &TButton::OnClick, &TKNE_MainForm::ButtonPrintCurrentClick);
    Bind(this, ButtonPrintConfig, &TButton::OnClick, &TKNE_MainForm::ButtonPrintConfigClick);
    Bind(this, ButtonPrintTestPage2, &TButton::OnClick, &TKNE_MainForm::ButtonPrintTestPageClick);

    // Movie Control
    Bind(this, BMSpinEditMovieSlider, &TBMSpinEdit::OnChange, &TKNE_MainForm::BMSpinEditMovieSliderChange);
    Bind(this, BMSpinEditStartFrame, &TBMSpinEdit::OnChange, &TKNE_MainForm::OnMovieSettingsChange);
    Bind(this, BMSpinEditEndFrame, &TBMSpinEdit::OnChange, &TKNE_MainForm::OnMovieSettingsChange);
    Bind(this, ButtonStartFrame, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonStartFrameClick);
    Bind(this, ButtonEndFrame, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonEndFrameClick);
    Bind(this, ButtonMoviePlay, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonMoviePlayClick);
    Bind(this, ButtonMovieStop, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonMovieStopClick);
    Bind(this, ButtonRewind, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonRewindClick);
    Bind(this, ButtonFF, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonFFClick);
    Bind(this, ButtonMovieRecord, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonMovieRecordClick);
    Bind(this, ButtonBrowseMovieFile, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonBrowseMovieFileClick);
    connect(EditMovieFileName, &TEdit::OnKeyPress, this,
            [this](QChar& key) { EditMovieFileNameKeyPress(EditMovieFileName, key); });

    // Card Stock: every value detaches the settings from the loaded template
    Bind(this, ComboBoxCardStockTemplate, &TComboBox::OnSelect,
         &TKNE_MainForm::ComboBoxCardStockTemplateSelect);
    // The box lists only the templates there are: a typed name is looked up (Enter loads the
    // template it names), never added, and one that names no template gives way to the one shown.
    connect(ComboBoxCardStockTemplate->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (ComboBoxCardStockTemplate->findText(ComboBoxCardStockTemplate->Text(), Qt::MatchFixedString) < 0)
            ShowLoadedTemplate();
    });
    Bind(this, ButtonSaveStockTemplate, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonSaveStockTemplateClick);
    Bind(this, ButtonPrintTestPage1, &TButton::OnClick, &TKNE_MainForm::ButtonPrintTestPageClick);
    for (TBMSpinEdit* spin :
         {BMSpinEditCountH, BMSpinEditCountV, BMSpinEditLabelHeight, BMSpinEditLabelWidth, BMSpinEditOffsetX,
          BMSpinEditOffsetY, BMSpinEditPageExtent, BMSpinEditSpaceH, BMSpinEditSpaceV, BMSpinEditCornerRadius,
          BMSpinEditPaperHeight, BMSpinEditPaperWidth})
        Bind(this, spin, &TBMSpinEdit::OnChange, &TKNE_MainForm::OnCardStockChanges);
    for (TComboBox* box : {ComboBoxPageOrientation, ComboBoxPageSize, ComboBoxUnits, ComboBoxLabelShape})
        Bind(this, box, &TComboBox::OnChange, &TKNE_MainForm::OnCardStockChanges);

    // Cover Page and Back Page
    Bind(this, CheckBoxPrintCoverPage, &TCheckBox::OnClick, &TKNE_MainForm::CheckBoxPrintCoverPageClick);
    Bind(this, CheckBoxPrintEndPage, &TCheckBox::OnClick, &TKNE_MainForm::CheckBoxPrintEndPageClick);
    Bind(this, MemoCoverPage, &TMemo::OnChange, &TKNE_MainForm::OnMemoChange);
    Bind(this, MemoEndPage, &TMemo::OnChange, &TKNE_MainForm::OnMemoChange);
    Bind(this, ButtonFontCover, &TButton::OnClick, &TKNE_MainForm::ButtonFontCoverClick);
    Bind(this, ButtonEndFont, &TButton::OnClick, &TKNE_MainForm::ButtonFontBackClick);
    Bind(this, ButtonFrontImage, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonFrontImageClick);
    Bind(this, ButtonBackImage, &TSpeedButton::OnClick, &TKNE_MainForm::ButtonBackImageClick);
    Bind(this, CheckBoxUseImageFront, &TCheckBox::OnClick, &TKNE_MainForm::CheckBoxUseImageFrontClick);
    Bind(this, CheckBoxUseImageBack, &TCheckBox::OnClick, &TKNE_MainForm::CheckBoxUseImageBackClick);
    Bind(this, CheckBoxUseFirstFrameAsCover, &TCheckBox::OnClick,
         &TKNE_MainForm::CheckBoxUseFirstFrameAsCoverClick);
    Bind(this, TabSheetCoverPage, &TTabSheet::OnShow, &TKNE_MainForm::TabSheetCoverPageShow);
    connect(EditFrontImageFile, &TEdit::OnKeyPress, this,
            [this](QChar& key) { EditFrontImageFileKeyPress(EditFrontImageFile, key); });
    connect(EditBackImageFile, &TEdit::OnKeyPress, this,
            [this](QChar& key) { EditBackImageFileKeyPress(EditBackImageFile, key); });

    // Print Options
    for (TRadioButton* radio : {RadioButtonPrintEveryFrame, RadioButtonPrintCustomFrameCount})
        Bind(this, radio, &TRadioButton::OnClick, &TKNE_MainForm::OnPrintOptionsChange);
    for (TCheckBox* box : {CheckBoxPrintPreserveAspect, CheckBoxPreserveCoverAspect, CheckBoxPrintPageNumbers,
                           CheckBoxPrintCrops, CheckBoxStacked, CheckBoxFlipForBinding, CheckBoxPrintToFile})
        Bind(this, box, &TCheckBox::OnClick, &TKNE_MainForm::OnPrintOptionsChange);
    for (TBMSpinEdit* spin : {BMSpinEditPrintFrames, BMSpinEditLeftIndent, BMSpinEditOverallIndent,
                              BMSpinEditBorder, BMSpinEditStartPrintPage, BMSpinEditEndPrintPage})
        Bind(this, spin, &TBMSpinEdit::OnChange, &TKNE_MainForm::OnPrintOptionsChange);
    Bind(this, acCheckGroupBoxLimitPrint, &TacCheckGroupBox::OnCheckBoxClick,
         &TKNE_MainForm::OnPrintOptionsChange);
    Bind(this, BMSpinEditCopies, &TBMSpinEdit::OnChange, &TKNE_MainForm::BMSpinEditCopiesChange);
    Bind(this, BMSpinEditCurrentPageView, &TBMSpinEdit::OnChange,
         &TKNE_MainForm::BMSpinEditCurrentPageViewChange);
    Bind(this, ComboBoxPrinterList, &TComboBox::OnChange, &TKNE_MainForm::ComboBoxPrinterListChange);
    Bind(this, ComboBoxPrintQuality, &TComboBox::OnChange, &TKNE_MainForm::ComboBoxPrintQualityChange);
    Bind(this, TimerDrawCurrent, &TTimer::OnTimer, &TKNE_MainForm::TimerDrawCurrentTimer);

    acSplitterPanelTop->installEventFilter(this);

    // A log-off or shutdown of the desktop session. The session manager first asks the program
    // to save; it may ask without letting the program talk to the user, and another program may
    // still cancel the log-off, so nothing closes yet. When the session then ends, the
    // application is told to quit: the window closes without asking again.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) {
            WMQueryEndSession(manager.allowsInteraction());
            manager.release();
        },
        Qt::DirectConnection);
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (forceClose && isVisible())
            WMEndSession();
    });
}

bool TKNE_MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == acSplitterPanelTop && event->type() == QEvent::Resize)
        acSplitterPanelTopResize(acSplitterPanelTop);
    // The desktop session ends now (the session manager's quit, not the program's own).
    if (watched == qApp && event->type() == QEvent::Quit && event->spontaneous())
        WMEndSession();
    return TForm::eventFilter(watched, event);
}

// ------------------------------------------------------------------ start-up

void TKNE_MainForm::DoShow()
{
    FormShow(this);
}

void TKNE_MainForm::FormShow(QObject*)
{
    FirstShowStartup();
}

void TKNE_MainForm::FirstShowStartup()
{
    if (started)
        return;
    if (CommandLineEndsTheRun(commandLine)) {
        unattendedRun = true;
        SetUnattended(true);
    }
    RefreshTemplateList();
    FillPrinterList();
    LoadSettings();
    SelectRestoredTemplate();
    started = true;
    ComboBoxCardStockTemplateSelect(this);
    projectDirty = false;
    templateDirty = false;
    needsRedraw = true;
    if (CheckBoxOfferWizard->Checked() && commandLine.isEmpty())
        ShowWizard();
    UpdatePaperSizeControls();
    ProcessCommandLine();
}

void TKNE_MainForm::SelectRestoredTemplate()
{
    TComboBox* box = ComboBoxCardStockTemplate;
    int index = box->findText(box->Text(), Qt::MatchFixedString);
    // "Custom" restored with templates in the folder: start on the first template.
    if (index == 0 && box->count() > 1)
        index = 1;
    box->SetItemIndex(index);
}

std::vector<TCommandLineSwitch> ParseCommandLine(const QStringList& arguments)
{
    std::vector<TCommandLineSwitch> switches;
    for (int i = 0; i < arguments.size(); ++i) {
        TCommandLineSwitch sw;
        sw.name = arguments.at(i).toLower();
        const bool takesFile = sw.name == QLatin1String("-project") || sw.name == QLatin1String("-movie");
        if (takesFile && i + 1 < arguments.size()) {
            sw.argument = arguments.at(++i);
            sw.hasArgument = true;
        }
        switches.push_back(sw);
    }
    return switches;
}

bool CommandLineEndsTheRun(const QStringList& arguments)
{
    for (const TCommandLineSwitch& sw : ParseCommandLine(arguments))
        if (sw.name == QLatin1String("-exit"))
            return true;
    return false;
}

void TKNE_MainForm::ProcessCommandLine()
{
    bool reset = true;
    // A project or movie named here that does not open, or a project whose movie does not, is
    // reported, and nothing is drawn or printed from it: a sheet of empty cards would pass for the book.
    bool movieFailed = false;
    for (const TCommandLineSwitch& sw : ParseCommandLine(commandLine)) {
        if (sw.name == QLatin1String("-project")) {
            if (sw.hasArgument) {
                // A project that could not be read leaves the project file as it was.
                const bool opened = OpenProject(sw.argument) && projectFile == sw.argument;
                movieFailed = !opened || (!EditMovieFileName->Text().isEmpty() && frameCount <= 0);
                reset = false;
            }
            projectDirty = false;
        } else if (sw.name == QLatin1String("-movie")) {
            if (sw.hasArgument) {
                LoadMovie(sw.argument, reset);
                BMSpinEditStartFrame->SetValue(0);
                BMSpinEditEndFrame->SetValue(frameCount - 1);
                // A movie that did not open leaves the one before (a project's) on show.
                movieFailed = !sw.argument.isEmpty() && (frameCount <= 0 || !movieProblem.isEmpty());
                if (movieFailed)
                    MessageBox(movieProblem.isEmpty()
                                   ? QStringLiteral("The movie \"%1\" could not be opened.").arg(sw.argument)
                                   : movieProblem,
                               QString(), TMsgDlgType::mtError, mbOK);
            }
            projectDirty = false;
        } else if (sw.name == QLatin1String("-preview")) {
            PageControl->SetActivePage(TabSheetPrintOptions);
            if (!movieFailed)
                ButtonPreviewClick(this);
            projectDirty = false;
        } else if (sw.name == QLatin1String("-print")) {
            PageControl->SetActivePage(TabSheetPrintOptions);
            Application()->ProcessMessages();
            // Nothing may have been drawn yet: the sheet on show is drawn with its cards first.
            if (!movieFailed) {
                ButtonPreviewClick(this);
                ButtonPrintCurrentClick(this);
            }
            projectDirty = false;
        } else if (sw.name == QLatin1String("-exit")) {
            projectDirty = false;
            Close();
        }
    }
}

// ------------------------------------------------------------------ status bar

void TKNE_MainForm::SetStatusText(const QString& text)
{
    StatusBar->SetSimpleText(text);
}

void TKNE_MainForm::ShowHint(QObject*)
{
    // Over the status text, not in its place: a run's result comes back when the pointer moves on.
    StatusBar->SetHint(Application()->Hint());
}

// ------------------------------------------------------------------ closing

void TKNE_MainForm::ExitItemClick(QObject*)
{
    Close();
}

void TKNE_MainForm::DoCloseQuery(bool& canClose)
{
    FormCloseQuery(this, canClose);
    // A movie still opening would keep the program running after its window has gone.
    if (canClose && movieOpenings > 0)
        ImageEnViewMovie->DShowParams()->CancelOpening();
}

void TKNE_MainForm::FormCloseQuery(QObject*, bool& CanClose)
{
    // Written on every attempt, also one that is then refused.
    try {
        SaveSettings();
    } catch (...) {
        // A user sees the error and the window stays; an unattended run reports it and ends.
        if (!unattendedRun)
            throw;
        Application()->HandleException(std::current_exception());
    }
    if (sessionEnded) {
        CanClose = true; // the prompts were answered when the session manager allowed them
        return;
    }
    const bool confirmed = ConfirmSaveTemplate() && ConfirmSaveProject();
    CanClose = confirmed || forceClose || unattendedRun;
}

void TKNE_MainForm::WMQueryEndSession(bool mayAsk)
{
    forceClose = true;
    SaveSettings();
    if (mayAsk && ConfirmSaveTemplate())
        ConfirmSaveProject();
}

void TKNE_MainForm::WMEndSession()
{
    forceClose = true;
    sessionEnded = true;
    if (isVisible())
        Close();
}

// ------------------------------------------------------------------ card sequence

void TKNE_MainForm::RecalcPrintInfo()
{
    if (!started || recalcBusy)
        return;
    recalcBusy = true;
    // Cleared however this ends: a failure in a change handler must not freeze the plan.
    struct BusyScope
    {
        bool& flag;
        ~BusyScope() { flag = false; }
    } busy{recalcBusy};

    cardsToPrint = 0;
    pagesToPrint = 0;
    startFrame = TruncateToInt(BMSpinEditStartFrame->Value());
    labelsPerPage = PlanLabelsPerPage(BMSpinEditCountH->Value(), BMSpinEditCountV->Value());
    const FrameCardPlan frames =
        PlanFrameCards(BMSpinEditStartFrame->Value(), BMSpinEditEndFrame->Value(),
                       RadioButtonPrintEveryFrame->Checked(), BMSpinEditPrintFrames->Value());
    frameStep = frames.step;

    // The Copies maximum follows the cards per sheet down, never up.
    if (labelsPerPage < BMSpinEditCopies->MaxValue())
        BMSpinEditCopies->SetMaxValue(labelsPerPage);
    copies = PlanCopies(BMSpinEditCopies->Value(), labelsPerPage);

    CardLayout layout = PlaceCards(labelsPerPage, copies, frames.count, CheckBoxPrintCoverPage->Checked(),
                                   CheckBoxPrintEndPage->Checked(), CheckBoxStacked->Checked());
    totalCards = layout.totalCards;
    pageCount = layout.pageCount;
    cards = std::move(layout.cards);

    BMSpinEditStartPrintPage->SetMaxValue(pageCount);
    BMSpinEditEndPrintPage->SetMaxValue(pageCount);
    BMSpinEditCurrentPageView->SetMaxValue(pageCount);

    const bool limited = acCheckGroupBoxLimitPrint->Checked();
    PrintRangePlan range = PlanPrintRange(pageCount, labelsPerPage, limited,
                                          BMSpinEditStartPrintPage->Value(), BMSpinEditEndPrintPage->Value());
    if (limited && pageCount > 0) {
        BMSpinEditStartPrintPage->SetValue(range.startPage);
        BMSpinEditEndPrintPage->SetValue(range.endPage);
        range = PlanPrintRange(pageCount, labelsPerPage, limited, BMSpinEditStartPrintPage->Value(),
                               BMSpinEditEndPrintPage->Value());
    }
    firstPrintPage = range.firstPrintPage;
    lastPrintPage = range.lastPrintPage;
    pagesToPrint = range.pagesToPrint;
    cardsToPrint = range.cardsToPrint;

    LabelTotalFrames->setText(QString::number(cardsToPrint));
    LabelTotalPages->setText(QString::number(pagesToPrint));
    GroupBoxPageView->setTitle(QStringLiteral(" %1 PAGES IN PROJECT ").arg(pageCount));
    needsRedraw = true;
}

void TKNE_MainForm::BMSpinEditCopiesChange(QObject*)
{
    OnPrintOptionsChange(nullptr);
    CheckBoxStacked->Font()->SetColor(BMSpinEditCopies->Value() > 1 ? clRed : clBlack);
}
