/*
 * Tests the main form's file handling: the settings file, project and card-stock template INI
 * files, and the recent-projects list. FilesFixture supplies the form, a dialog script, the
 * folder, config and templates paths, and Start() to build a fresh form. Each test drives the form
 * through its save, open and menu handlers, reads the written files back with ReadIni or ReadAll,
 * and answers each prompt in order through script. Many steps first set projectDirty or
 * templateDirty by hand, because those flags decide which save prompts an open or close raises.
 * ExpectedKeys derives from the property lists the exact keys and order a saved file must hold.
 */
#include "app/KNE_MainFormFiles.h"
#include "platform/widgets/MRU.h"
#include "tests/app/files/FilesTestSupport.h"
#include "tests/common/FileDrop.h"
#include "tests/common/TestFiles.h"
#include "tests/platform/media/TestMovie.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <algorithm>

using namespace files_test;

namespace {

// The keys a list of property lines gives, without the lines that never write one, in the
// storage's order (names without regard to case).
QStringList ExpectedKeys(const std::vector<std::string>& lines, const QStringList& neverWritten,
                         const QStringList& extra = {})
{
    // Extra keys, such as FormPlacement, are included whether or not any line lists them.
    QStringList keys = extra;
    for (const std::string& line : lines) {
        // The key is the text before the first comma. For example, "CoverPageMemoText,\"\",..."
        // gives CoverPageMemoText.
        const QString path = QString::fromStdString(line).section(QLatin1Char(','), 0, 0);
        if (!neverWritten.contains(path))
            keys << path;
    }
    // Keys are sorted without regard to case to match the order the storage writes them in.
    // std::sort is not stable, so keys equal apart from case have no fixed order.
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

// Gathers the text of every recorded prompt in the order the prompts were shown.
QStringList MessageTexts(const TDialogScript& script)
{
    QStringList texts;
    for (const TPromptRecord& prompt : script.Prompts())
        texts << prompt.text;
    return texts;
}

} // namespace

TEST(FilesRules, PropertyListsMovieNamesAndExtensions)
{
    // These list sizes drive the key counts below: 28 settings lines, 54 project lines and 16
    // card-stock lines.
    EXPECT_EQ(SettingsPropertyLines().size(), 28u);
    EXPECT_EQ(ProjectPropertyLines().size(), 54u);
    EXPECT_EQ(CardStockPropertyLines().size(), 16u);
    EXPECT_EQ(ProjectPropertyLines().at(10), "CoverPageMemoText,\"\",\"CoverPageMemoText\",EUD");

    const QString folder = QString::fromStdString(kinemo::test::MakeTempFolder("resolve"));
    WriteAll(folder + "/Clip.avi", "x");
    const QString project = folder + "/Book.ini";
    // A relative name is resolved against the project's folder only when the file exists there. A
    // missing file stays as given, an absolute path is kept, and an empty name gives a null
    // QString.
    EXPECT_EQ(ResolveProjectMovie(project, "Clip.avi"), folder + "/Clip.avi");
    EXPECT_EQ(ResolveProjectMovie(project, "Missing.avi"), QStringLiteral("Missing.avi"));
    EXPECT_EQ(ResolveProjectMovie(project, "/abs/Clip.avi"), QStringLiteral("/abs/Clip.avi"));
    EXPECT_EQ(ResolveProjectMovie(project, ""), QString());

    // Only the last component loses its extension. The dot in the folder b.c stays, a name without
    // an extension is unchanged, and Card.Stock.ini loses only its final part.
    for (const auto& [path, expected] : {std::pair{"/a/b.c/Name.ini", "/a/b.c/Name"},
                                         {"/a/b.c/Name", "/a/b.c/Name"},
                                         {"Card.Stock.ini", "Card.Stock"},
                                         {"C:\\x.y\\noext", "C:\\x.y\\noext"}})
        EXPECT_EQ(TKNE_MainForm::FileNameWithoutExtension(path), QString::fromLatin1(expected)) << path;
}

TEST_F(FilesFixture, EachFileHoldsItsListedKeysInStorageOrderAsText)
{
    form->SaveSettings();
    const IniText settings = ReadIni(config + "Kinemo.ini");
    EXPECT_EQ(settings.sections, QStringList{"KNE_MainForm.rsPropSaver"});
    // 28 lines, minus the 2 never written, plus FormPlacement, gives 27 keys.
    EXPECT_EQ(settings.keys.size(), 27);
    EXPECT_EQ(settings.keys,
              ExpectedKeys(SettingsPropertyLines(),
                           {"PageControlBack.ActivePage", "PageControlFront.ActivePage"}, {"FormPlacement"}));
    // Values are stored as text. Numbers are written bare and strings and booleans in quotes.
    EXPECT_EQ(settings.Value("ComboBoxPrintQuality.ItemIndex"), "2");
    EXPECT_EQ(settings.Value("ComboBoxPrinterList.ItemIndex"), "0");
    EXPECT_EQ(settings.Value("ComboBoxCardStockTemplate.Text"), "\"Custom\"");
    EXPECT_EQ(settings.Value("CheckBoxOfferWizard.Checked"), "\"True\"");
    EXPECT_EQ(settings.Value("MemoCoverPage.Font.Height"), "-24");
    EXPECT_EQ(settings.Value("MemoCoverPage.Font.Name"), "\"MS Sans Serif\"");
    EXPECT_EQ(settings.Value("MemoCoverPage.Font.Style"), "\"[]\"");
    EXPECT_EQ(settings.Value("EditFrontImageFile.Text"), "");

    const QString project = folder + "Book.ini";
    form->SaveProject(project);
    const IniText book = ReadIni(project);
    EXPECT_EQ(book.sections, QStringList{"KNE_Project"});
    // 54 lines minus the 5 never written gives 49 keys.
    EXPECT_EQ(book.keys.size(), 49);
    EXPECT_EQ(book.keys, ExpectedKeys(ProjectPropertyLines(),
                                      {"CoverPageMemoText", "EndPageMemoText", "BMSpinEditSkipPages.Value",
                                       "BMSpinEditSkipFrames.Value", "BMSpinEditStartPrintPos.Value"}));
    EXPECT_EQ(book.Value("BMSpinEditPrintFrames.Value"), "40.0");
    EXPECT_EQ(book.Value("PageControl.ActivePage"), "\"TabSheetCardStock\"");
    EXPECT_EQ(book.Value("RadioButtonPrintCustomFrameCount.Checked"), "\"True\"");
    // Memo lines are stored as one text: value, with each CR LF written as $0D$0A.
    EXPECT_EQ(book.Value("MemoCoverPage.Lines"), "text:\"Welcome to$0D$0AMy Flipbook$0D$0A\"");
    EXPECT_EQ(form->projectFile, project);

    const QString stock = templates + "Stock.ini";
    form->SaveCardStockTemplate(stock);
    const IniText card = ReadIni(stock);
    EXPECT_EQ(card.sections, QStringList{"KNE_CardStock"});
    EXPECT_EQ(card.keys, ExpectedKeys(CardStockPropertyLines(), {}));
    EXPECT_EQ(card.keys.size(), 16);
    EXPECT_EQ(card.Value("BMSpinEditCountH.Value"), "2.0");
    EXPECT_EQ(card.Value("ComboBoxPageSize.ItemIndex"), "7");
    EXPECT_EQ(card.Value("ComboBoxUnits.ItemIndex"), "3");
    // Saving a template selects it in the box under its file's base name and makes it the current
    // template file.
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Stock"));
    EXPECT_EQ(form->templateFile, stock);
}

TEST_F(FilesFixture, ObsoleteKeysLoadQuietlyAndGoAtTheNextSave)
{
    const QString project = folder + "Old.ini";
    // The keys here come from lines that are never written, plus one key that no line lists at
    // all.
    WriteAll(project, "[KNE_Project]\r\n"
                      "BMSpinEditSkipPages.Value=3.0\r\n"
                      "BMSpinEditStartPrintPos.Value=2.0\r\n"
                      "CheckBoxPrintCrops.Checked=\"True\"\r\n"
                      "CoverPageMemoText=\"old cover\"\r\n"
                      "EndPageMemoText=\"old back\"\r\n"
                      "Unlisted.Key=\"kept\"\r\n"
                      "\r\n");
    EXPECT_TRUE(form->OpenProject(project));
    EXPECT_TRUE(form->CheckBoxPrintCrops->Checked());
    form->SaveProject(project);
    const IniText book = ReadIni(project);
    for (const char* gone : {"BMSpinEditSkipPages.Value", "BMSpinEditStartPrintPos.Value",
                             "CoverPageMemoText", "EndPageMemoText"})
        EXPECT_FALSE(book.keys.contains(gone)) << gone;
    EXPECT_EQ(book.Value("Unlisted.Key"), "\"kept\""); // keys of no line are written back
    // The 49 listed keys plus the unlisted one give 50.
    EXPECT_EQ(book.keys.size(), 50);

    WriteAll(config + "Kinemo.ini", "[KNE_MainForm.rsPropSaver]\r\n"
                                    "CheckBoxOfferWizard.Checked=\"False\"\r\n"
                                    "PageControlBack.ActivePage=\"TabSheetBackText\"\r\n"
                                    "PageControlFront.ActivePage=\"TabSheetFrontText\"\r\n"
                                    "\r\n");
    form->LoadSettings();
    EXPECT_FALSE(form->CheckBoxOfferWizard->Checked());
    form->SaveSettings();
    const IniText settings = ReadIni(config + "Kinemo.ini");
    EXPECT_FALSE(settings.keys.contains("PageControlBack.ActivePage"));
    EXPECT_FALSE(settings.keys.contains("PageControlFront.ActivePage"));
    // After the obsolete page-control keys are dropped, the settings file has the same 27 keys as
    // a fresh save.
    EXPECT_EQ(settings.keys.size(), 27);
}

TEST_F(FilesFixture, EndMarkerBeyondThePreviousMoviesFramesIsRestored)
{
    const QString longMovie = kinemo::test::SharedTestMovie("avi", 300);
    const QString shortMovie = kinemo::test::SharedTestMovie("avi", 100);
    ASSERT_FALSE(longMovie.isEmpty());
    ASSERT_FALSE(shortMovie.isEmpty());
    form->LoadMovie(longMovie, true);
    ASSERT_EQ(form->frameCount, 300);
    // The end frame 250 lies beyond the short movie's last frame, 99.
    form->BMSpinEditEndFrame->SetValue(250);
    form->BMSpinEditStartFrame->SetValue(20);
    form->BMSpinEditMovieSlider->SetValue(240);
    const QString project = folder + "Long.ini";
    form->SaveProject(project);

    // The short movie caps the end frame at 99, so opening the project must restore the long
    // movie's range before 250 can be set again.
    form->LoadMovie(shortMovie, true);
    ASSERT_EQ(form->BMSpinEditEndFrame->MaxValue(), 99);
    // Cleared so that opening the project raises no save prompt.
    form->projectDirty = false;
    EXPECT_TRUE(form->OpenProject(project));
    EXPECT_EQ(form->frameCount, 300);
    EXPECT_EQ(form->BMSpinEditEndFrame->Value(), 250);
    EXPECT_EQ(form->BMSpinEditStartFrame->Value(), 20);
    // The slider follows the frames the closing preview sought; its range is the long movie's.
    EXPECT_EQ(form->BMSpinEditMovieSlider->MaxValue(), 299);
    EXPECT_EQ(form->EditMovieFileName->Text(), longMovie);
    EXPECT_FALSE(form->loadingProject);
    EXPECT_FALSE(form->projectDirty);
    // The open ends with a preview of the project's sheet.
    EXPECT_FALSE(form->needsRedraw);
    EXPECT_EQ(form->lastDrawnPage, form->currentPage);
    EXPECT_EQ(form->projectFile, project);
}

TEST_F(FilesFixture, MovieThatDoesNotOpenIsReportedOnceAndTheProjectStays)
{
    const QString project = folder + "Lost.ini";
    form->EditMovieFileName->SetText(folder + "Gone.avi");
    form->CheckBoxPrintCrops->SetChecked(true);
    form->SaveProject(project);
    form->CheckBoxPrintCrops->SetChecked(false);
    form->projectDirty = false;
    // The only expected message, about the movie that does not open, is answered OK.
    script.AnswerMessage(mrOk, "Gone.avi");
    EXPECT_TRUE(form->OpenProject(project));
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_TRUE(script.Prompts().at(0).text.contains(project));
    // The crops setting still loads although the movie failed, and the project file is still
    // taken.
    EXPECT_TRUE(form->CheckBoxPrintCrops->Checked());
    EXPECT_EQ(form->projectFile, project);
    EXPECT_FALSE(form->loadingProject);
}

TEST_F(FilesFixture, CustomAndMissingTemplatesLeaveTheCardStockAlone)
{
    // These values differ from the defaults, and item 0 selects Custom, so the project holds its
    // own card stock.
    form->BMSpinEditCountH->SetValue(3);
    form->BMSpinEditLabelWidth->SetValue(7.5);
    form->templateDirty = false;
    form->ComboBoxCardStockTemplate->SetItemIndex(0);
    const QString custom = folder + "Custom.ini";
    form->SaveProject(custom);
    const QString gone = folder + "GoneTemplate.ini";
    // The copy names a template, Gone, that has no file in the templates folder.
    WriteAll(gone, ReadAll(custom).replace("Text=\"Custom\"", "Text=\"Gone\""));
    ASSERT_EQ(ReadIni(gone).Value("ComboBoxCardStockTemplate.Text"), "\"Gone\"");

    // Whether the template is Custom or has no file, the project's own values stay, the box shows
    // Custom, no template file is set, and no prompt is raised.
    for (const QString& project : {custom, gone}) {
        form->templateFile.clear();
        EXPECT_TRUE(form->OpenProject(project));
        EXPECT_EQ(form->BMSpinEditCountH->Value(), 3);
        EXPECT_EQ(form->BMSpinEditLabelWidth->Value(), 7.5);
        EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
        EXPECT_TRUE(form->templateFile.isEmpty());
        EXPECT_FALSE(form->projectDirty);
    }
    EXPECT_TRUE(script.Prompts().empty());
}

TEST_F(FilesFixture, SavePromptsComeInTheirOrder)
{
    // The Wide template holds CountH 4, and the project saved after it names Wide.
    form->BMSpinEditCountH->SetValue(4);
    form->SaveCardStockTemplate(templates + "Wide.ini");
    form->RefreshTemplateList();
    const QString project = folder + "Wide Book.ini";
    form->SaveProject(project);
    ASSERT_EQ(ReadIni(project).Value("ComboBoxCardStockTemplate.Text"), "\"Wide\"");

    // A card-stock change detaches from the template; the book changes too.
    form->BMSpinEditCountH->SetValue(5);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
    EXPECT_TRUE(form->templateDirty);
    form->projectDirty = true;
    // The project prompt must come before the template prompt. Both are answered No, and Pending 0
    // then shows both answers were used.
    script.AnswerMessage(mrNo, "Save current project settings first?")
        .AnswerMessage(mrNo, "Save current card stock template settings first?");
    EXPECT_TRUE(form->OpenProject(project));
    EXPECT_EQ(script.Pending(), 0u);
    for (const TPromptRecord& prompt : script.Prompts()) {
        EXPECT_EQ(prompt.title, QStringLiteral("Kinemo Confirmation.."));
        EXPECT_EQ(prompt.type, TMsgDlgType::mtWarning);
        EXPECT_EQ(prompt.buttons, mbYesNoCancel);
    }
    // Opening the project brings back its template Wide with CountH 4 and clears both dirty flags.
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 4);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Wide"));
    EXPECT_FALSE(form->templateDirty);
    EXPECT_FALSE(form->projectDirty);

