#include "tests/app/mainform/RecordingForm.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/TestFiles.h"

#include <memory>

namespace {

// A started window on the designed values (2 x 2 sheet, "Custom:" 40, one copy, stacked).
std::unique_ptr<RecordingForm> StartedForm()
{
    auto form = std::make_unique<RecordingForm>(QStringList{QStringLiteral("-noop")});
    form->show();
    return form;
}

} // namespace

TEST(MainFormRecalc, DesignedValuesGiveTenSheetsAndTheCaptions)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    auto form = StartedForm();
    form->RecalcPrintInfo(); // 40 cards, one copy, four to a sheet
    EXPECT_EQ(form->pageCount, 10);
    EXPECT_EQ(form->cards.size(), 40u);
    EXPECT_EQ(form->lastPrintPage, 10);
    EXPECT_EQ(form->LabelTotalFrames->text(), QStringLiteral("40"));
    EXPECT_EQ(form->LabelTotalPages->text(), QStringLiteral("10"));
    EXPECT_EQ(form->GroupBoxPageView->title(), QStringLiteral(" 10 PAGES IN PROJECT "));
    for (TBMSpinEdit* spin :
         {form->BMSpinEditCurrentPageView, form->BMSpinEditStartPrintPage, form->BMSpinEditEndPrintPage})
        EXPECT_EQ(spin->MaxValue(), 10) << spin->objectName().toStdString();
    EXPECT_FALSE(form->projectDirty); // computing changes nothing of the project
}

TEST(MainFormRecalc, TwoCopiesOfFiveCardsStackOnThreeSheetsLeavingTwoFree)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    auto form = StartedForm();
    form->BMSpinEditPrintFrames->SetValue(5);
    form->BMSpinEditCopies->SetValue(2);
    EXPECT_EQ(form->pageCount, 3);
    ASSERT_EQ(form->cards.size(), 12u);
    EXPECT_EQ(form->cards[10].copy, -1);
    EXPECT_EQ(form->cards[11].copy, -1);
    EXPECT_EQ(form->LabelTotalFrames->text(), QStringLiteral("12"));
    EXPECT_EQ(form->LabelTotalPages->text(), QStringLiteral("3"));
    EXPECT_EQ(form->GroupBoxPageView->title(), QStringLiteral(" 3 PAGES IN PROJECT "));
    EXPECT_TRUE(form->projectDirty); // a print option changed
}

TEST(MainFormRecalc, CopiesMaximumIsLoweredNeverRaisedAndColoursStacked)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    auto form = StartedForm();
    EXPECT_EQ(form->BMSpinEditCopies->MaxValue(), 100);
    form->BMSpinEditCopies->SetValue(5);
    EXPECT_EQ(form->BMSpinEditCopies->MaxValue(), 4); // lowered to the 4 cards of a sheet
    EXPECT_EQ(form->BMSpinEditCopies->Value(), 4);
    EXPECT_EQ(form->copies, 4);
    EXPECT_EQ(form->CheckBoxStacked->Font()->Color(), clRed);

    form->BMSpinEditCountH->SetValue(5); // 10 cards a sheet: the maximum stays
    EXPECT_EQ(form->labelsPerPage, 10);
    EXPECT_EQ(form->BMSpinEditCopies->MaxValue(), 4);

    form->BMSpinEditCopies->SetValue(1);
    EXPECT_EQ(form->CheckBoxStacked->Font()->Color(), clBlack);
    // Changing a card-stock value detaches the settings from the template.
    EXPECT_TRUE(form->templateDirty);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->ItemIndex(), 0);
}

