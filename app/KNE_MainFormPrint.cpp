// Cards on the sheets: drawing each card, rendering a sheet into the preview,
// the redraw timer, and printing (the print run, the sheet on show, the test
// page), with the busy state and Cancel.

#include "app/CardDrawing.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnVect.h"
#include "platform/image/ImageEnView.h"
#include "platform/preview/GmMessages.h"
#include "platform/preview/GmVclFont.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace {

// The printer box at start-up waits for nobody, so the printing system may take its time.
constexpr int kPrinterListAtStartMs = 30000;

// The preview's update stays balanced whatever a card's drawing throws.
struct PreviewUpdate
{
    explicit PreviewUpdate(TGmPreview* p) : preview(p) { preview->BeginUpdate(); }
    ~PreviewUpdate() { preview->EndUpdate(); }
    PreviewUpdate(const PreviewUpdate&) = delete;
    PreviewUpdate& operator=(const PreviewUpdate&) = delete;
    TGmPreview* preview;
};

// Turns the picture by 180 degrees for the time of one card.
struct TurnedPicture
{
    explicit TurnedPicture(TImageEnProc* p) : proc(p)
    {
        if (proc) {
            proc->Flip(fdVertical);
            proc->Flip(fdHorizontal);
        }
    }
    ~TurnedPicture()
    {
        if (proc) {
            proc->Flip(fdHorizontal);
            proc->Flip(fdVertical);
        }
    }
    TurnedPicture(const TurnedPicture&) = delete;
    TurnedPicture& operator=(const TurnedPicture&) = delete;
    TImageEnProc* proc;
};

TImageEnVect* ImageVect(QWidget* view)
{
    return qobject_cast<TImageEnVect*>(view);
}

} // namespace

// ------------------------------------------------------------------ one card