    // Cancel at the project prompt loads nothing.
    form->projectDirty = true;
    form->BMSpinEditCountH->SetValue(6);
    // Cancel at the first prompt stops the open, so CountH keeps the unsaved 6.
    script.AnswerMessage(mrCancel, "Save current project settings first?");
    EXPECT_FALSE(form->OpenProject(project));
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 6);

    // Closing asks about the template first; its Cancel keeps the window and skips the project prompt.
    script.AnswerMessage(mrCancel, "Save current card stock template settings first?");
    bool canClose = true;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_FALSE(canClose);
    // The template prompt is the last prompt shown, so its Cancel stopped the project prompt from
    // following.
    EXPECT_EQ(MessageTexts(script).last(),
              QStringLiteral("Save current card stock template settings first?"));
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(FilesFixture, SaveWithoutAFileIsSaveAsAndItsCancelKeepsTheChange)
{
    form->projectDirty = true;
    // Answering Yes with no project file opens Save As. An empty file name from that dialog
    // cancels it, so the call returns false and the project stays dirty.
    script.AnswerMessage(mrYes, "Save current project settings first?").AnswerSaveFile("");
    EXPECT_FALSE(form->ConfirmSaveProject());
    EXPECT_TRUE(form->projectDirty);
    const TPromptRecord dialog = script.Prompts().back();
    EXPECT_EQ(dialog.kind, TPromptRecord::SaveFile);
    EXPECT_EQ(dialog.title, QStringLiteral("Save Project File"));
    EXPECT_EQ(dialog.initialDir, form->projectsDir);
    EXPECT_EQ(dialog.defaultExt, QStringLiteral(".ini"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Project Files (*.ini)|*.ini|All Files (*.*)|*.*"));

    const QString project = folder + "Saved.ini";
    script.AnswerMessage(mrYes).AnswerSaveFile(project);
    EXPECT_TRUE(form->ConfirmSaveProject());
    EXPECT_FALSE(form->projectDirty);
    EXPECT_EQ(form->projectFile, project);
    EXPECT_TRUE(QFile::exists(project));
    // A successful Save As also puts the project at the top of the recent list.
    EXPECT_EQ(form->MRU->Items().value(0), project);

    // With a file, Save asks nothing.
    form->CheckBoxPrintCrops->SetChecked(true);
    // With a project file already set, Save writes straight to it and raises no prompt.
    form->ItemSaveClick(form.get());
    EXPECT_EQ(ReadIni(project).Value("CheckBoxPrintCrops.Checked"), "\"True\"");
}

// A full disk with files far below QSaveFile's 16 KB buffer: nothing may be
// emptied, and nothing may pass for saved.
TEST_F(FilesFixture, WritesThatFailKeepTheOldFilesAndAreReported)
{
    const QString project = folder + "Small.ini";
    ASSERT_TRUE(form->SaveProject(project));
    const QByteArray savedProject = ReadAll(project);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->projectDirty = true;
    script.AnswerMessage(mrOk);
    bool saved = true;
    // The save runs so that its writes fail. It must return false, keep the dirty flag, leave the
    // old bytes in place, and report one error naming the file.
    kinemo::test::ErrorUnderFileSizeLimit(0, [&] { saved = form->SaveProject(project); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(form->projectDirty);
    EXPECT_EQ(ReadAll(project), savedProject);
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(script.Prompts().back().type, TMsgDlgType::mtError);
    EXPECT_TRUE(script.Prompts().back().text.contains(project));

    form->SaveSettings();
    const QByteArray settings = ReadAll(config + "Kinemo.ini");
    const QByteArray recent = ReadAll(config + "KinemoMRU.ini");
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_FALSE(recent.isEmpty());
    form->MRU->Add(project);
    // The returned text is "(no error)" only when nothing failed. Both the settings file and the
    // recent-list file must keep their old bytes.
    const std::string error = kinemo::test::ErrorUnderFileSizeLimit(0, [&] { form->SaveSettings(); });
    EXPECT_NE(error, "(no error)");
    EXPECT_EQ(ReadAll(config + "Kinemo.ini"), settings);
    EXPECT_EQ(ReadAll(config + "KinemoMRU.ini"), recent);
}

TEST_F(FilesFixture, TemplatePromptYesSavesAndListsTheTemplate)
{
    // Mine.ini inside the templates folder is shown as Mine. ../Elsewhere.ini lies outside that
    // folder, so the box shows Custom and the file is never listed.
    for (const auto& [target, shown] : {std::pair{QString("Mine.ini"), QString("Mine")},
                                        {QString("../Elsewhere.ini"), QString("Custom")}}) {
        // Raising CountV by one makes the template dirty, so ConfirmSaveTemplate has something to
        // ask about.
        form->BMSpinEditCountV->SetValue(form->BMSpinEditCountV->Value() + 1);
        ASSERT_TRUE(form->templateDirty);
        script.AnswerMessage(mrYes, "Save current card stock template settings first?")
            .AnswerSaveFile(templates + target);
        EXPECT_TRUE(form->ConfirmSaveTemplate());
        const TPromptRecord dialog = script.Prompts().back();
        EXPECT_EQ(dialog.title, QStringLiteral("Save Card Stock Template"));
        EXPECT_EQ(dialog.initialDir, templates);
        EXPECT_EQ(dialog.filter, QStringLiteral("Card Stock Templates (*.ini)|*.ini|All Files (*.*)|*.*"));
        EXPECT_FALSE(form->templateDirty);
        EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), shown);
    }
    // Only the template saved inside the templates folder joins Custom in the box.
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Items()->ToStringList(), QStringList({"Custom", "Mine"}));

    // Choosing it from the box loads it and changes the project.
    form->BMSpinEditCountV->SetValue(1);
    form->templateDirty = false;
    form->projectDirty = false;
    form->ComboBoxCardStockTemplate->UserSelect(1);
    EXPECT_EQ(form->BMSpinEditCountV->Value(), 3);
    EXPECT_TRUE(form->projectDirty);
    EXPECT_EQ(form->templateFile, templates + "Mine.ini");
}

TEST_F(FilesFixture, RecentProjectsKeepOneEntryPerProjectNewestFirst)
{
    QStringList projects;
    // Saving alone does not reach the recent list. Only the opens below add entries, as the check
    // on two items shows.
    for (int i = 1; i <= 16; ++i) {
        projects << folder + QStringLiteral("P%1.ini").arg(i);
        form->SaveProject(projects.last());
    }
    form->projectDirty = false;
    // Opening 0, 1 and then 0 again keeps a single entry for each project, newest first: P1 and
    // then P2.
    for (int i : {0, 1, 0}) {
        script.AnswerOpenFile(projects.at(i));
        form->ItemOpenProjectClick(form.get());
    }
    const TPromptRecord dialog = script.Prompts().back();
    EXPECT_EQ(dialog.title, QStringLiteral("Browse for Project File"));
    EXPECT_EQ(dialog.initialDir, form->projectsDir);
    EXPECT_EQ(dialog.filter, QStringLiteral("Project Files (*.ini)|*.ini|All Files (*.*)|*.*"));
    EXPECT_EQ(form->MRU->Items(), QStringList({projects.at(0), projects.at(1)}));
    // A name that matches an entry without regard to case replaces that entry and moves it to the
    // top.
    form->AddRecentProject(projects.at(1).toUpper());
    EXPECT_EQ(form->MRU->Items(), QStringList({projects.at(1).toUpper(), projects.at(0)}));
    for (const QString& project : projects)
        form->AddRecentProject(project);
    // Adding all 16 names caps the list at 15 and drops the oldest, P1, leaving P16 first.
    ASSERT_EQ(form->MRU->Items().size(), 15);
    EXPECT_EQ(form->MRU->Items().first(), projects.at(15));
    EXPECT_FALSE(form->MRU->Items().contains(projects.at(0), Qt::CaseInsensitive));

    const QList<QAction*> items = form->MenuRecentProjects->actions();
    // Menu captions number the entries 0 to 9 and then A to E, so entry 14 is "&E". A separator
    // follows the 15 entries.
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("&0  ") + projects.at(15));
    EXPECT_EQ(items.at(14)->text(), QStringLiteral("&E  ") + projects.at(1));
    EXPECT_TRUE(items.at(15)->isSeparator());

    // Written only with the settings, read back at the next start.
    form->SaveSettings();
    const IniText mru = ReadIni(config + "KinemoMRU.ini");
    EXPECT_EQ(mru.sections, QStringList{"MRU"});
    EXPECT_EQ(mru.Value("MRU_Count"), "15");
    EXPECT_EQ(mru.Value("MRU0"), projects.at(15));
    // The form is destroyed and started again, so the list must come back from the file written by
    // SaveSettings.
    form.reset();
    Start();
    ASSERT_EQ(form->MRU->Items().size(), 15);

    // Choosing an entry opens it and moves it to the top.
    form->projectDirty = false;
    // The list runs P16, P15, P14, P13, so action 3 opens P13, which is projects[12].
    form->MenuRecentProjects->actions().at(3)->trigger();
    // Lets pending events run before the opened project is checked.
    QTest::qWait(0);
    EXPECT_EQ(form->projectFile, projects.at(12));
    EXPECT_EQ(form->MRU->Items().first(), projects.at(12));

    form->ItemClearRecentProjectListClick(form.get());
    EXPECT_TRUE(form->MRU->Items().isEmpty());
    EXPECT_TRUE(form->MenuRecentProjects->actions().at(0)->isSeparator());
    // Clearing the list changes nothing on disk until the next SaveSettings writes a count of 0.
    EXPECT_EQ(ReadIni(config + "KinemoMRU.ini").Value("MRU_Count"), "15"); // until the next save
    form->SaveSettings();
    EXPECT_EQ(ReadIni(config + "KinemoMRU.ini").Value("MRU_Count"), "0");
}

