// The wizard and the Help menu with the real main window, offscreen; prompts are
// answered in advance and opened documents are recorded.

#include "app/FormWizardUnit.h"
#include "app/KNE_MainFormHelp.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/os/Registry.h"
#include "platform/os/Shell.h"
#include "platform/widgets/KWizard.h"
#include "support/UpdateCheck.h"
#include "tests/common/HermeticEnvironment.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Fixture with the real main window and a wizard bound to it; documents the form asks to open are
// recorded in opened.
class WizardWithMainForm : public testing::Test
{
protected:
    void SetUp() override
    {
        RouteShellPromptsThroughDialogLayer();
        // Records each requested URL and returns true, so tests can check exactly what was asked
        // for.
        os::SetOpenDocumentHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // Clears the handlers and the registry file set here or by a test, so the next test starts
    // from the same state.
    void TearDown() override
    {
        os::SetOpenDocumentHandler(nullptr);
        os::SetOkCancelHandler(nullptr);
        os::SetRegistryFileOverride("");
    }

    // Shows the main window as the program does at start, with these arguments.
    void Start(const QStringList& arguments = {})
    {
        // Arguments are set before show: with none, showing offers the wizard, and any argument
        // suppresses it, as the tests below check.
        form.commandLine = arguments;
        form.show();
        // Runs pending events, so whatever showing queued has happened before the test looks.
        QCoreApplication::processEvents();
    }

    TTabSheet* ActiveTab() const { return form.PageControl->ActivePage(); }

    // Unlike the other fixture's helper, clicks without first checking the button is shown.
    void Click(TKWizardButton which) { QTest::mouseClick(wizard.KWizard->Button(which), Qt::LeftButton); }

    void ClickRouteLine(int page) // from 1
    {
        // Page numbers count from 1 here; the click lands mid-way down that page's route-map line.
        const int y = (page - 1) * TKWizardRouteMap::LineHeight + TKWizardRouteMap::LineHeight / 2;
        QTest::mouseClick(wizard.KWizard->RouteMap(), Qt::LeftButton, {}, QPoint(20, y));
    }

    // The tab a page brings to the front, or nullptr for a page that leaves the tab alone.
    TTabSheet* TabOfPage(int page) const
    {
        // Only pages 4, 6, 7 and 9 bring a tab forward.
        switch (page) {
        case 4:
            return form.TabSheetMovieControl;
        case 6:
            return form.TabSheetCardStock;
        case 7:
            return form.TabSheetPrintOptions;
        case 9:
            return form.TabSheetCoverPage;
        default:
            return nullptr;
        }
    }

    // Declared first, so the script is built before the form and wizard and destroyed after them;
    // each failure it reports becomes a test failure.
    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    TKNE_MainForm form;
    TFormWizard wizard{&form};
    std::vector<std::string> opened;
};

TEST_F(WizardWithMainForm, FirstRunOffersTheWizardAtItsWelcomePageAndUnticksTheOffer)
{
    // The offer box starts ticked and the wizard hidden.
    ASSERT_TRUE(form.CheckBoxOfferWizard->Checked());
    ASSERT_FALSE(wizard.isVisible());
    Start();
    // The global FormWizard must point at this fixture's wizard, the one the start offer shows.
    EXPECT_EQ(FormWizard, &wizard);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardWelcomePage);
    // Showing the offer unticks the box.
    EXPECT_FALSE(form.CheckBoxOfferWizard->Checked());
}

TEST_F(WizardWithMainForm, AnyArgumentSuppressesTheOffer)
{
    Start({"-whatever"});
    EXPECT_FALSE(wizard.isVisible());
    // Any argument leaves the offer ticked as well as the wizard hidden.
    EXPECT_TRUE(form.CheckBoxOfferWizard->Checked());
}