void TKNE_MainForm::GmLabelPrinterDrawLabel(QObject*, int LabelNum, const TGmValueRect& ARect,
                                            TGmCanvas* ACanvas)
{
    // After a frame that could not be read the sheet is left as it is: it will not be printed.
    if (cancelRequested || !renderError.isEmpty())
        return;

    const int p = LabelNum - 1 + firstLabelIndex;
    // Positions outside the sequence (a project without sheets) are free ones.
    const VirtualCard card =
        p >= 0 && p < static_cast<int>(cards.size()) ? cards[static_cast<size_t>(p)] : VirtualCard{};
    if (labelsPerPage > 0)
        lastDrawnPage = p / labelsPerPage + 1;

    CardBoxOptions options;
    options.overallIndentPercent = BMSpinEditOverallIndent->Value();
    options.bindingIndentPercent = BMSpinEditLeftIndent->Value();
    options.flipForBinding = CheckBoxFlipForBinding->Checked();
    options.pageWidth = static_cast<double>(templateInfo->GetPageSize(gmUnits).Width);
    CardGeometry g =
        CardBox(RoundUnits(ARect.Left.AsUnit(gmUnits)), RoundUnits(ARect.Top.AsUnit(gmUnits)),
                RoundUnits(ARect.Right.AsUnit(gmUnits)), RoundUnits(ARect.Bottom.AsUnit(gmUnits)), options);

    int pictureWidth = frameWidth, pictureHeight = frameHeight;
    const QImage* picture = nullptr;
    TImageEnProc* processor = nullptr;
    std::function<QImage()> readAhead; // the card's frame from sheetFrames, turned when the card is
    int frame = 0;
    int frameSlot = -1;
    if (!testPageMode) {
        if (card.special == VirtualCard::kCover || card.special == VirtualCard::kBack) {
            const bool cover = card.special == VirtualCard::kCover;
            TImageEnVect* view = ImageVect(cover ? ImageEnVectFront : ImageEnVectBack);
            const bool useImage = (cover ? CheckBoxUseImageFront : CheckBoxUseImageBack)->Checked();
            if (useImage && view) {
                picture = &view->Bitmap();
                if (view->Bitmap().width() >= 1) {
                    pictureWidth = view->Bitmap().width();
                    pictureHeight = view->Bitmap().height();
                    processor = &view->Proc();
                }
            }
        } else {
            frameSlot = card.frameSlot;
            if (frameSlot == -1)
                return;
            frame = CardFrameNumber(startFrame, frameSlot, frameStep);
            // A frame that did not arrive is never drawn as another one (the movie view keeps the
            // last frame it got): the card stays empty and the sheet is not printed.
            const auto unreadable = [&] {
                if (!cancelRequested)
                    renderError = QStringLiteral("Frame %1 of the movie could not be read (card %2 of "
                                                 "page #%3): the movie file may be damaged or gone.")
                                      .arg(frame)
                                      .arg(LabelNum)
                                      .arg(lastDrawnPage);
            };
            switch (SheetFramePicture(frame, g.flipped, readAhead)) {
            case TFrameStore::State::Stored:
                break;
            case TFrameStore::State::Failed:
                unreadable();
                return;
            case TFrameStore::State::Missing:
                if (ImageEnViewMovie->DShowParams()->Connected() && !SeekToFrameAndWait(frame)) {
                    unreadable();
                    return;
                }
                picture = &ImageEnViewMovie->IEBitmap()->Image();
                processor = &ImageEnViewMovie->Proc();
                break;
            }
        }
    }

    SetStatusText(RenderingLabelText(LabelNum, labelsPerPage, card.copy + 1, frame));

    const bool fit =
        frameSlot == -1 ? CheckBoxPreserveCoverAspect->Checked() : CheckBoxPrintPreserveAspect->Checked();
    if (fit)
        FitPictureBox(g, pictureWidth, pictureHeight);

    {
        TurnedPicture turned(g.flipped ? processor : nullptr);
        PreviewUpdate update(GmPreview);

        if (!testPageMode) {
            if (readAhead)
                ACanvas->StretchDraw(g.L, g.T, g.R, g.B, readAhead, gmUnits);
            else if (picture)
                ACanvas->StretchDraw(g.L, g.T, g.R, g.B, *picture, gmUnits);
        } else {
            ACanvas->Pen.Width = 1;
            ACanvas->Pen.Color = ColorToQColor(clBlack);
            ACanvas->Pen.Style = TGmPenStyle::Solid;
            ACanvas->Brush.Style = TGmBrushStyle::Clear;
            ACanvas->Rectangle(g.L0, g.T0, g.R0, g.B0, gmUnits);
            ACanvas->TextOut(g.L + 300, (g.T0 + g.B0) / 2, QStringLiteral("TEST, NO IMAGE"), gmUnits,
                             g.textAngle);
        }

        const int border = TruncateToInt(BMSpinEditBorder->Value());
        if (border > 0 && frameSlot != -1) {
            ACanvas->Pen.Width = border;
            ACanvas->Pen.Color = ColorToQColor(clBlack);
            ACanvas->Pen.Style = TGmPenStyle::Solid;
            ACanvas->Brush.Style = TGmBrushStyle::Clear;
            ACanvas->Rectangle(g.L, g.T, g.R, g.B, gmUnits);
        }

        if (frameSlot != -1 && (frameSlot != 0 || CheckBoxPrintCoverPage->Checked())) {
            TFont* numberFont = FontDialogPageNumbers->Font();
            if (CheckBoxPrintPageNumbers->Checked()) {
                numberFont->SetSize(8);
                numberFont->SetColor(clBlack);
            } else {
                numberFont->SetSize(6);
                numberFont->SetColor(clInfoBk);
            }
            ACanvas->Font = GmFontFromTFont(*numberFont);
            const QPointF at = CardNumberPosition(g);
            ACanvas->TextOut(at.x(), at.y(), QString::number(frameSlot + 1), gmUnits, g.textAngle);
        }

        if (CheckBoxPrintCrops->Checked()) {
            ACanvas->Pen.Width = 1;
            ACanvas->Pen.Color = ColorToQColor(clGray);
            ACanvas->Pen.Style = TGmPenStyle::Dash;
            ACanvas->Brush.Style = TGmBrushStyle::Clear;
            for (const QLineF& tick : CropMarks(g))
                ACanvas->Line(tick.x1(), tick.y1(), tick.x2(), tick.y2(), gmUnits);
        }

        if (card.special == VirtualCard::kCover || card.special == VirtualCard::kBack) {
            TMemo* memo = card.special == VirtualCard::kCover ? MemoCoverPage : MemoEndPage;
            const QString text = memo->Lines()->ToStringList().join(QLatin1Char('\n'));
            if (!text.isEmpty()) {
                ACanvas->Font = GmFontFromTFont(*memo->Font());
                ACanvas->Pen.Style = TGmPenStyle::Clear;
                ACanvas->TextBox(g.L, g.T0, g.R, g.B0, text, TGmHorzAlign::Center, TGmVertAlign::Center, 0,
                                 gmUnits);
            }
        }
    }
    Application()->ProcessMessages();
}