TEST_F(FilesFixture, NewProjectEmptiesTheBookAndKeepsTheRest)
{
    // New Project clears the movie, the cover and end texts, the print limits and the page view,
    // and resets the frame choice. It keeps the print options and the card stock.
    form->projectFile = folder + "Some.ini";
    form->MemoCoverPage->Lines()->Assign({"Cover"});
    form->acCheckGroupBoxLimitPrint->SetChecked(true);
    form->RadioButtonPrintEveryFrame->SetChecked(true);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->BMSpinEditCountH->SetValue(3);
    form->projectDirty = false;
    form->templateDirty = false;
    form->ItemNewProjectClick(form.get());
    EXPECT_EQ(form->EditMovieFileName->Text(), QString());
    EXPECT_EQ(form->frameCount, 0);
    EXPECT_TRUE(form->MemoCoverPage->Lines()->ToStringList().join("").isEmpty());
    EXPECT_TRUE(form->MemoEndPage->Lines()->ToStringList().join("").isEmpty());
    EXPECT_FALSE(form->acCheckGroupBoxLimitPrint->Checked());
    EXPECT_EQ(form->BMSpinEditStartPrintPage->Value(), 1);
    EXPECT_EQ(form->BMSpinEditEndPrintPage->Value(), 0);
    EXPECT_EQ(form->BMSpinEditCurrentPageView->Value(), 1);
    EXPECT_TRUE(form->RadioButtonPrintCustomFrameCount->Checked());
    EXPECT_TRUE(form->CheckBoxPrintCrops->Checked());
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 3);
    EXPECT_EQ(form->projectFile, QString());
    EXPECT_FALSE(form->projectDirty);
}

