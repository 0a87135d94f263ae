#include "tests/app/mainform/RecordingForm.h"
#include "tests/common/PrintingSystems.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStatusTipEvent>
#include <QTest>
#include <cstdio>

TEST(MainFormStartup, FirstShowRunsOnceInItsOrder)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    RecordingForm form;
    EXPECT_FALSE(form.started);
    form.show();
    const QStringList expected{
        "RefreshTemplateList",
        "FillPrinterList",
        "LoadSettings started=0",
        "ComboBoxCardStockTemplateSelect started=1 text=Custom",
        "ShowWizard", // "Offer Wizard" ticked and no arguments
        "UpdatePaperSizeControls",
    };
    EXPECT_EQ(form.calls, expected);
    EXPECT_TRUE(form.started);
    EXPECT_FALSE(form.projectDirty);
    EXPECT_FALSE(form.templateDirty);
    EXPECT_TRUE(form.needsRedraw);
    EXPECT_FALSE(form.CheckBoxOfferWizard->Checked()); // the next start offers no wizard
    EXPECT_EQ(form.ComboBoxPrinterList->Text(), QStringLiteral("DEFAULT PRINTER"));

    // A second show does nothing.
    form.hide();
    form.calls.clear();
    form.show();
    EXPECT_TRUE(form.calls.isEmpty());
}

TEST(MainFormStartup, RestoredTemplateIsSelected)
{
    struct Case
    {
        QStringList templates;
        QString restored;
        int index;
        QString selectedText;
    } const cases[] = {
        {{"Custom", "Avery", "Herma"}, "custom", 1, "Avery"}, // "Custom" with templates: the first template
        {{"Custom", "Avery", "Herma"}, "HERMA", 2, "Herma"},
        {{"Custom"}, "Custom", 0, "Custom"},  // no templates: "Custom" stays
        {{"Custom", "Avery"}, "Gone", 0, ""}, // no match: nothing loads, and the box says so
    };
    for (const auto& c : cases) {
        TDialogScript script(FailOnUnexpectedPrompt());
        RecordingForm form({QStringLiteral("-noop")});
        form.templates = c.templates;
        form.restoredTemplate = c.restored;
        // The recorder's LoadSettings marks the template changed, so loading the selected one asks first.
        if (c.selectedText != QLatin1String("Custom"))
            script.AnswerMessage(mrNo, QStringLiteral("Save current card stock template settings first?"));
        form.show();
        EXPECT_EQ(form.ComboBoxCardStockTemplate->ItemIndex(), c.index) << c.restored.toStdString();
        EXPECT_TRUE(form.calls.contains(QStringLiteral("ComboBoxCardStockTemplateSelect started=1 text=") +
                                        c.selectedText))
            << form.calls.join(" | ").toStdString();
    }
}

TEST(MainFormStartup, CommandLineSwitchesInAnyCaseInOrder)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    RecordingForm form(
        {"-PROJECT", "/data/My Book.INI", "-Movie", "/data/Clip.AVI", "-PreView", "-pRINT", "-EXIT"});
    form.show();
    const QStringList commands =
        form.calls.mid(form.calls.indexOf(QStringLiteral("UpdatePaperSizeControls")) + 1);
    const QStringList expected{
        "OpenProject /data/My Book.INI",        // file names passed unchanged
        "LoadMovie /data/Clip.AVI reset=false", // after a project the movie keeps its settings
        "ButtonPreviewClick on TabSheetPrintOptions",
        "ButtonPreviewClick on TabSheetPrintOptions", // "-print" draws the sheet it prints
        "ButtonPrintCurrentClick",
    };
    EXPECT_EQ(commands, expected);
    EXPECT_FALSE(form.calls.contains(QStringLiteral("ShowWizard")));
    EXPECT_TRUE(form.CheckBoxOfferWizard->Checked());
    // The markers span the whole movie.
    EXPECT_EQ(form.BMSpinEditStartFrame->Value(), 0);
    EXPECT_EQ(form.BMSpinEditEndFrame->Value(), 119);
    EXPECT_FALSE(form.projectDirty);
    EXPECT_EQ(form.PageControl->ActivePage(), form.TabSheetPrintOptions);

    // "-exit" closes through the normal close path right after the show.
    EXPECT_TRUE(form.isVisible());
    QTest::qWait(20);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.calls.contains(QStringLiteral("SaveSettings")));
}