// ------------------------------------------------------------------ template and printer

CardStockChoice TKNE_MainForm::CurrentCardStock() const
{
    CardStockChoice choice;
    choice.countH = TruncateToInt(BMSpinEditCountH->Value());
    choice.countV = TruncateToInt(BMSpinEditCountV->Value());
    choice.paper = ComboBoxPageSize->ItemIndex();
    choice.orientation = ComboBoxPageOrientation->ItemIndex();
    choice.shape = ComboBoxLabelShape->ItemIndex();
    choice.customWidth = BMSpinEditPaperWidth->Value();
    choice.customHeight = BMSpinEditPaperHeight->Value();
    return choice;
}

void TKNE_MainForm::ApplyCardStockToTemplate()
{
    // A list without a selection (-1) or a position the enumeration lacks is never cast to it: the
    // record keeps its value, and CardStockProblem keeps such a sheet from being drawn. Lengths in an
    // unknown unit count as inches.
    const CardStockChoice choice = CurrentCardStock();
    const int unit = ComboBoxUnits->ItemIndex();
    const TGmMeasurement u =
        unit >= gmUnits && unit <= gmTwips ? static_cast<TGmMeasurement>(unit) : gmInches;
    TGmLabelTemplateInfo& t = *templateInfo;
    GmLabelPrinter->SetTemplate(Custom_Template);
    t.SetName(QStringLiteral("MyCustom"));
    t.SetCornerRadius(u, BMSpinEditCornerRadius->Value());
    t.SetLabelHeight(u, BMSpinEditLabelHeight->Value());
    if (choice.shape >= gmLabelRect && choice.shape <= gmLabelEllipse)
        t.LabelShape = static_cast<TGmLabelShape>(choice.shape);
    t.SetSpaceH(u, BMSpinEditSpaceH->Value());
    t.SetSpaceV(u, BMSpinEditSpaceV->Value());
    t.SetLabelWidth(u, BMSpinEditLabelWidth->Value());
    t.SetCountH(TruncateToInt(BMSpinEditCountH->Value()));
    t.SetCountV(TruncateToInt(BMSpinEditCountV->Value()));
    t.SetOffsetX(u, BMSpinEditOffsetX->Value());
    t.SetOffsetY(u, BMSpinEditOffsetY->Value());
    if (choice.orientation == gmPortrait || choice.orientation == gmLandscape)
        t.Orientation = static_cast<TGmOrientation>(choice.orientation);
    const int paper = choice.paper;
    if (paper == 8) {
        t.SetPaperSize(TGmPaperSize::Custom);
        customPaperWidth = BMSpinEditPaperWidth->Value();
        customPaperHeight = BMSpinEditPaperHeight->Value();
        t.SetPageSize(u, {customPaperWidth, customPaperHeight});
    } else if (paper >= 0 && paper <= static_cast<int>(TGmPaperSize::Executive)) {
        const auto size = static_cast<TGmPaperSize>(paper);
        t.SetPageSize(gmInches, GetPaperDimensions(size));
        t.SetPaperSize(size);
    }
    GmLabelPrinter->SetTemplateInfo(templateInfo.get());
}