TEST(MainFormRecalc, AOneCardSheetLowersCopiesAndThePageViewToOne)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    auto form = StartedForm();
    form->BMSpinEditPrintFrames->SetValue(5);
    form->BMSpinEditCopies->SetValue(3);
    form->BMSpinEditCurrentPageView->SetValue(3);
    ASSERT_EQ(form->copies, 3);
    ASSERT_EQ(form->BMSpinEditCurrentPageView->Value(), 3);
    ASSERT_EQ(form->CheckBoxStacked->Font()->Color(), clRed);

    // Two cards a sheet, then one: the Copies maximum reaches its minimum of 1.
    form->BMSpinEditCountH->SetValue(1);
    form->BMSpinEditCountV->SetValue(1);
    EXPECT_EQ(form->BMSpinEditCopies->MaxValue(), 1);
    EXPECT_EQ(form->BMSpinEditCopies->Value(), 1);
    EXPECT_EQ(form->copies, 1);
    EXPECT_EQ(form->CheckBoxStacked->Font()->Color(), clBlack);

    // One frame card on that sheet: the run shrinks to one sheet.
    form->BMSpinEditPrintFrames->SetValue(1);
    EXPECT_EQ(form->pageCount, 1);
    EXPECT_EQ(form->GroupBoxPageView->title(), QStringLiteral(" 1 PAGES IN PROJECT "));
    EXPECT_EQ(form->BMSpinEditCurrentPageView->Value(), 1);

    // What the window shows is what the project stores.
    const std::string project = kinemo::test::MakeTempFolder("copies") + "/one card.ini";
    form->SaveProject(QString::fromStdString(project));
    const std::string text = kinemo::test::ReadBytes(project);
    EXPECT_NE(text.find("BMSpinEditCopies.Value=1.0\r\n"), std::string::npos) << text;
}

TEST(MainFormRecalc, PrintRangeClampingIsWrittenBack)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    auto form = StartedForm();
    form->BMSpinEditPrintFrames->SetValue(5);
    form->BMSpinEditCopies->SetValue(2); // 3 sheets
    form->acCheckGroupBoxLimitPrint->SetChecked(true);
    EXPECT_EQ(form->lastPrintPage, 3); // start 1, end 0: to the last sheet
    EXPECT_EQ(form->pagesToPrint, 3);

    // End 7 lies beyond the run: its own maximum holds it at 3 already.
    form->BMSpinEditEndPrintPage->SetValue(7);
    EXPECT_EQ(form->BMSpinEditEndPrintPage->Value(), 3);

    form->BMSpinEditStartPrintPage->SetValue(3);
    form->BMSpinEditEndPrintPage->SetValue(2);
    EXPECT_EQ(form->firstPrintPage, 3);
    EXPECT_EQ(form->lastPrintPage, 3);
    EXPECT_EQ(form->pagesToPrint, 1);
    EXPECT_EQ(form->cardsToPrint, 4);
    EXPECT_EQ(form->LabelTotalPages->text(), QStringLiteral("1"));

    // A smaller run pulls the range in and writes the values back.
    form->BMSpinEditEndPrintPage->SetValue(3);
    form->BMSpinEditPrintFrames->SetValue(2); // 1 sheet
    EXPECT_EQ(form->pageCount, 1);
    EXPECT_EQ(form->BMSpinEditStartPrintPage->Value(), 1);
    EXPECT_EQ(form->BMSpinEditEndPrintPage->Value(), 1);
    EXPECT_EQ(form->pagesToPrint, 1);
}

TEST(MainFormRecalc, NestedCallFromAChangeHandlerChangesNothing)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    auto form = StartedForm();
    form->BMSpinEditCopies->SetValue(3);
    int nested = 0;
    QObject::connect(form->BMSpinEditCopies, &TBMSpinEdit::OnChange, form.get(), [&] {
        if (!form->recalcBusy)
            return;
        ++nested;
        const auto cardsBefore = form->cards;
        const int pagesBefore = form->pageCount;
        const QString captionBefore = form->LabelTotalFrames->text();
        form->needsRedraw = false;
        form->RecalcPrintInfo();
        EXPECT_EQ(form->cards, cardsBefore);
        EXPECT_EQ(form->pageCount, pagesBefore);
        EXPECT_EQ(form->LabelTotalFrames->text(), captionBefore);
        EXPECT_FALSE(form->needsRedraw);
        EXPECT_TRUE(form->recalcBusy);
    });
    form->BMSpinEditCountV->SetValue(1); // 2 cards a sheet: Copies lowered inside the computation
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(form->copies, 2);
    EXPECT_FALSE(form->recalcBusy);
    EXPECT_TRUE(form->needsRedraw);
}