TEST_F(FilesFixture, DamagedProjectsAndTemplatesNeverCrashAndAreNeverRewritten)
{
    strictPrompts = false;
    const QString unreadable = folder + "Unreadable.ini";
    // point:3 is a value the reader cannot convert. Odd.ini holds values that are out of range,
    // badly formed or of the wrong kind.
    const QByteArray unreadableText = "[KNE_Project]\r\n"
                                      "CheckBoxPrintCrops.Checked=\"True\"\r\n"
                                      "BMSpinEditEndFrame.Value=point:3\r\n";
    WriteAll(unreadable, unreadableText);
    const QString odd = folder + "Odd.ini";
    const QByteArray oddText = "[KNE_Project]\r\n"
                               "BMSpinEditCopies.Value=\"lots\"\r\n"
                               "BMSpinEditEndFrame.Value=1e999\r\n"
                               "ComboBoxPrintQuality.ItemIndex=77\r\n"
                               "PageControl.ActivePage=\"NoSuchSheet\"\r\n"
                               "acCheckGroupBoxLimitPrint.Checked=\"maybe\"\r\n"
                               "MemoCoverPage.Font.Style=\"[fsWobbly\"\r\n"
                               "MemoCoverPage.Font.Size=-99999999999\r\n"
                               "MemoCoverPage.Lines=text:\"$\r\n"
                               "ComboBoxCardStockTemplate.Text=\"Bad\"\r\n";
    WriteAll(odd, oddText);
    const QByteArray badTemplate = "[KNE_CardStock]\r\n"
                                   "BMSpinEditCountH.Value=-5.0\r\n"
                                   "BMSpinEditCountV.Value=\"many\"\r\n"
                                   "BMSpinEditLabelWidth.Value=1e999\r\n"
                                   "ComboBoxPageSize.ItemIndex=99\r\n"
                                   "ComboBoxUnits.ItemIndex=-3\r\n"
                                   "ComboBoxLabelShape.ItemIndex=\"round\"\r\n";
    WriteAll(templates + "Bad.ini", badTemplate);
    form->RefreshTemplateList();

    const QString before = folder + "Before.ini";
    form->SaveProject(before);
    form->projectDirty = false;
    EXPECT_TRUE(form->OpenProject(unreadable));
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(script.Prompts().at(0).type, TMsgDlgType::mtError);
    EXPECT_TRUE(script.Prompts().at(0).text.contains(unreadable));
    EXPECT_FALSE(form->loadingProject);
    EXPECT_FALSE(form->CheckBoxPrintCrops->Checked());
    // The failed open leaves the previous project as the current file and loads none of the
    // damaged file's values.
    EXPECT_EQ(form->projectFile, before); // Save can never write over the damaged file

    form->projectDirty = false;
    EXPECT_TRUE(form->OpenProject(odd));
    EXPECT_FALSE(form->loadingProject);
    EXPECT_FALSE(form->loadingSettings);
    form->RecalcPrintInfo();
    // Preview is drawn after both the odd project and the bad template, so the clamped values are
    // also used for drawing.
    form->ButtonPreviewClick(form.get());
    form->ComboBoxCardStockTemplate->SetText("Bad");
    form->projectDirty = false;
    form->templateDirty = false;
    form->ComboBoxCardStockTemplateSelect(form.get());
    form->RecalcPrintInfo();
    form->ButtonPreviewClick(form.get());
    EXPECT_GE(form->BMSpinEditCountH->Value(), form->BMSpinEditCountH->MinValue());
    EXPECT_LE(form->ComboBoxPageSize->ItemIndex(), 17);

    // Closing asks about what changed; answering No leaves every file as it was.
    for (int i = 0; i < 2; ++i)
        script.AnswerMessage(mrNo);
    bool canClose = false;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_TRUE(canClose);
    form.reset();
    EXPECT_EQ(ReadAll(unreadable), unreadableText);
    EXPECT_EQ(ReadAll(odd), oddText);
    EXPECT_EQ(ReadAll(templates + "Bad.ini"), badTemplate);
}