void TKNE_MainForm::ApplyPrinterSettings()
{
    TGmPrinter* printer = GmPreview->GmPrinter();
    // By the name on show: the system's printers may have come or gone since the box was filled.
    printer->SetPrinterName(ComboBoxPrinterList->ItemIndex() <= 0 ? QString() : ComboBoxPrinterList->Text());
    printer->SetTitle(QStringLiteral("Kinemo"));
    printer->SetPrintQuality(static_cast<TGmPrintQuality>(std::max(0, ComboBoxPrintQuality->ItemIndex())));
    printer->SetPrintCopies(PrintDialog->Copies());
    printer->SetCollate(PrintDialog->Collate());
}

void TKNE_MainForm::FillPrinterList()
{
    ComboBoxPrinterList->Items()->Assign(QStringList{QStringLiteral("DEFAULT PRINTER")});
    ComboBoxPrinterList->SetItemIndex(0);
    // Start-up never waits for the printing system, which may answer late or never.
    if (!printerNamesQuery) {
        printerNamesQuery = new TGmPrinterQuery(this);
        connect(printerNamesQuery, &TGmPrinterQuery::Answered, this, [this](const TGmPrinterList& system) {
            if (system.Answered)
                ShowPrinterNames(system.Names);
        });
    }
    printerNamesQuery->Start(kPrinterListAtStartMs);
}

void TKNE_MainForm::ShowPrinterNames(const QStringList& names)
{
    // The settings or a project may have chosen a printer before the list was there: that choice holds.
    const int wanted = ComboBoxPrinterList->RequestedItemIndex();
    QStringList items = names;
    items.prepend(QStringLiteral("DEFAULT PRINTER"));
    ComboBoxPrinterList->Items()->Assign(items);
    ComboBoxPrinterList->SetItemIndex(wanted >= 0 && wanted < items.size() ? wanted : 0);
}

void TKNE_MainForm::UpdatePaperSizeControls()
{
    const bool custom = ComboBoxPageSize->ItemIndex() == 8;
    BMSpinEditPaperWidth->setEnabled(custom);
    BMSpinEditPaperHeight->setEnabled(custom);
}

// ------------------------------------------------------------------ busy state, page view, rendering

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

void TKNE_MainForm::BMSpinEditCurrentPageViewChange(QObject*)
{
    if (ChangesBlocked())
        return;
    ShowPage(TruncateToInt(BMSpinEditCurrentPageView->Value()));
}

bool TKNE_MainForm::RenderCurrentPage()
{
    renderError.clear();
    if (frameCount == 0 && commandLine.isEmpty()) {
        ShowWizard();
        return false;
    }
    ApplyCardStockToTemplate();
    const QString problem = CardStockProblem(CurrentCardStock());
    if (!problem.isEmpty()) {
        // Nothing on show that could pass for the sheet.
        renderError = problem;
        GmPreview->Clear();
        needsRedraw = false;
        SetStatusText(problem);
        return false;
    }
    SetStatusText(QStringLiteral("Rendering page #%1.").arg(currentPage));
    renderingPage = true;
    // Cleared however the render ends, or the timer would wait for ever.
    struct RenderingScope
    {
        bool& flag;
        ~RenderingScope() { flag = false; }
    } rendering{renderingPage};
    startFrame = TruncateToInt(BMSpinEditStartFrame->Value());
    RefreshCoverImage();
    currentPage = std::min(currentPage, pageCount);
    firstLabelIndex = (currentPage - 1) * labelsPerPage;
    // A print run reads the frames of all its sheets in one pass; a sheet rendered on its own, its own.
    const bool ownFrames = !sheetFrames || !sheetFrames->Covers(currentPage);
    if (ownFrames)
        BeginSheetFrames(currentPage, currentPage);
    ReadSheetFrames(currentPage);
    GmPreview->Clear();
    GmLabelPrinter->DrawLabels(labelsPerPage);
    if (ownFrames)
        EndSheetFrames();
    else if (sheetFrames)
        sheetFrames->Done(currentPage);
    needsRedraw = false;
    if (!renderError.isEmpty()) {
        SetStatusText(renderError);
        return false;
    }
    if (cancelRequested) {
        // The sheet stays as far as CANCEL let it get, also when that was before its first card: a
        // pending redraw must not draw it again over the run's result.
        lastDrawnPage = currentPage;
        SetStatusText(QStringLiteral("Rendering of page #%1 cancelled.").arg(currentPage));
        return true;
    }
    SetStatusText(QStringLiteral("Finished rendering page #%1.").arg(currentPage));
    return true;
}

