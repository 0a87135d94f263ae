// Settings, project and card-stock template files, the template box, the File menu and the
// recent projects.

#include "app/KNE_MainFormFiles.h"

#include "app/KNE_MainFormUnit.h"
#include "platform/widgets/MRU.h"
#include "storage/rsIniData.h"
#include "storage/rsPropSaver.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace {

// This is the first entry of the template box, at index 0. It names values that come from no
// listed template, and the template checks rely on it being entry 0.
const QString kCustom = QStringLiteral("Custom");
const QString kConfirmCaption = QStringLiteral("Kinemo Confirmation..");
// The filter holds description and pattern pairs, separated by '|'.
const QString kProjectFilter = QStringLiteral("Project Files (*.ini)|*.ini|All Files (*.*)|*.*");
const QString kTemplateFilter = QStringLiteral("Card Stock Templates (*.ini)|*.ini|All Files (*.*)|*.*");
// The same name serves as the project saver's root section and as the section IsNoProjectFile
// looks for, so a file counts as a project only if it holds this section.
const char* const kProjectSection = "KNE_Project";

std::string Std(const QString& text)
{
    return text.toStdString();
}

// A backslash is a character of a file name here, not a separator.
QString NameWithoutFolder(const QString& path)
{
    // With no '/', lastIndexOf gives -1 and mid(0) returns the whole text. For example,
    // "a/b/c.ini" gives "c.ini", while "a\\c.ini" stays whole.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Each entry is a component.property path that the settings saver stores in the settings file.
const std::vector<std::string>& SettingsPropertyLines()
{
    static const std::vector<std::string> lines = {
        "acSplitterPanelMain.SplitterPos", "GmPreview.Zoom",
        "OpenDialog.InitialDir",           "ComboBoxCardStockTemplate.Text",
        "ComboBoxPrinterList.ItemIndex",   "ComboBoxPrintQuality.ItemIndex",
        "CheckBoxOfferWizard.Checked",     "MemoCoverPage.Font.Charset",
        "MemoCoverPage.Font.Color",        "MemoCoverPage.Font.Height",
        "MemoCoverPage.Font.Name",         "MemoCoverPage.Font.Pitch",
        "MemoCoverPage.Font.Size",         "MemoCoverPage.Font.Style",
        "MemoEndPage.Font.Charset",        "MemoEndPage.Font.Color",
        "MemoEndPage.Font.Height",         "MemoEndPage.Font.Name",
        "MemoEndPage.Font.Pitch",          "MemoEndPage.Font.Size",
        "MemoEndPage.Font.Style",          "PageControlBack.ActivePage",
        "PageControlFront.ActivePage",     "EditBackImageFile.Text",
        "EditFrontImageFile.Text",         "CheckBoxUseImageBack.Checked",
        "CheckBoxUseImageFront.Checked",   "CheckBoxUseFirstFrameAsCover.Checked",
    };
    return lines;
}

// Several of these paths, such as the template box text, the fonts and the image files, are also
// in the settings list. A project load therefore overrides what the settings restored.
const std::vector<std::string>& ProjectPropertyLines()
{
    static const std::vector<std::string> lines = {
        "BMSpinEditEndFrame.Value",
        "BMSpinEditStartFrame.Value",
        "BMSpinEditMovieSlider.Value",
        "EditMovieFileName.Text",
        "PageControl.ActivePage",
        "BMSpinEditPrintFrames.Value",
        "CheckBoxPrintCoverPage.Checked",
        "CheckBoxPrintEndPage.Checked",
        "RadioButtonPrintCustomFrameCount.Checked",
        "RadioButtonPrintEveryFrame.Checked",
        "CoverPageMemoText,\"\",\"CoverPageMemoText\",EUD",
        "EndPageMemoText,\"\",\"EndPageMemoText\",EUD",
        "BMSpinEditSkipPages.Value",
        "BMSpinEditSkipFrames.Value",
        "BMSpinEditStartPrintPos.Value",
        "BMSpinEditEndPrintPage.Value",
        "BMSpinEditStartPrintPage.Value",
        "acCheckGroupBoxLimitPrint.Checked",
        "OpenDialog.InitialDir",
        "BMSpinEditLeftIndent.Value",
        "BMSpinEditOverallIndent.Value",
        "CheckBoxPrintPreserveAspect.Checked",
        "BMSpinEditBorder.Value",
        "ComboBoxCardStockTemplate.Text",
        "ComboBoxPrinterList.ItemIndex",
        "ComboBoxPrintQuality.ItemIndex",
        "CheckBoxPrintPageNumbers.Checked",
        "MemoCoverPage.Lines",
        "MemoEndPage.Lines",
        "MemoCoverPage.Font.Charset",
        "MemoCoverPage.Font.Color",
        "MemoCoverPage.Font.Height",
        "MemoCoverPage.Font.Name",
        "MemoCoverPage.Font.Pitch",
        "MemoCoverPage.Font.Size",
        "MemoCoverPage.Font.Style",
        "MemoEndPage.Font.Charset",
        "MemoEndPage.Font.Color",
        "MemoEndPage.Font.Height",
        "MemoEndPage.Font.Name",
        "MemoEndPage.Font.Pitch",
        "MemoEndPage.Font.Size",
        "MemoEndPage.Font.Style",
        "CheckBoxPrintCrops.Checked",
        "EditBackImageFile.Text",
        "EditFrontImageFile.Text",
        "CheckBoxStacked.Checked",
        "BMSpinEditCopies.Value",
        "CheckBoxUseImageBack.Checked",
        "CheckBoxUseImageFront.Checked",
        "CheckBoxUseFirstFrameAsCover.Checked",
        "CheckBoxPreserveCoverAspect.Checked",
        "CheckBoxPrintToFile.Checked",
        "CheckBoxFlipForBinding.Checked",
    };
    return lines;
}

const std::vector<std::string>& CardStockPropertyLines()
{
    static const std::vector<std::string> lines = {
        "BMSpinEditCountH.Value",       "BMSpinEditCountV.Value",
        "BMSpinEditLabelHeight.Value",  "BMSpinEditLabelWidth.Value",
        "BMSpinEditOffsetX.Value",      "BMSpinEditOffsetY.Value",
        "BMSpinEditPageExtent.Value",   "BMSpinEditSpaceH.Value",
        "BMSpinEditSpaceV.Value",       "ComboBoxPageOrientation.ItemIndex",
        "ComboBoxPageSize.ItemIndex",   "ComboBoxUnits.ItemIndex",
        "ComboBoxLabelShape.ItemIndex", "BMSpinEditCornerRadius.Value",
        "BMSpinEditPaperHeight.Value",  "BMSpinEditPaperWidth.Value",
    };
    return lines;
}

// Empty and absolute names are returned unchanged. A relative name is joined to the project's
// folder and used only if that file exists; for example, project "/p/a.ini" with movie "clip.avi"
// gives "/p/clip.avi" when that file exists.
QString ResolveProjectMovie(const QString& projectFile, const QString& movieFile)
{
    if (movieFile.isEmpty())
        return movieFile;
    const QString movie = QDir::fromNativeSeparators(movieFile);
    // Separators are converted only for the test and the join; an absolute name is returned with
    // its original text.
    if (QDir::isAbsolutePath(movie))
        return movieFile;
    // A project may name its movie beside itself, so a project folder can be moved or copied whole.
    const QString beside = QFileInfo(QFileInfo(projectFile).absoluteDir(), movie).absoluteFilePath();
    return QFileInfo::exists(beside) ? beside : movieFile;
}

// This chooses the movie name written on save. The name read from the project, often relative, is
// kept when it still leads to the movie shown. For example, read "clip.avi", shown "/p/clip.avi"
// and a save to "/p/b.ini" give "clip.avi".
QString ProjectMovieName(const QString& projectFile, const QString& readName, const QString& shownMovie)
{
    if (readName.isEmpty() || shownMovie.isEmpty() || readName == shownMovie)
        return shownMovie;
    const QString resolved = ResolveProjectMovie(projectFile, readName);
    // An unchanged result means the read name is absolute or has no file beside the new project
    // file, so it cannot stand for the shown movie.
    if (resolved == readName)
        return shownMovie;
    // canonicalFilePath is empty for a file that does not exist, so a missing movie never matches.
    const QString shownFile = QFileInfo(shownMovie).canonicalFilePath();
    return !shownFile.isEmpty() && QFileInfo(resolved).canonicalFilePath() == shownFile ? readName
                                                                                        : shownMovie;
}

// ------------------------------------------------------------------ components

void TKNE_MainForm::ConfigureStorages()
{
    // The members are references, so the loop creates each component straight into the form's own
    // member.
    struct Trio
    {
        TrsStorage*& storage;
        TrsIniData*& data;
        TrsPropSaver*& saver;
        const char* names[3];
        const char* storageRoot;
        const char* saverRoot;
        const std::vector<std::string>& lines;
    };
    // The three trios are, in order, the settings, the project and the card-stock template.
    const Trio trios[] = {
        {rsStorage,
         rsIniData,
         rsPropSaver,
         {"rsStorage", "rsIniData", "rsPropSaver"},
         "Kinemo",
         "KNE_MainForm.rsPropSaver",
         SettingsPropertyLines()},
        {rsStorageProject,
         rsIniDataProject,
         rsPropSaverProject,
         {"rsStorageProject", "rsIniDataProject", "rsPropSaverProject"},
         "KNEMProject",
         kProjectSection,
         ProjectPropertyLines()},
        {rsStorageCardStock,
         rsIniDataCardStock,
         rsPropSaverCardStock,
         {"rsStorageCardStock", "rsIniDataCardStock", "rsPropSaverCardStock"},
         "KNEMCardstock",
         "KNE_CardStock",
         CardStockPropertyLines()},
    };
    for (const Trio& trio : trios) {
        trio.storage = new TrsStorage(this);
        trio.storage->setObjectName(QString::fromLatin1(trio.names[0]));
        trio.data = new TrsIniData(this);
        trio.data->setObjectName(QString::fromLatin1(trio.names[1]));
        trio.data->SetFileDir(fdCustom);
        trio.data->SetOptions(0);
        trio.storage->SetStorageData(trio.data);
        trio.storage->SetRootSection(trio.storageRoot);
        trio.storage->SetOptions(0);
        trio.saver = new TrsPropSaver(this);
        trio.saver->setObjectName(QString::fromLatin1(trio.names[2]));
        trio.saver->SetStorage(trio.storage);
        trio.saver->SetRootSection(trio.saverRoot);
        trio.saver->SetOptions(poStoreDefValues);
        trio.saver->SetFormPlacementOptions(0);
        // Loading and saving are manual: the form calls LoadValues and SaveValues itself at the
        // moments chosen below.
        trio.saver->SetWhenLoad(wlManual);
        trio.saver->SetWhenSave(wsManual);
        trio.saver->SetProperties(trio.lines);
    }
    // Only the settings storage saves on close, and only its saver stores the window placement;
    // these override the zero options set in the loop.
    rsStorage->SetOptions(soSaveOnClose);
    rsPropSaver->SetOptions(poStoreFormPlacement | poStoreDefValues);
    rsPropSaver->SetFormPlacementOptions(pfpPlacement | pfpSize | pfpState);
    rsIniData->SetFileName(Std(configDir + QStringLiteral("Kinemo.ini")));
    rsStorage->SetComponentLoading(true);
    rsStorage->SetActive(true);
    try {
        // Loaded runs inside the try, so an unreadable settings file cannot stop the window from
        // being built.
        rsStorage->Loaded();
    } catch (const std::exception&) {
        // What can be read is loaded; LoadSettings reads the file again and reports the rest
        // (a bad value, a pipe, no permission); the window still starts.
    }
    // The project and template storages get their file before each use. Activated without a
    // file, they never pick up a stray "ProjectName.ini" or "CardStock.ini" from the current
    // folder, whose keys would otherwise be written into every project and template saved.
    rsIniDataProject->SetFileName("ProjectName.ini");
    rsIniDataCardStock->SetFileName("CardStock.ini");
    for (TrsStorage* storage : {rsStorageProject, rsStorageCardStock}) {
        storage->SetComponentLoading(true);
        storage->SetActive(true);
    }

    INIMenuStorageMRU = new TINIMenuStorage(this);
    INIMenuStorageMRU->setObjectName(QStringLiteral("INIMenuStorageMRU"));
    // Recent projects are kept in their own file, with at most 15 entries.
    INIMenuStorageMRU->SetFileName(configDir + QStringLiteral("KinemoMRU.ini"));
    INIMenuStorageMRU->SetSection(QStringLiteral("MRU"));
    MRU = new TMRU(this);
    MRU->setObjectName(QStringLiteral("MRU"));
    MRU->SetMaxItems(15);
    MRU->SetStorage(INIMenuStorageMRU);
    MRU->SetParentMenu(MenuRecentProjects);
    connect(MRU, &TMRU::OnMRUItemClick, this, &TKNE_MainForm::MRUMRUItemClick);
}

// ------------------------------------------------------------------ settings

bool TKNE_MainForm::LoadSettings()
{
    // The flag stays raised through RecalcPrintInfo and is lowered before the pictures are
    // refreshed from the restored file names.
    loadingSettings = true;
    // Both steps go past a value they cannot read and raise at their end: every readable value is
    // applied, and the message comes once.
    bool failed = false;
    try {
        rsStorage->Load();
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        rsPropSaver->LoadValues();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed)
        ShowMessage(QStringLiteral("Error loading config file; this may be a known problem with non-english "
                                   "Windows. Please report on Quillworks forum"));
    // The recent list and the print info are restored even when the settings failed to read.
    MRU->Load();
    RecalcPrintInfo();
    loadingSettings = false;
    RefreshPageImages();
    return true;
}

bool TKNE_MainForm::SaveSettings()
{
    // This puts the box back on its selected entry before saving, so the stored template text is
    // always a listed name and not text typed into the box.
    ShowLoadedTemplate();
    MRU->Save();
    rsPropSaver->SaveValues();
    rsStorage->Save();
    return true;
}

// ------------------------------------------------------------------ projects

void TKNE_MainForm::LoadProjectValues(const QString& fileName)
{
    // Load reads the file into the storage, and LoadValues then applies the stored values to the
    // controls; the order is needed.
    rsIniDataProject->SetFileName(Std(fileName));
    rsStorageProject->Load();
    rsPropSaverProject->LoadValues();
}

// A missing file gives false, so an absent name goes on to the load and its error path. Only an
// existing file without the project section gives true.
bool IsNoProjectFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    // Local components are used, so the form's project storage keeps its file name.
    TrsIniData data;
    data.SetFileDir(fdCustom);
    data.SetOptions(0);
    data.SetFileName(Std(fileName));
    TrsStorage probe;
    probe.SetOptions(0);
    probe.SetStorageData(&data);
    try {
        probe.Load();
    } catch (const std::exception&) {
        // Values that cannot be read are reported when the project loads; only its section counts here.
    }
    const bool isProject = probe.SectionExists(kProjectSection);
    // The probe is detached before it and the local data go out of scope.
    probe.SetStorageData(nullptr);
    return !isProject;
}