TEST_F(FilesFixture, UnreadableSettingsValueIsReportedOnceAndOnlyItFallsBack)
{
    // Values the file reader cannot convert, and one the preview zoom cannot take.
    for (const char* bad : {"point:3", "curr:x", "date:2020-13-45", "hex:zz", "\"big\""}) {
        SCOPED_TRACE(bad);
        // The form is rebuilt so that Start reads the settings file just written.
        form.reset();
        WriteAll(config + "Kinemo.ini", QByteArray("[KNE_MainForm.rsPropSaver]\r\n"
                                                   "acSplitterPanelMain.SplitterPos=260\r\n"
                                                   "GmPreview.Zoom=") +
                                            bad +
                                            "\r\n"
                                            "ComboBoxPrintQuality.ItemIndex=1\r\n"
                                            "CheckBoxOfferWizard.Checked=\"False\"\r\n"
                                            "MemoCoverPage.Font.Height=-30\r\n"
                                            "EditFrontImageFile.Text=\"/pictures/front.png\"\r\n"
                                            "\r\n");
        script.AnswerMessage(mrOk, "Error loading config file; this may be a known problem with non-english "
                                   "Windows. Please report on Quillworks forum");
        Start();
        EXPECT_EQ(script.Pending(), 0u);
        EXPECT_EQ(form->acSplitterPanelMain->SplitterPos(), 260);
        EXPECT_EQ(form->ComboBoxPrintQuality->ItemIndex(), 1);
        EXPECT_FALSE(form->CheckBoxOfferWizard->Checked());
        EXPECT_EQ(form->MemoCoverPage->Font()->Height(), -30);
        EXPECT_EQ(form->EditFrontImageFile->Text(), QStringLiteral("/pictures/front.png"));

        form->SaveSettings();
        const IniText settings = ReadIni(config + "Kinemo.ini");
        // A save after the fallback writes the usual 27 keys, with every readable value kept as
        // loaded.
        EXPECT_EQ(settings.keys.size(), 27);
        EXPECT_EQ(settings.Value("acSplitterPanelMain.SplitterPos"), "260");
        // Only the unreadable value falls back: to the zoom the preview has.
        EXPECT_EQ(settings.Value("GmPreview.Zoom"), QString::number(form->GmPreview->Zoom()));
        EXPECT_EQ(settings.Value("ComboBoxPrintQuality.ItemIndex"), "1");
        EXPECT_EQ(settings.Value("CheckBoxOfferWizard.Checked"), "\"False\"");
        EXPECT_EQ(settings.Value("MemoCoverPage.Font.Height"), "-30");
        EXPECT_EQ(settings.Value("EditFrontImageFile.Text"), "\"/pictures/front.png\"");
    }
}