TEST(MainFormStartup, SwitchesWithoutTheirFileOnlyClearTheChangedFlag)
{
    struct Case
    {
        QStringList args;
        QString expectedCall;
    } const cases[] = {
        {{"-movie", "clip.mpg"}, "LoadMovie clip.mpg reset=true"},
        {{"-project"}, ""},
        {{"-movie"}, ""},
        {{"--unknown", "whatever"}, ""}, // skipped, but no wizard either
    };
    for (const auto& c : cases) {
        TDialogScript script(FailOnUnexpectedPrompt());
        RecordingForm form(c.args);
        form.show();
        EXPECT_FALSE(form.projectDirty) << c.args.join(' ').toStdString();
        EXPECT_FALSE(form.calls.contains(QStringLiteral("ShowWizard")));
        const bool loaded =
            !form.calls.filter(QStringLiteral("Load")).filter(QStringLiteral("Movie")).isEmpty() ||
            !form.calls.filter(QStringLiteral("OpenProject")).isEmpty();
        EXPECT_EQ(loaded, !c.expectedCall.isEmpty()) << form.calls.join(" | ").toStdString();
        if (!c.expectedCall.isEmpty()) {
            EXPECT_TRUE(form.calls.contains(c.expectedCall)) << form.calls.join(" | ").toStdString();
        }
    }
}

TEST(MainFormClosing, CancelAtTheTemplatePromptKeepsTheWindowAfterSaving)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    script.AnswerMessage(mrCancel, QStringLiteral("Save current card stock template settings first?"));
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    form.calls.clear();
    form.templateDirty = true;
    form.projectDirty = true;
    form.ExitItem->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.calls, QStringList{"SaveSettings"}); // saved before the question
    ASSERT_EQ(script.Prompts().size(), 1u);             // the project prompt never came
    EXPECT_EQ(script.Prompts()[0].title, QStringLiteral("Kinemo Confirmation.."));
    EXPECT_EQ(script.Prompts()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(script.Prompts()[0].type, TMsgDlgType::mtWarning);

    // Answered No twice, the window closes.
    script.AnswerMessage(mrNo, QStringLiteral("card stock template"))
        .AnswerMessage(mrNo, QStringLiteral("Save current project settings first?"));
    form.Close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.calls.count(QStringLiteral("SaveSettings")), 2);
    EXPECT_EQ(script.Pending(), 0u);
}

TEST(MainFormClosing, LogOffAsksWhenAllowedThenClosesWithoutAsking)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    script.AnswerMessage(mrCancel, QStringLiteral("Save current project settings first?"));
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    form.projectDirty = true;
    form.WMQueryEndSession(true);
    EXPECT_TRUE(form.forceClose);
    EXPECT_TRUE(form.isVisible()); // another program may still cancel the log-off
    EXPECT_EQ(script.Prompts().size(), 1u);
    EXPECT_TRUE(form.calls.contains(QStringLiteral("SaveSettings")));

    form.WMQueryEndSession(false); // not allowed to ask: only the settings are saved
    EXPECT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(form.calls.count(QStringLiteral("SaveSettings")), 2);

    form.WMEndSession();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(script.Prompts().size(), 1u);
}

TEST(MainFormClosing, AnErrorWhileSavingAbandonsTheCloseAttempt)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    script.AnswerMessage(mrOk, QStringLiteral("Cannot write Kinemo.ini"));
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    form.throwOnSave = true;
    form.Close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(script.Prompts()[0].type, TMsgDlgType::mtError);
}