TEST_F(WizardWithMainForm, HelpMenuWhileOpenKeepsThePageAndUnticksTheOffer)
{
    Start();
    ClickRouteLine(7);
    form.PageControl->SetActivePage(form.TabSheetBackPage); // the user moves on in the main window
    form.CheckBoxOfferWizard->SetChecked(true);
    // Opening from the menu while the wizard is shown moves neither the page nor the tab, but
    // still unticks the offer that was ticked again.
    form.ItemWizardMenuTrigger->trigger();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardInteriorPage_ChooseCards);
    EXPECT_EQ(ActiveTab(), form.TabSheetBackPage);
    EXPECT_FALSE(form.CheckBoxOfferWizard->Checked());
}

TEST_F(WizardWithMainForm, HelpMenuAfterCancelOpensAtTheWelcomePage)
{
    Start({"-none"});
    form.ItemWizardMenuTrigger->trigger();
    ClickRouteLine(9);
    Click(TKWizardButton::Cancel);
    EXPECT_FALSE(wizard.isVisible());
    // After Cancel hid it, the menu opens the wizard afresh at the welcome page.
    form.ItemWizardMenuTrigger->trigger();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardWelcomePage);
}

TEST_F(WizardWithMainForm, PagesFourSixSevenAndNineSwitchTheTabByNextBackAndRouteMap)
{
    Start();
    // A tab that no page shows, so every switch is visible.
    const auto park = [this] { form.PageControl->SetActivePage(form.TabSheetBackPage); };

    // Next from page 1 through page 12.
    for (int page = 2; page <= 12; ++page) {
        park();
        Click(TKWizardButton::Next);
        ASSERT_EQ(wizard.KWizard->ActivePageIndex(), page - 1);
        // Pages without a tab must leave the parked tab in front.
        TTabSheet* expected = TabOfPage(page);
        EXPECT_EQ(ActiveTab(), expected ? expected : form.TabSheetBackPage) << "Next to page " << page;
    }
    // Back from page 12 down to page 1.
    for (int page = 11; page >= 1; --page) {
        park();
        Click(TKWizardButton::Back);
        ASSERT_EQ(wizard.KWizard->ActivePageIndex(), page - 1);
        TTabSheet* expected = TabOfPage(page);
        EXPECT_EQ(ActiveTab(), expected ? expected : form.TabSheetBackPage) << "Back to page " << page;
    }
    // Route-map jumps in mixed order, to tab pages and other pages alike.
    for (int page : {9, 3, 4, 12, 6, 8, 7, 1}) {
        park();
        ClickRouteLine(page);
        ASSERT_EQ(wizard.KWizard->ActivePageIndex(), page - 1);
        TTabSheet* expected = TabOfPage(page);
        EXPECT_EQ(ActiveTab(), expected ? expected : form.TabSheetBackPage) << "route map to page " << page;
    }
}

TEST_F(WizardWithMainForm, LoadMovieNowWithTheDialogCancelledChangesOnlyTheTab)
{
    Start();
    ClickRouteLine(4);
    form.PageControl->SetActivePage(form.TabSheetPrintOptions);
    script.AnswerOpenFile(""); // the movie dialog, cancelled
    // Snapshots everything loading a movie would change, to prove the cancelled dialog changed
    // none of it.
    const QString movie = form.EditMovieFileName->Text();
    const double start = form.BMSpinEditStartFrame->Value();
    const double end = form.BMSpinEditEndFrame->Value();
    const double slider = form.BMSpinEditMovieSlider->Value();
    const int frames = form.frameCount;

    QTest::mouseClick(wizard.ButtonWizardLoad, Qt::LeftButton);

    // Only the tab moves; no file, frame range, slider, frame count or dirty flag changes.
    EXPECT_EQ(ActiveTab(), form.TabSheetMovieControl);
    EXPECT_EQ(form.EditMovieFileName->Text(), movie);
    EXPECT_EQ(form.BMSpinEditStartFrame->Value(), start);
    EXPECT_EQ(form.BMSpinEditEndFrame->Value(), end);
    EXPECT_EQ(form.BMSpinEditMovieSlider->Value(), slider);
    EXPECT_EQ(form.frameCount, frames);
    EXPECT_FALSE(form.projectDirty);
    EXPECT_FALSE(form.templateDirty);
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardInteriorPage_LoadMovie);
    EXPECT_TRUE(wizard.isVisible());
    // Any prompt other than the file dialog fails.
    for (const TPromptRecord& prompt : script.Prompts())
        EXPECT_EQ(prompt.kind, TPromptRecord::OpenFile) << prompt.title.toStdString();
}