TEST_F(FilesFixture, MovieBesideTheProjectKeepsItsNameWhileItNamesTheSameFile)
{
    const QString movie = kinemo::test::SharedTestMovie("avi", 100);
    ASSERT_FALSE(movie.isEmpty());
    // Two folders, each holding its own copy of the same movie as Clip.avi.
    const QString original = folder + "Original/";
    const QString copy = folder + "Copy/";
    for (const QString& dir : {original, copy}) {
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::copy(movie, dir + "Clip.avi"));
    }
    // The project names the movie by its bare name, relative to the project's folder.
    WriteAll(original + "Book.ini", "[KNE_Project]\r\nEditMovieFileName.Text=\"Clip.avi\"\r\n");

    EXPECT_TRUE(form->OpenProject(original + "Book.ini"));
    ASSERT_EQ(form->frameCount, 100);
    EXPECT_EQ(form->EditMovieFileName->Text(), original + "Clip.avi");
    form->SaveProject(original + "Book.ini");
    // The bare name still leads to the loaded movie, so it is written back unchanged.
    EXPECT_EQ(ReadIni(original + "Book.ini").Value("EditMovieFileName.Text"), "\"Clip.avi\"");

    // The project folder copied whole finds its own movie, and keeps naming it so.
    ASSERT_TRUE(QFile::copy(original + "Book.ini", copy + "Book.ini"));
    EXPECT_TRUE(form->OpenProject(copy + "Book.ini"));
    EXPECT_EQ(form->EditMovieFileName->Text(), copy + "Clip.avi");
    form->SaveProject(copy + "Book.ini");
    EXPECT_EQ(ReadIni(copy + "Book.ini").Value("EditMovieFileName.Text"), "\"Clip.avi\"");

    // Saved where the name leads to no such movie, the project names it in full.
    form->SaveProject(folder + "Elsewhere.ini");
    // No Clip.avi sits beside Elsewhere.ini, so the movie is written as its full path.
    EXPECT_EQ(ReadIni(folder + "Elsewhere.ini").Value("EditMovieFileName.Text"), "\"" + copy + "Clip.avi\"");

    // Another movie, or none, is written as it is.
    form->LoadMovie(original + "Clip.avi", true);
    form->SaveProject(copy + "Book.ini");
    // The loaded movie is in the other folder, so the full path is written. With no movie, the
    // value is empty.
    EXPECT_EQ(ReadIni(copy + "Book.ini").Value("EditMovieFileName.Text"), "\"" + original + "Clip.avi\"");
    form->projectDirty = false;
    form->ItemNewProjectClick(form.get());
    form->SaveProject(copy + "Book.ini");
    EXPECT_EQ(ReadIni(copy + "Book.ini").Value("EditMovieFileName.Text"), "");
}