void TKNE_MainForm::TimerDrawCurrentTimer(QObject*)
{
    // A load pumps messages (movie indexing): a sheet drawn then would show half-loaded values and
    // clear needsRedraw, so the finished load would never be drawn.
    if (SheetBusy() || loadingSettings || loadingProject || movieOpenings > 0)
        return;
    TimerDrawCurrent->SetEnabled(false);
    // A tick with nothing to draw leaves the status alone: it may be reporting how a print run ended.
    if (!needsRedraw && lastDrawnPage == currentPage)
        return;
    SetStatusText(QStringLiteral("Previewing Page #%1.").arg(currentPage));
    // A render that stopped short has said why in the status bar.
    if (RenderCurrentPage())
        SetStatusText(QStringLiteral("Previewed Page #%1.").arg(currentPage));
}

void TKNE_MainForm::ButtonPreviewClick(QObject*)
{
    // Buttons stay clickable during the timer's render, which pumps messages: a second sheet drawn
    // inside it would mix its cards into the one being drawn.
    if (SheetBusy() || movieOpenings > 0)
        return;
    SetBusyUi(true);
    RenderCurrentPage();
    SetBusyUi(false);
}

// ------------------------------------------------------------------ printing

void TKNE_MainForm::ButtonPrintClick(QObject*)
{
    if (SheetBusy() || movieOpenings > 0)
        return;
    ApplyPrinterSettings();
    SetBusyUi(true);
    printing = true;
    TGmPrinter* printer = GmPreview->GmPrinter();
    BeginSheetFrames(firstPrintPage, lastPrintPage);
    const int rangePages = lastPrintPage - firstPrintPage + 1;
    // Each sheet's job is painted while the next sheet is drawn.
    printer->BeginRun();
    bool jobFailed = false;
    int undrawnPage = 0;
    for (int page = firstPrintPage; page <= lastPrintPage; ++page) {
        printer->SetTitle(QStringLiteral("Kinemo_P%1").arg(page, 3, 10, QLatin1Char('0')));
        currentPage = page;
        BMSpinEditCurrentPageView->SetValue(page);
        if (!RenderCurrentPage()) {
            // An incomplete sheet is never printed, nor the sheets after it.
            undrawnPage = page;
            break;
        }
        // After CANCEL nothing more goes to the printer, least of all a sheet whose drawing it stopped.
        if (cancelRequested)
            break;
        SetStatusText(QStringLiteral("Printing Page #%1.").arg(currentPage));
        // The printer layer says why a job failed; the next sheets would only fail the same way.
        jobFailed = !GmPreview->Print();
        if (cancelRequested || jobFailed)
            break;
    }
    jobFailed = !printer->EndRun() || jobFailed;
    EndSheetFrames();
    const int printed = printer->RunJobsSent();
    // Jobs are sent in order, so the first one not sent is the sheet that failed. A job that failed
    // before the sheet that could not be drawn is the first fault of the run, and the only one said.
    int stoppedAt = 0;
    if (jobFailed && !cancelRequested) {
        stoppedAt = firstPrintPage + printed;
    } else if (undrawnPage != 0) {
        stoppedAt = undrawnPage;
        if (!renderError.isEmpty())
            ShowMessage(renderError);
    }
    if (stoppedAt != 0)
        SetStatusText(QStringLiteral("Printing stopped at Page #%1: %2 of %3 Pages printed.")
                          .arg(stoppedAt)
                          .arg(printed)
                          .arg(rangePages));
    else if (cancelRequested)
        SetStatusText(
            QStringLiteral("Printing cancelled: %1 of %2 Pages printed.").arg(printed).arg(rangePages));
    else
        SetStatusText(QStringLiteral("Finished Printing %1 Pages.").arg(rangePages));
    printing = false;
    SetBusyUi(false);
}