TEST(MainFormStatusBar, HintsAndProgressTexts)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    form.SetStatusText(QStringLiteral("Rendering page #1."));
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Rendering page #1."));
    QStatusTipEvent tip(form.ButtonPrint->statusTip());
    QApplication::sendEvent(form.ButtonPrint, &tip);
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Print Cards Now"));
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(form.ButtonPrint, &leave);
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Rendering page #1."));
    // A new text shows over the hint at once, and stays when the hint ends.
    QApplication::sendEvent(form.ButtonPrint, &tip);
    form.SetStatusText(QStringLiteral("Rendering label 1 of 10 (copy 1 / frame 0)."));
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Rendering label 1 of 10 (copy 1 / frame 0)."));
    QApplication::sendEvent(form.ButtonPrint, &leave);
    EXPECT_EQ(form.StatusBar->SimpleText(), QStringLiteral("Rendering label 1 of 10 (copy 1 / frame 0)."));
}

TEST(MainFormStartup, OnlyAnExitSwitchEndsTheRun)
{
    const struct
    {
        QStringList args;
        bool ends;
    } cases[] = {
        {{"-project", "a.ini", "-EXIT"}, true},
        {{"-project", "-exit"}, false}, // the project's file name
        {{"-movie", "-exit", "-print"}, false},
        {{"-print"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineEndsTheRun(c.args), c.ends) << c.args.join(' ').toStdString();
}

// A printing system that takes connections and never answers (a hung CUPS scheduler) must not hold up
// start-up. libcups reads its server once per process, so the start runs in a child process of this
// test binary pointed at a silent local port.
TEST(PrinterListAtStartup, ASilentPrintingSystemDoesNotHoldUpStartUp)
{
    const kinemo::test::TSilentPrintingSystem silent;
    ASSERT_TRUE(silent.Listening());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KINEMO_SILENT_CUPS_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SilentCupsChild.*"});
    ASSERT_TRUE(child.waitForStarted());
    QString out;
    QElapsedTimer clock;
    clock.start();
    // The child reports once its window has started; it never ends by itself while the port is silent.
    while (!out.contains("STARTED") && clock.elapsed() < 60000 && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(200);
        out += QString::fromUtf8(child.readAll());
    }
    child.kill();
    child.waitForFinished();
    EXPECT_TRUE(out.contains("STARTED")) << "start-up waited on the printing system:\n" << out.toStdString();
    EXPECT_TRUE(out.contains("list: DEFAULT PRINTER")) << out.toStdString();
}

TEST(SilentCupsChild, StartsAndShowsTheDefaultEntry)
{
    if (qEnvironmentVariableIsEmpty("KINEMO_SILENT_CUPS_CHILD"))
        GTEST_SKIP() << "runs as the child process of PrinterListAtStartup";
    TKNE_MainForm form;
    form.commandLine = {QStringLiteral("-none")};
    form.show();
    ASSERT_TRUE(form.started);
    std::printf("STARTED list: %s\n",
                form.ComboBoxPrinterList->Items()->ToStringList().join("|").toUtf8().constData());
    std::fflush(stdout);
    QTest::qWait(120000); // killed by the parent
}

TEST(PrinterListAtStartup, ThePrinterChosenBeforeTheListArrivesIsKept)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    TKNE_MainForm form;
    form.FillPrinterList();
    form.ShowPrinterNames({}); // whatever the real system answered first
    // Restored by the settings while the list holds only the default entry.
    form.ComboBoxPrinterList->SetItemIndex(2);
    form.ShowPrinterNames({"First", "Second", "Third"});
    EXPECT_EQ(form.ComboBoxPrinterList->Text(), QStringLiteral("Second"));
    form.ComboBoxPrinterList->SetItemIndex(7);
    form.ShowPrinterNames({"First"});
    EXPECT_EQ(form.ComboBoxPrinterList->ItemIndex(), 0);
    EXPECT_EQ(form.ComboBoxPrinterList->Items()->ToStringList(), (QStringList{"DEFAULT PRINTER", "First"}));
}