TEST_F(FilesFixture, FileThatIsNoProjectIsReportedAndNeverBecomesTheProjectFile)
{
    const QString before = folder + "Before.ini";
    form->SaveProject(before);
    form->SaveCardStockTemplate(templates + "Stock.ini");
    form->SaveSettings();
    // 3000 bytes of fixed binary content that is no INI text.
    QByteArray garbage(3000, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919) % 251);
    const struct
    {
        QString file;
        QByteArray content;
    } notProjects[] = {
        {folder + "notes.txt", "Buy film.\nCall Anna = later\n"},
        {folder + "garbage.ini", garbage},
        {folder + "empty.ini", ""},
        {folder + "Stock.ini", ReadAll(templates + "Stock.ini")}, // a card-stock template
        {folder + "Kinemo.ini", ReadAll(config + "Kinemo.ini")},  // the settings
    };
    for (const auto& c : notProjects) {
        SCOPED_TRACE(c.file.toStdString());
        WriteAll(c.file, c.content);
        form->CheckBoxPrintCrops->SetChecked(true);
        form->projectDirty = false;
        // The open dialog returns the file, and the one message must mention that it is not a
        // project.
        script.AnswerOpenFile(c.file).AnswerMessage(mrOk, "is not a Kinemo project");
        form->ItemOpenProjectClick(form.get());
        EXPECT_EQ(script.Pending(), 0u);
        // The rejected file never becomes the project file or a recent entry. Save then writes to
        // Before.ini and never to the rejected file.
        EXPECT_EQ(form->projectFile, before);
        EXPECT_FALSE(form->MRU->Items().contains(c.file));
        form->ItemSaveClick(form.get());
        EXPECT_EQ(ReadAll(c.file), c.content); // never written over
        EXPECT_EQ(ReadIni(before).Value("CheckBoxPrintCrops.Checked"), "\"True\"");
    }
}