TEST(MainFormGuard, HandlersAreInertBeforeStartAndWhileLoading)
{
    using Handler = void (TKNE_MainForm::*)(QObject*);
    const struct
    {
        const char* name;
        Handler handler;
    } handlers[] = {
        {"ComboBoxCardStockTemplateSelect", &TKNE_MainForm::ComboBoxCardStockTemplateSelect},
        {"OnCardStockChanges", &TKNE_MainForm::OnCardStockChanges},
        {"OnMovieSettingsChange", &TKNE_MainForm::OnMovieSettingsChange},
        {"CheckBoxPrintCoverPageClick", &TKNE_MainForm::CheckBoxPrintCoverPageClick},
        {"CheckBoxPrintEndPageClick", &TKNE_MainForm::CheckBoxPrintEndPageClick},
        {"OnPrintOptionsChange", &TKNE_MainForm::OnPrintOptionsChange},
        {"ComboBoxPrintQualityChange", &TKNE_MainForm::ComboBoxPrintQualityChange},
        {"CheckBoxUseFirstFrameAsCoverClick", &TKNE_MainForm::CheckBoxUseFirstFrameAsCoverClick},
        {"CheckBoxUseImageFrontClick", &TKNE_MainForm::CheckBoxUseImageFrontClick},
        {"CheckBoxUseImageBackClick", &TKNE_MainForm::CheckBoxUseImageBackClick},
        {"BMSpinEditCurrentPageViewChange", &TKNE_MainForm::BMSpinEditCurrentPageViewChange},
        {"ComboBoxPrinterListChange", &TKNE_MainForm::ComboBoxPrinterListChange},
    };
    enum State
    {
        NotStarted,
        LoadingSettings,
        LoadingProject
    };
    for (State state : {NotStarted, LoadingSettings, LoadingProject}) {
        // Any prompt (the high-quality warning) would be a failure.
        TDialogScript script(FailOnUnexpectedPrompt());
        RecordingForm form({QStringLiteral("-noop")});
        if (state != NotStarted)
            form.show();
        form.loadingSettings = state == LoadingSettings;
        form.loadingProject = state == LoadingProject;
        form.projectDirty = false;
        form.templateDirty = false;
        form.needsRedraw = false;
        form.ComboBoxCardStockTemplate->SetText(QStringLiteral("Avery"));
        form.ComboBoxPrintQuality->SetItemIndex(3);
        form.calls.clear();
        for (const auto& h : handlers) {
            (form.*h.handler)(&form);
            SCOPED_TRACE(testing::Message() << h.name << " in state " << state);
            EXPECT_FALSE(form.projectDirty);
            EXPECT_FALSE(form.templateDirty);
            EXPECT_FALSE(form.needsRedraw);
            EXPECT_FALSE(form.TimerDrawCurrent->Enabled());
            EXPECT_TRUE(form.cards.empty() || state != NotStarted);
        }
        form.RecalcPrintInfo();
        EXPECT_EQ(form.needsRedraw, state != NotStarted); // the loader's own recompute runs
    }

    // Started and idle, the same handlers act.
    TDialogScript script(FailOnUnexpectedPrompt());
    script.AnswerMessage(mrOk, QStringLiteral("High Quality Mode"));
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    form.ComboBoxPrintQuality->SetItemIndex(3);
    form.ComboBoxPrintQualityChange(&form);
    EXPECT_TRUE(form.projectDirty);
    form.OnCardStockChanges(&form);
    EXPECT_TRUE(form.templateDirty);
    form.BMSpinEditCurrentPageViewChange(&form);
    EXPECT_TRUE(form.TimerDrawCurrent->Enabled());
}
