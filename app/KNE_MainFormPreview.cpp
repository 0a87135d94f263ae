// The main window's upper pane: the print preview, its page navigator and the
// label printer that places a sheet's cards on it.

#include "app/KNE_MainFormUnit.h"

void TKNE_MainForm::ConfigurePreview()
{
    GmPreview->SetShowMargins(true);
    GmPreview->SetMarginInches(0.5);
    GmPreview->SetZoom(12);
    TGmPrinter* printer = GmPreview->GmPrinter();
    printer->SetCollate(false);
    printer->SetPrintQuality(gmMedium);
    printer->SetTitle(QStringLiteral("<document>"));
    GmPageNavigator->SetPreview(GmPreview);

    GmLabelPrinter = new TGmLabelPrinter(this);
    GmLabelPrinter->setObjectName(QStringLiteral("GmLabelPrinter"));
    GmLabelPrinter->SetPreview(GmPreview);
    GmLabelPrinter->SetTemplate(Avery_5160_Address);
    GmLabelPrinter->BeforeDrawLabels = [this](QObject* sender) { GmLabelPrinterBeforeDrawLabels(sender); };
    GmLabelPrinter->OnDrawLabel = [this](QObject* sender, int labelNum, const TGmValueRect& rect,
                                         TGmCanvas* canvas) {
        GmLabelPrinterDrawLabel(sender, labelNum, rect, canvas);
    };
}

void TKNE_MainForm::acSplitterPanelTopResize(QObject*)
{
    GmPreview->FitWholePage();
}

void TKNE_MainForm::GmLabelPrinterBeforeDrawLabels(QObject*) {}