TEST_F(FilesFixture, FileNamesWithABackslashAreUsedExactlyAsGiven)
{
    // Two different files: "x\y.ini" beside the folder "x", and "y.ini" inside it.
    QDir().mkpath(folder + "x");
    // The test relies on a backslash being an ordinary file-name character, so the two names refer
    // to separate files.
    const QString inFolder = folder + "x/y.ini";
    const QString withBackslash = folder + "x\\y.ini";
    form->CheckBoxPrintCrops->SetChecked(false);
    form->SaveProject(inFolder);
    const QByteArray inFolderText = ReadAll(inFolder);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->SaveProject(withBackslash);
    // Writing the backslash name must leave the file inside x untouched.
    EXPECT_TRUE(ReadAll(inFolder) == inFolderText) << "the other file was written";
    EXPECT_EQ(ReadIni(withBackslash).Value("CheckBoxPrintCrops.Checked"), "\"True\"");

    form->CheckBoxPrintCrops->SetChecked(false);
    form->projectDirty = false;
    EXPECT_TRUE(form->OpenProject(withBackslash));
    EXPECT_TRUE(form->CheckBoxPrintCrops->Checked());
    EXPECT_EQ(form->projectFile, withBackslash);

    // A template whose name holds a backslash is a file of the template folder.
    form->BMSpinEditCountH->SetValue(5);
    // The template is written under its exact name in the templates folder, and the box shows it
    // as a\b.
    form->SaveCardStockTemplate(templates + "a\\b.ini");
    EXPECT_TRUE(QFile::exists(templates + "a\\b.ini"));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("a\\b"));
    form->RefreshTemplateList();
    EXPECT_TRUE(form->ComboBoxCardStockTemplate->Items()->ToStringList().contains("a\\b"));
    form->BMSpinEditCountH->SetValue(2);
    form->templateDirty = false;
    form->ComboBoxCardStockTemplate->UserSelect(
        form->ComboBoxCardStockTemplate->Items()->ToStringList().indexOf("a\\b"));
    EXPECT_EQ(form->templateFile, templates + "a\\b.ini");
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 5);

    // So does a movie.
    const QString movie = folder + "x\\clip.avi";
    ASSERT_TRUE(QFile::copy(kinemo::test::SharedTestMovie("avi", 100), movie));
    form->LoadMovie(movie, true);
    EXPECT_EQ(form->frameCount, 100);

    // The recent list keeps the name through its file.
    form->AddRecentProject(withBackslash);
    form->SaveSettings();
    form.reset();
    Start();
    EXPECT_EQ(form->MRU->Items().value(0), withBackslash);
}

TEST_F(FilesFixture, TemplateNameIsANameInTheTemplateFolderNeverAPath)
{
    QDir().mkpath(folder + "outside");
    WriteAll(folder + "outside/evil.ini", "[KNE_CardStock]\r\nBMSpinEditCountH.Value=7.0\r\n");
    QDir().mkpath(templates + "sub");
    WriteAll(templates + "sub/nested.ini", "[KNE_CardStock]\r\nBMSpinEditCountH.Value=6.0\r\n");
    form->BMSpinEditCountH->SetValue(3);
    form->templateDirty = false;
    form->templateFile.clear();
    // Names that leave the templates folder or go into a sub-folder are all ignored: CountH stays
    // 3, no template file is set and no prompt appears.
    for (const char* name : {"../outside/evil", "sub/../../outside/evil", "sub/nested"}) {
        SCOPED_TRACE(name);
        const QString project = folder + "Named.ini";
        WriteAll(project, QByteArray("[KNE_Project]\r\nComboBoxCardStockTemplate.Text=\"") + name + "\"\r\n");
        form->projectDirty = false;
        EXPECT_TRUE(form->OpenProject(project));
        EXPECT_EQ(form->BMSpinEditCountH->Value(), 3);
        EXPECT_EQ(form->templateFile, QString());
        EXPECT_FALSE(form->projectDirty);
    }
    EXPECT_TRUE(script.Prompts().empty());
}

TEST_F(FilesFixture, ProjectDroppedOnTheWindowOpensAndReachesTheRecentList)
{
    // A fatal ASSERT inside this lambda returns only from the lambda, though the failure is still
    // recorded.
    const auto drop = [this](const QString& file) {
        ASSERT_TRUE(kinemo::test::DropFiles(form->acSplitterPanelMain, {file}));
    };
    form->CheckBoxPrintCrops->SetChecked(true);
    const QString project = folder + "Dropped.ini";
    form->SaveProject(project);
    // New Project clears the project file, so the drop below has to open Dropped.ini anew. The
    // list starts empty.
    form->ItemNewProjectClick(form.get());
    form->CheckBoxPrintCrops->SetChecked(false);
    form->projectDirty = false;
    ASSERT_TRUE(form->MRU->Items().isEmpty());

    // The drop opens the project, restores crops, and adds it as the only recent entry.
    drop(project);
    EXPECT_EQ(form->projectFile, project);
    EXPECT_TRUE(form->CheckBoxPrintCrops->Checked());
    EXPECT_EQ(form->MRU->Items(), QStringList{project});
    form->SaveSettings();
    EXPECT_EQ(ReadIni(config + "KinemoMRU.ini").Value("MRU0"), project);

    // A dropped ".ini" that is no project is reported and stays off the list.
    const QString notes = folder + "notes.ini";
    WriteAll(notes, "just some words\n");
    script.AnswerMessage(mrOk, "is not a Kinemo project");
    // The rejected drop leaves both the project file and the recent list as they were.
    drop(notes);
    EXPECT_EQ(form->projectFile, project);
    EXPECT_EQ(form->MRU->Items(), QStringList{project});
}