bool TKNE_MainForm::OpenProject(const QString& fileName)
{
    // Checked first: such a file must never become the project file, or Save would write over it.
    if (IsNoProjectFile(fileName)) {
        MessageBox(QStringLiteral("\"%1\" is not a Kinemo project file.").arg(fileName), QString(),
                   TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (!ConfirmSaveProject())
        return false;

    // What the window shows now, to go back to when the file cannot be read.
    TrsStorage snapshot;
    // The saver is briefly pointed at an in-memory storage to record the current controls, then
    // pointed back before anything is read from the file.
    rsPropSaverProject->SetStorage(&snapshot);
    rsPropSaverProject->SaveValues();
    rsPropSaverProject->SetStorage(rsStorageProject);
    const QString previousFile = projectFile;
    const QString previousReadMovieName = readMovieName;
    const QString previousMovie = EditMovieFileName->Text();
    // This records whether a movie load was attempted, so the rollback reloads the previous movie
    // only when it was.
    bool movieChanged = false;

    loadingProject = true;
    QString problem;
    try {
        // The first pass is needed for the movie name.
        LoadProjectValues(fileName);
        projectFile = fileName;
        readMovieName = EditMovieFileName->Text();
        const QString movie = ResolveProjectMovie(fileName, readMovieName);
        // The flag is set before LoadMovie, so a throw inside it still brings the previous movie
        // back.
        movieChanged = true;
        LoadMovie(movie, false);
        // The movie's frame count is the markers' limit now: the saved values fit.
        LoadProjectValues(fileName);
        // The edit shows the resolved path, while readMovieName keeps the name as the file wrote
        // it, which SaveProject uses.
        EditMovieFileName->SetText(movie);
        // A frame count of 0 or less counts as a movie that did not open. It is reported after the
        // load finishes, not thrown.
        if (!movie.isEmpty() && frameCount <= 0)
            problem = QStringLiteral("The movie \"%1\" could not be opened.").arg(movie);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
        if (problem.isEmpty())
            problem = QStringLiteral("The file could not be read.");
        // Back to what the window had, so nothing half-read can be saved over another project.
        projectFile = previousFile;
        readMovieName = previousReadMovieName;
        // Errors while rolling back are swallowed, so the message below is still shown.
        try {
            if (movieChanged)
                LoadMovie(previousMovie, false);
            rsPropSaverProject->SetStorage(&snapshot);
            rsPropSaverProject->LoadValues();
        } catch (const std::exception&) {
        }
        rsPropSaverProject->SetStorage(rsStorageProject);
        loadingProject = false;
        RecalcPrintInfo();
        needsRedraw = true;
        MessageBox(QStringLiteral("The project \"%1\" could not be opened:\n%2").arg(fileName, problem),
                   QString(), TMsgDlgType::mtError, mbOK);
        return true;
    }
    loadingProject = false;

    // The template named by the project's box text loads through the same checks as a pick in the
    // box. Its projectDirty is cleared just after, so a freshly opened project is not marked
    // changed.
    ComboBoxCardStockTemplateSelect(this);
    RecalcPrintInfo();
    RefreshPageImages();
    projectDirty = false;
    needsRedraw = true;
    // A movie that did not open leaves the project loaded, so its movie can be chosen again.
    if (!problem.isEmpty())
        MessageBox(
            QStringLiteral("The project \"%1\" could not be opened completely:\n%2").arg(fileName, problem),
            QString(), TMsgDlgType::mtError, mbOK);
    // The preview is rebuilt for the newly loaded project.
    ButtonPreviewClick(this);
    return true;
}

bool TKNE_MainForm::SaveProject(const QString& fileName)
{
    ShowLoadedTemplate();
    rsIniDataProject->SetFileName(Std(fileName));
    // The controls are written into the storage first; the movie key may then be replaced before
    // the file itself is written.
    rsPropSaverProject->SaveValues();
    const QString shownMovie = EditMovieFileName->Text();
    const QString movieName = ProjectMovieName(fileName, readMovieName, shownMovie);
    if (movieName != shownMovie)
        rsPropSaverProject->WriteStoredValue("EditMovieFileName.Text", Variant(Std(movieName)));
    // A file that could not be written keeps the change, so it is offered again.
    if (!Application()->Guard([this] { rsStorageProject->Save(); }))
        return false;
    projectDirty = false;
    // The project file name is taken over only after a successful write.
    projectFile = fileName;
    return true;
}

// ------------------------------------------------------------------ card-stock templates

bool TKNE_MainForm::LoadCardStockTemplate(const QString& fileName)
{
    // Cancel, or a Save As that was cancelled, leaves the current template untouched.
    if (!ConfirmSaveTemplate())
        return false;
    loadingSettings = true;
    try {
        rsIniDataCardStock->SetFileName(Std(fileName));
        rsStorageCardStock->Load();
        rsPropSaverCardStock->LoadValues();
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("Error loading card stock template; this may be a known problem with "
                                   "non-english Windows. Please report on Quillworks forum"));
    }
    // The file name and the clean state are set whether or not the read raised.
    templateFile = fileName;
    loadingSettings = false;
    // During a project load, OpenProject recalculates once itself after all values are in.
    if (!loadingProject)
        RecalcPrintInfo();
    templateDirty = false;
    UpdatePaperSizeControls();
    return true;
}

bool TKNE_MainForm::SaveCardStockTemplate(const QString& fileName)
{
    rsIniDataCardStock->SetFileName(Std(fileName));
    rsPropSaverCardStock->SaveValues();
    rsStorageCardStock->Save();
    templateDirty = false;
    templateFile = fileName;
    // The box names the saved template, listed from now on, only when that name leads back to this
    // file: saved anywhere else, no name the box can show stands for these values.
    const QString name = FileNameWithoutExtension(NameWithoutFolder(fileName));
    const QString named = QFileInfo(templatesDir + name + QStringLiteral(".ini")).canonicalFilePath();
    // Both canonical paths are empty for files that do not exist, so the emptiness test keeps two
    // missing files from matching. For example, a save to "/home/foo.ini" while templatesDir is
    // "/t/" matches only if "/t/foo.ini" is that same file.
    const bool inTemplateFolder = !named.isEmpty() && named == QFileInfo(fileName).canonicalFilePath();
    ComboBoxCardStockTemplate->SetText(inTemplateFolder ? name : kCustom);
    RefreshTemplateList();
    return true;
}

void TKNE_MainForm::RefreshTemplateList()
{
    // The text is read before the items are replaced, and ShowTemplate selects it again in the new
    // list.
    const QString remembered = ComboBoxCardStockTemplate->Text();
    const bool wasLoading = loadingSettings;
    // The previous state is restored rather than cleared, so a caller that already holds the flag
    // keeps it.
    loadingSettings = true;
    // "Custom" is always entry 0, ahead of the scanned files.
    QStringList names{kCustom};
    templateCatalogue.SetPattern("*.ini", false, false);
    templateCatalogue.SetFolders(Std(templatesDir));
    templateCatalogue.ClearEntries();
    templateCatalogue.Scan();
    for (std::size_t i = 0; i < templateCatalogue.GetEntryCount(); ++i) {
        const QString path = QString::fromStdString(templateCatalogue.GetEntry(i).GetPath());
        // An empty path ends the listing; any entries after it are not shown.
        if (path.isEmpty())
            break;
        names << FileNameWithoutExtension(NameWithoutFolder(path));
    }
    ComboBoxCardStockTemplate->Items()->Assign(names);
    ShowTemplate(remembered);
    loadingSettings = wasLoading;
}

QString TKNE_MainForm::FileNameWithoutExtension(const QString& path)
{
    // Both separators count here, unlike in NameWithoutFolder. A dot only marks an extension after
    // the last separator: "dir.v2/name" stays whole, and ".ini" gives an empty string.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.left(dot) : path;
}

void TKNE_MainForm::ShowTemplate(const QString& name)
{
    TComboBox* box = ComboBoxCardStockTemplate;
    // The match is exact but ignores case. An unlisted name gives -1, which becomes entry 0,
    // "Custom".
    const int entry = std::max(box->findText(name, Qt::MatchFixedString), 0);
    box->SetItemIndex(entry);
    // The text is set from the item, so the box shows the listed spelling; for example, typed "a4"
    // becomes "A4".
    box->SetText(box->itemText(entry));
}

void TKNE_MainForm::ShowLoadedTemplate()
{
    // Re-showing the selected entry discards any text typed into the box without being picked.
    ShowTemplate(ComboBoxCardStockTemplate->itemText(ComboBoxCardStockTemplate->currentIndex()));
}

void TKNE_MainForm::ComboBoxCardStockTemplateSelect(QObject*)
{
    if (ChangesBlocked())
        return;
    // Only a listed template loads. Any other name (one that a project or the settings still hold, a
    // "../../somewhere" that would reach any file on the disk) is refused, and so is "Custom" read
    // from a file, which names no values: the box goes on naming the values shown.
    const int entry =
        ComboBoxCardStockTemplate->findText(ComboBoxCardStockTemplate->Text(), Qt::MatchFixedString);
    // Entry 0 is "Custom" and -1 is an unlisted name; neither one loads a file.
    if (entry <= 0) {
        ShowLoadedTemplate();
        return;
    }
    const QString name = ComboBoxCardStockTemplate->itemText(entry);
    // The path is built from the listed item text, never from the typed text.
    const bool loaded = LoadCardStockTemplate(templatesDir + name + QStringLiteral(".ini"));
    // Saving the changed template first may have rebuilt the list, and a refused load keeps the
    // changed values: either way the box names the template whose values are shown.
    ShowTemplate(loaded ? name : kCustom);
    if (loaded)
        projectDirty = true;
}

void TKNE_MainForm::OnCardStockChanges(QObject*)
{
    // While RecalcPrintInfo runs, changes to the card-stock controls are not taken as user edits.
    if (ChangesBlocked() || recalcBusy)
        return;
    // Any edit of a card-stock value turns the box to "Custom", because the values no longer match
    // a listed template.
    ShowTemplate(kCustom);
    templateDirty = true;
    RecalcPrintInfo();
    UpdatePaperSizeControls();
}

// ------------------------------------------------------------------ save prompts

bool TKNE_MainForm::ConfirmSaveProject()
{
    if (!projectDirty)
        return true;
    switch (MessageBox(QStringLiteral("Save current project settings first?"), kConfirmCaption,
                       TMsgDlgType::mtWarning, mbYesNoCancel)) {
    case mrNo:
        return true;
    case mrYes:
        // With no project file yet, this opens Save As.
        ItemSaveClick(this);
        // Still changed: the Save As dialog was cancelled.
        return !projectDirty;
    // Cancel, or any other result, stops the caller's action.
    default:
        return false;
    }
}

bool TKNE_MainForm::ConfirmSaveTemplate()
{
    if (!templateDirty)
        return true;
    switch (MessageBox(QStringLiteral("Save current card stock template settings first?"), kConfirmCaption,
                       TMsgDlgType::mtWarning, mbYesNoCancel)) {
    case mrNo:
        return true;
    case mrYes:
        ButtonSaveStockTemplateClick(this);
        // A cancelled save dialog keeps the changes and stops the caller.
        if (templateDirty)
            return false;
        // A template just saved into the template folder appears in the box.
        RefreshTemplateList();
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ File menu and template button

void TKNE_MainForm::ItemNewProjectClick(QObject*)
{
    if (!ConfirmSaveProject())
        return;
    EditMovieFileName->SetText(QString());
    // The edit is cleared before the movie is unloaded.
    LoadMovie(QString(), true);
    MemoCoverPage->Lines()->Clear();
    MemoEndPage->Lines()->Clear();
    acCheckGroupBoxLimitPrint->SetChecked(false);
    BMSpinEditStartPrintPage->SetValue(0);
    BMSpinEditEndPrintPage->SetValue(0);
    BMSpinEditCurrentPageView->SetValue(1);
    RadioButtonPrintCustomFrameCount->SetChecked(true);
    // With no project file, the next Save asks for a name.
    projectFile.clear();
    readMovieName.clear();
    // The project is marked clean last, after the resets above, which may themselves mark it
    // changed.
    projectDirty = false;
}

void TKNE_MainForm::ItemCloseProjectClick(QObject* Sender)
{
    ItemNewProjectClick(Sender);
}

void TKNE_MainForm::ItemOpenProjectClick(QObject*)
{
    OpenDialog->SetInitialDir(projectsDir);
    // The dialog starts on the current project file, if there is one.
    OpenDialog->SetFileName(projectFile);
    OpenDialog->SetTitle(QStringLiteral("Browse for Project File"));
    OpenDialog->SetDefaultExt(QStringLiteral(".ini"));
    OpenDialog->SetFilter(kProjectFilter);
    if (!OpenDialog->Execute())
        return;
    const QString fileName = OpenDialog->FileName();
    // The file is added to the recent list only when OpenProject returns true.
    if (OpenProject(fileName))
        AddRecentProject(fileName);
}

void TKNE_MainForm::ItemSaveClick(QObject* Sender)
{
    if (projectFile.isEmpty())
        ItemSaveAsClick(Sender);
    else
        SaveProject(projectFile);
}

void TKNE_MainForm::ItemSaveAsClick(QObject*)
{
    SaveDialog->SetTitle(QStringLiteral("Save Project File"));
    SaveDialog->SetInitialDir(projectsDir);
    SaveDialog->SetFileName(projectFile);
    SaveDialog->SetDefaultExt(QStringLiteral(".ini"));
    SaveDialog->SetFilter(kProjectFilter);
    if (!SaveDialog->Execute())
        return;
    const QString fileName = SaveDialog->FileName();
    // A file that could not be written is no project to come back to.
    if (SaveProject(fileName))
        AddRecentProject(fileName);
}

void TKNE_MainForm::ButtonSaveStockTemplateClick(QObject*)
{
    SaveDialog->SetTitle(QStringLiteral("Save Card Stock Template"));
    SaveDialog->SetInitialDir(templatesDir);
    SaveDialog->SetFileName(templateFile);
    SaveDialog->SetDefaultExt(QStringLiteral(".ini"));
    SaveDialog->SetFilter(kTemplateFilter);
    if (!SaveDialog->Execute())
        return;
    // SaveCardStockTemplate also updates the box text and the template list.
    SaveCardStockTemplate(SaveDialog->FileName());
}

// ------------------------------------------------------------------ recent projects

void TKNE_MainForm::AddRecentProject(const QString& fileName)
{
    MRU->Add(fileName);
}

void TKNE_MainForm::MRUMRUItemClick(QObject*, const QString& fileName)
{
    // A recent item opens the project directly; the recent list is left as it is.
    OpenProject(fileName);
}

void TKNE_MainForm::ItemClearRecentProjectListClick(QObject*)
{
    MRU->Clear();
}
