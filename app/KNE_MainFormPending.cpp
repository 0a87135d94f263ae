// Main-window operations of the topics still being built, one block per topic.
// Each topic moves its block into a file of its own (KNE_MainFormMovie.cpp,
// KNE_MainFormDraw.cpp, KNE_MainFormPrint.cpp, KNE_MainFormCovers.cpp, KNE_MainFormFiles.cpp,
// KNE_MainFormWizard.cpp, KNE_MainFormHelp.cpp). Operations marked "stub" do
// nothing yet; the others are complete because they need nothing beyond the
// form (guarded change handlers, prompts) and the start-up relies on them.

#include "app/KNE_MainFormUnit.h"

#include <QFileInfo>
#include <cmath>

// ============================================================ settings, project and template files
void TKNE_MainForm::AddRecentProject(const QString&) {} // stub: the recent-projects list
void TKNE_MainForm::ConfigureStorages() {} // stub: rsIniData and INIMenuStorageMRU file names
bool TKNE_MainForm::LoadSettings()
{
    return true;
} // stub
bool TKNE_MainForm::SaveSettings()
{
    return true;
} // stub
bool TKNE_MainForm::OpenProject(const QString&)
{
    return true;
} // stub
bool TKNE_MainForm::SaveProject(const QString&)
{
    return true;
} // stub
bool TKNE_MainForm::LoadCardStockTemplate(const QString&)
{
    return true;
} // stub
bool TKNE_MainForm::SaveCardStockTemplate(const QString&)
{
    return true;
} // stub
void TKNE_MainForm::ItemNewProjectClick(QObject*) {}             // stub
void TKNE_MainForm::ItemOpenProjectClick(QObject*) {}            // stub
void TKNE_MainForm::ItemSaveClick(QObject*) {}                   // stub
void TKNE_MainForm::ItemSaveAsClick(QObject*) {}                 // stub
void TKNE_MainForm::ItemCloseProjectClick(QObject*) {}           // stub
void TKNE_MainForm::ButtonSaveStockTemplateClick(QObject*) {}    // stub
void TKNE_MainForm::MRUMRUItemClick(QObject*, const QString&) {} // stub
void TKNE_MainForm::ItemClearRecentProjectListClick(QObject*) {} // stub

void TKNE_MainForm::RefreshTemplateList()
{
    // stub: the template files join with the support library's catalogue
    const QString remembered = ComboBoxCardStockTemplate->Text();
    loadingSettings = true;
    ComboBoxCardStockTemplate->Items()->Assign({QStringLiteral("Custom")});
    const int index = ComboBoxCardStockTemplate->Items()->IndexOf(remembered);
    ComboBoxCardStockTemplate->SetItemIndex(index < 0 ? 0 : index);
    loadingSettings = false;
}

QString TKNE_MainForm::FileNameWithoutExtension(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.left(dot) : path;
}

void TKNE_MainForm::ComboBoxCardStockTemplateSelect(QObject*)
{
    if (ChangesBlocked())
        return;
    const QString name = ComboBoxCardStockTemplate->Text();
    if (name == QLatin1String("Custom"))
        return;
    if (LoadCardStockTemplate(templatesDir + name + QStringLiteral(".ini")))
        projectDirty = true;
}

void TKNE_MainForm::OnCardStockChanges(QObject*)
{
    if (ChangesBlocked() || recalcBusy)
        return;
    ComboBoxCardStockTemplate->SetItemIndex(0);
    templateDirty = true;
    RecalcPrintInfo();
    UpdatePaperSizeControls();
}

bool TKNE_MainForm::ConfirmSaveProject()
{
    if (!projectDirty)
        return true;
    switch (MessageBox(QStringLiteral("Save current project settings first?"),
                       QStringLiteral("Kinemo Confirmation.."), TMsgDlgType::mtWarning, mbYesNoCancel)) {
    case mrNo:
        return true;
    case mrYes:
        ItemSaveClick(this);
        // Still changed: the Save As dialog was cancelled.
        return !projectDirty;
    default:
        return false;
    }
}

bool TKNE_MainForm::ConfirmSaveTemplate()
{
    if (!templateDirty)
        return true;
    switch (MessageBox(QStringLiteral("Save current card stock template settings first?"),
                       QStringLiteral("Kinemo Confirmation.."), TMsgDlgType::mtWarning, mbYesNoCancel)) {
    case mrNo:
        return true;
    case mrYes:
        ButtonSaveStockTemplateClick(this);
        if (templateDirty)
            return false;
        RefreshTemplateList();
        return true;
    default:
        return false;
    }
}