TEST_F(WizardWithMainForm, FinishHidesTheWizardAndLeavesTheMainWindowOpen)
{
    Start();
    ClickRouteLine(12);
    Click(TKWizardButton::Finish);
    // Finish hides only the wizard.
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(form.isVisible());
}

// ---------------------------------------------------------------- Help menu

std::string ReadText(const fs::path& path)
{
    // Text-mode read; a missing file gives an empty string.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder holding a stand-in help viewer named `name` that records its arguments in `log`,
// and nothing else: the PATH of a machine with that one viewer.
fs::path FolderWithViewer(const std::string& name, const fs::path& log)
{
    const fs::path folder = kinemo::test::MakeTempFolder("viewer");
    if (!name.empty()) {
        // The script writes one arg: line per argument to a .part file and then moves it into
        // place. The log therefore appears complete in one step, and a polling test never reads
        // half of it.
        std::ofstream(folder / name) << "#!/bin/sh\nprintf 'arg:%s\\n' \"$@\" > '" << log.string() << ".part'\n"
                                     << "/bin/mv '" << log.string() << ".part' '" << log.string() << "'\n";
        // owner_all makes the script executable, so the shell can run it from PATH.
        fs::permissions(folder / name, fs::perms::owner_all);
    }
    return folder;
}

// Saves PATH and restores it around each test, since these tests point it at a folder holding at
// most one viewer.
class HelpContents : public WizardWithMainForm
{
protected:
    void SetUp() override
    {
        WizardWithMainForm::SetUp();
        savedPath = std::getenv("PATH");
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        WizardWithMainForm::TearDown();
    }
    // Replaces the whole PATH, so only the given folder is searched.
    void UsePath(const fs::path& folder) { setenv("PATH", folder.c_str(), 1); }

    const fs::path log = fs::path(kinemo::test::MakeTempFolder("viewerlog")) / "viewer.log";
    const QString helpFile = QStringLiteral(KINEMO_PROGRAM_DIR "/Kinemo.chm");
    std::string savedPath;
};

TEST_F(HelpContents, OpensTheHelpFileWithTheInstalledViewer)
{
    for (const char* viewer : {"xchm", "kchmviewer"}) {
        // Removes the earlier viewer's log, so its result cannot satisfy this round.
        fs::remove(log);
        UsePath(FolderWithViewer(viewer, log));
        Start({"-none"});
        // Set after Start, exeDir points the form at the built help file.
        form.exeDir = QStringLiteral(KINEMO_PROGRAM_DIR "/");
        ASSERT_TRUE(QFileInfo::exists(helpFile));
        form.ItemContents->trigger();
        // Polls up to 400 times 25 ms, 10 seconds in all, for the viewer to finish writing.
        for (int i = 0; i < 400 && !fs::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // The viewer must get the help file's full path as its only argument.
        EXPECT_EQ(ReadText(log), "arg:" + helpFile.toStdString() + "\n") << viewer;
    }
    // When a viewer is found, neither a prompt nor a document open happens.
    EXPECT_TRUE(script.Prompts().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(HelpContents, WithoutAViewerTheUserIsToldWhatToInstall)
{
    // An empty name gives an empty folder, so no viewer is on PATH.
    UsePath(FolderWithViewer("", log));
    Start({"-none"});
    form.exeDir = QStringLiteral(KINEMO_PROGRAM_DIR "/");
    // The one expected message is answered with OK.
    script.AnswerMessage(mrOk, QStringLiteral("viewer"));
    form.ItemContents->trigger();
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_TRUE(script.Prompts()[0].text.contains(QStringLiteral("apt-get install xchm")));
    // The message names both the install command and the help file's path.
    EXPECT_TRUE(script.Prompts()[0].text.contains(helpFile));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(HelpContents, WithoutTheHelpFileNothingHappens)
{
    UsePath(FolderWithViewer("xchm", log));
    Start({"-none"});
    // exeDir points at a fresh empty folder, so no help file is there.
    form.exeDir = QString::fromStdString(kinemo::test::MakeTempFolder("nohelp")) + "/";
    form.ItemContents->trigger();
    // Waits long enough that a viewer started by mistake would have written its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(script.Prompts().empty());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(WizardWithMainForm, VisitForumOpensTheForumPage)
{
    Start({"-none"});
    form.VisitFormItem->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ForumWebPage());
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_TRUE(script.Prompts().empty());
}

TEST_F(WizardWithMainForm, CheckForUpdatesStartsTheUpdaterOnTheProgramFolderAlsoWhenPortable)
{
    // An installed updater: the registry names its folder, which holds a recording stand-in.
    const fs::path work = kinemo::test::MakeTempFolder("updater");
    // The registry file's install location points at this folder, and the updater is copied into
    // it.
    const fs::path installed = work / "zuzaduziz";
    fs::create_directories(installed);
    fs::copy_file(KINEMO_FAKE_UPDATER, installed / "QwUppdater.exe");
    const fs::path registry = work / "registry.ini";
    std::ofstream(registry) << "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZuZaduziz_is1]\n"
                            << "InstallLocation=" << installed.string() << "/\n";
    os::SetRegistryFileOverride(registry.string());
    const fs::path log = work / "updater.log";
    // The copied updater writes its arguments and working directory to this log, one line each.
    setenv("KINEMO_FAKE_UPDATER_LOG", log.c_str(), 1);

    Start({"-none"});
    // Portable mode and a config folder under work are set after Start; the updater must still
    // scan the program folder.
    form.portable = true;
    form.configDir = QString::fromStdString((work / "config").string()) + "/";
    form.CheckforUpdatesItem->trigger();

    for (int i = 0; i < 400 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // exeDir ends with a slash, which chopped(1) drops.
    const std::string programFolder = form.exeDir.chopped(1).toStdString();
    // The updater gets -show, -check, -closexits and a -scandir naming the program folder. It must
    // run in that folder, compared by canonical path.
    EXPECT_EQ(ReadText(log), "arg:-show\narg:-check\narg:-closexits\narg:-scandir=" + programFolder +
                                 "\ncwd:" + fs::canonical(programFolder).string() + "\n");
    EXPECT_TRUE(script.Prompts().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(WizardWithMainForm, CheckForUpdatesWithoutUpdaterExplainsAndOpensPagesOnlyOnOk)
{
    const fs::path registry = fs::path(kinemo::test::MakeTempFolder("registry")) / "registry.ini";
    // A registry file holding only a comment line, so no updater is installed.
    std::ofstream(registry) << "; no updater installed\n";
    os::SetRegistryFileOverride(registry.string());
    Start({"-none"});

    // Cancel on the warning must open nothing.
    script.AnswerMessage(mrCancel, "check for updates for Kinemo");
    form.CheckforUpdatesItem->trigger();
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(script.Prompts()[0].title, "WARNING: Quillworks Updater Utility Not Found");
    // The warning offers OK and Cancel.
    EXPECT_EQ(script.Prompts()[0].buttons, mbOKCancel);
    EXPECT_TRUE(opened.empty());

    // OK on the same warning opens the updater's web page.
    script.AnswerMessage(mrOk);
    form.CheckforUpdatesItem->trigger();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), UpdaterWebPage());
    EXPECT_TRUE(form.isVisible());
}

} // namespace