void TKNE_MainForm::ReportPrintProblem(const QString& text)
{
    SetStatusText(text);
    // In a run that the command line ends, the dialog layer writes it to standard error and the
    // program's exit status says that something failed.
    ShowMessage(text);
}

void TKNE_MainForm::PrintItemClick(QObject* Sender)
{
    // The menu stays enabled while busy; the run refuses to start inside a render.
    ButtonPrintClick(Sender);
}

void TKNE_MainForm::ButtonCancelClick(QObject*)
{
    cancelRequested = true;
    if (movieOpenings > 0)
        ImageEnViewMovie->DShowParams()->CancelOpening();
    // Also between two sheets' jobs: the jobs not yet sent are dropped, not sent at the run's end.
    if (printing)
        GmPreview->GmPrinter()->Abort();
}

void TKNE_MainForm::ButtonPrintCurrentClick(QObject*)
{
    // A sheet being drawn is not yet the sheet on show.
    if (SheetBusy())
        return;
    // A sheet whose render stopped short is not the sheet; printing it would pass it off as one.
    if (!renderError.isEmpty()) {
        ReportPrintProblem(renderError);
        return;
    }
    ApplyPrinterSettings();
    GmPreview->PrintCurrentPage();
}

void TKNE_MainForm::ButtonPrintTestPageClick(QObject*)
{
    if (SheetBusy())
        return;
    testPageMode = true;
    struct TestPageScope
    {
        bool& flag;
        ~TestPageScope() { flag = false; }
    } testPage{testPageMode};
    ApplyCardStockToTemplate();
    const QString problem = CardStockProblem(CurrentCardStock());
    if (!problem.isEmpty()) {
        ReportPrintProblem(problem);
        return;
    }
    renderError.clear(); // the test sheet replaces whatever was on show
    ApplyPrinterSettings();
    SetStatusText(QStringLiteral("Starting render of Test Page."));
    firstLabelIndex = (currentPage - 1) * labelsPerPage;
    GmPreview->Clear();
    GmLabelPrinter->DrawLabels(labelsPerPage);
    SetStatusText(QStringLiteral("Finished rendering of Test Page."));
    GmPreview->FirstPage();
    GmPreview->PrintCurrentPage();
    testPageMode = false;
    needsRedraw = true;
}

void TKNE_MainForm::ButtonPrintConfigClick(QObject*)
{
    // Asked first, with a time limit: the dialog would wait on a silent printing system for minutes.
    const TGmPrinterList system = GmAskPrinters();
    if (!system.Answered) {
        const QString problem =
            QStringLiteral("The printing system (CUPS) is not running or does not answer: "
                           "the printers cannot be set up.");
        SetStatusText(problem);
        // The box the printer itself shows when the printing system is silent, with its title and icon.
        GmShowMessage(QStringLiteral("Printer"), problem);
        return;
    }
    const bool byDefault = ComboBoxPrinterList->ItemIndex() <= 0;
    PrintDialog->SetPrinterName(byDefault ? system.DefaultName : ComboBoxPrinterList->Text());
    if (!PrintDialog->Execute())
        return;
    const QString chosen = PrintDialog->PrinterName();
    if (byDefault && chosen == system.DefaultName)
        return; // still the default printer, whichever that will be
    // A printer that came after the box was filled: the box takes the list the dialog showed.
    if (ComboBoxPrinterList->Items()->IndexOf(chosen) < 1 && system.Names.contains(chosen))
        ShowPrinterNames(system.Names);
    const int position = ComboBoxPrinterList->Items()->IndexOf(chosen);
    if (position >= 1)
        ComboBoxPrinterList->SetItemIndex(position);
}

void TKNE_MainForm::ItemSetupPrinterClick(QObject* Sender)
{
    ButtonPrintConfigClick(Sender);
}

void TKNE_MainForm::PrinterOptionsItemClick(QObject* Sender)
{
    ButtonPrintConfigClick(Sender);
}

void TKNE_MainForm::PrinttoFileItemClick(QObject*) {}

void TKNE_MainForm::ComboBoxPresetTemplatesChange(QObject*) {}

// ------------------------------------------------------------------ option changes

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
