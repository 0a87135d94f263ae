// Main-window operations of the topics still being built, one block per topic.
// Each topic moves its block into a file of its own (KNE_MainFormMovie.cpp,
// KNE_MainFormDraw.cpp, KNE_MainFormPrint.cpp, KNE_MainFormCovers.cpp, KNE_MainFormFiles.cpp,
// KNE_MainFormWizard.cpp, KNE_MainFormHelp.cpp). Operations marked "stub" do
// nothing yet; the others are complete because they need nothing beyond the
// form (guarded change handlers, prompts) and the start-up relies on them.

#include "app/KNE_MainFormUnit.h"

#include <QFileInfo>
#include <cmath>

// ============================================================ card drawing
void TKNE_MainForm::GmLabelPrinterDrawLabel(QObject*, int, const TGmValueRect&, TGmCanvas*) {} // stub

// ============================================================ rendering, preview and printing
void TKNE_MainForm::ApplyCardStockToTemplate() {}         // stub
void TKNE_MainForm::ApplyPrinterSettings() {}             // stub
bool TKNE_MainForm::RenderCurrentPage()
{
    return false;
} // stub
void TKNE_MainForm::ButtonPrintClick(QObject*) {}         // stub
void TKNE_MainForm::ButtonPrintCurrentClick(QObject*) {}  // stub
void TKNE_MainForm::ButtonPrintTestPageClick(QObject*) {} // stub
void TKNE_MainForm::ButtonPrintConfigClick(QObject*) {}   // stub
void TKNE_MainForm::TimerDrawCurrentTimer(QObject*)
{
    TimerDrawCurrent->SetEnabled(false);
} // stub
void TKNE_MainForm::PrinttoFileItemClick(QObject*) {}
void TKNE_MainForm::ComboBoxPresetTemplatesChange(QObject*) {}

void TKNE_MainForm::FillPrinterList()
{
    // stub: the system's printers join with the preview layer's printer list
    ComboBoxPrinterList->Items()->Assign({QStringLiteral("DEFAULT PRINTER")});
    ComboBoxPrinterList->SetItemIndex(0);
}

void TKNE_MainForm::PrintItemClick(QObject* Sender)
{
    ButtonPrintClick(Sender);
}

void TKNE_MainForm::ItemSetupPrinterClick(QObject* Sender)
{
    ButtonPrintConfigClick(Sender);
}

void TKNE_MainForm::PrinterOptionsItemClick(QObject* Sender)
{
    ButtonPrintConfigClick(Sender);
}

void TKNE_MainForm::ButtonPreviewClick(QObject*)
{
    SetBusyUi(true);
    RenderCurrentPage();
    SetBusyUi(false);
}

void TKNE_MainForm::ButtonCancelClick(QObject*)
{
    cancelRequested = true;
    // stub: while printing, the preview printer aborts its job
}

void TKNE_MainForm::SetBusyUi(bool busy)
{
    cancelRequested = false;
    ButtonCancel->setVisible(busy);
    ButtonPreview->setVisible(!busy);
    for (QWidget* control : std::initializer_list<QWidget*>{ButtonPrint, ButtonPrintCurrent, PageControl,
                                                            ButtonPrintTestPage2, ButtonPrintConfig})
        control->setEnabled(!busy);
}

void TKNE_MainForm::ShowPage(int page)
{
    if (page > pageCount)
        page = pageCount;
    if (page < 1)
        page = 1;
    currentPage = page;
    TimerDrawCurrent->SetEnabled(true);
}

void TKNE_MainForm::UpdatePaperSizeControls()
{
    const bool custom = ComboBoxPageSize->ItemIndex() == 8;
    BMSpinEditPaperWidth->setEnabled(custom);
    BMSpinEditPaperHeight->setEnabled(custom);
}

void TKNE_MainForm::ComboBoxPrinterListChange(QObject*)
{
    if (ChangesBlocked())
        return;
    // The choice applies at the next print.
}

void TKNE_MainForm::ComboBoxPrintQualityChange(QObject*)
{
    if (ChangesBlocked())
        return;
    OnPrintOptionsChange(nullptr);
    if (ComboBoxPrintQuality->ItemIndex() == 3)
        ShowMessage(
            QStringLiteral("Important: Some printers seem to print out in black+white when in High Quality "
                           "Mode.  If you experience this, switch to Medium Quality Mode."));
}

void TKNE_MainForm::OnPrintOptionsChange(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    RecalcPrintInfo();
}

void TKNE_MainForm::BMSpinEditCurrentPageViewChange(QObject*)
{
    if (ChangesBlocked())
        return;
    ShowPage(static_cast<int>(std::trunc(BMSpinEditCurrentPageView->Value())));
}

// ============================================================ cover and back cards
void TKNE_MainForm::LoadPageImage(TImageEnVect*, const QString&, bool) {}  // stub
void TKNE_MainForm::RefreshCoverImage() {}                                 // stub
void TKNE_MainForm::RefreshPageImages() {}                                 // stub
void TKNE_MainForm::ButtonFontCoverClick(QObject*) {}                      // stub
void TKNE_MainForm::ButtonFontBackClick(QObject*) {}                       // stub
void TKNE_MainForm::FileDropperFrontImageDrop(QObject*, const QString&) {} // stub
void TKNE_MainForm::FileDropperBackImageDrop(QObject*, const QString&) {}  // stub
void TKNE_MainForm::EditFrontImageFileKeyPress(QObject*, QChar&) {}        // stub
void TKNE_MainForm::EditBackImageFileKeyPress(QObject*, QChar&) {}         // stub
void TKNE_MainForm::ButtonFrontImageClick(QObject*) {}                     // stub
void TKNE_MainForm::ButtonBackImageClick(QObject*) {}                      // stub
void TKNE_MainForm::TabSheetCoverPageShow(QObject*) {}                     // stub: RefreshCoverImage

void TKNE_MainForm::CheckBoxPrintCoverPageClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    RecalcPrintInfo();
}

void TKNE_MainForm::CheckBoxPrintEndPageClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    RecalcPrintInfo();
}

void TKNE_MainForm::OnMemoChange(QObject*)
{
    // No guard: a project load clears the flag at its end.
    projectDirty = true;
}

void TKNE_MainForm::CheckBoxUseFirstFrameAsCoverClick(QObject*)
{
    if (ChangesBlocked())
        return;
    projectDirty = true;
    needsRedraw = true;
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
