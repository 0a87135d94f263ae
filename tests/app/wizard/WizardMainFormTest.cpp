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

class WizardWithMainForm : public testing::Test
{
protected:
    void SetUp() override
    {
        RouteShellPromptsThroughDialogLayer();
        os::SetOpenDocumentHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        os::SetOpenDocumentHandler(nullptr);
        os::SetOkCancelHandler(nullptr);
        os::SetRegistryFileOverride("");
    }

    // Shows the main window as the program does at start, with these arguments.
    void Start(const QStringList& arguments = {})
    {
        form.commandLine = arguments;
        form.show();
        QCoreApplication::processEvents();
    }

    TTabSheet* ActiveTab() const { return form.PageControl->ActivePage(); }

    void Click(TKWizardButton which) { QTest::mouseClick(wizard.KWizard->Button(which), Qt::LeftButton); }

    void ClickRouteLine(int page) // from 1
    {
        const int y = (page - 1) * TKWizardRouteMap::LineHeight + TKWizardRouteMap::LineHeight / 2;
        QTest::mouseClick(wizard.KWizard->RouteMap(), Qt::LeftButton, {}, QPoint(20, y));
    }

    // The tab a page brings to the front, or nullptr for a page that leaves the tab alone.
    TTabSheet* TabOfPage(int page) const
    {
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

    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    TKNE_MainForm form;
    TFormWizard wizard{&form};
    std::vector<std::string> opened;
};

TEST_F(WizardWithMainForm, FirstRunOffersTheWizardAtItsWelcomePageAndUnticksTheOffer)
{
    ASSERT_TRUE(form.CheckBoxOfferWizard->Checked());
    ASSERT_FALSE(wizard.isVisible());
    Start();
    EXPECT_EQ(FormWizard, &wizard);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardWelcomePage);
    EXPECT_FALSE(form.CheckBoxOfferWizard->Checked());
}

TEST_F(WizardWithMainForm, AnyArgumentSuppressesTheOffer)
{
    Start({"-whatever"});
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(form.CheckBoxOfferWizard->Checked());
}

TEST_F(WizardWithMainForm, HelpMenuWhileOpenKeepsThePageAndUnticksTheOffer)
{
    Start();
    ClickRouteLine(7);
    form.PageControl->SetActivePage(form.TabSheetBackPage); // the user moves on in the main window
    form.CheckBoxOfferWizard->SetChecked(true);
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
    form.ItemWizardMenuTrigger->trigger();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardWelcomePage);
}

TEST_F(WizardWithMainForm, PagesFourSixSevenAndNineSwitchTheTabByNextBackAndRouteMap)
{
    Start();
    // A tab that no page shows, so every switch is visible.
    const auto park = [this] { form.PageControl->SetActivePage(form.TabSheetBackPage); };

    for (int page = 2; page <= 12; ++page) {
        park();
        Click(TKWizardButton::Next);
        ASSERT_EQ(wizard.KWizard->ActivePageIndex(), page - 1);
        TTabSheet* expected = TabOfPage(page);
        EXPECT_EQ(ActiveTab(), expected ? expected : form.TabSheetBackPage) << "Next to page " << page;
    }
    for (int page = 11; page >= 1; --page) {
        park();
        Click(TKWizardButton::Back);
        ASSERT_EQ(wizard.KWizard->ActivePageIndex(), page - 1);
        TTabSheet* expected = TabOfPage(page);
        EXPECT_EQ(ActiveTab(), expected ? expected : form.TabSheetBackPage) << "Back to page " << page;
    }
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
    const QString movie = form.EditMovieFileName->Text();
    const double start = form.BMSpinEditStartFrame->Value();
    const double end = form.BMSpinEditEndFrame->Value();
    const double slider = form.BMSpinEditMovieSlider->Value();
    const int frames = form.frameCount;

    QTest::mouseClick(wizard.ButtonWizardLoad, Qt::LeftButton);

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
    for (const TPromptRecord& prompt : script.Prompts())
        EXPECT_EQ(prompt.kind, TPromptRecord::OpenFile) << prompt.title.toStdString();
}

TEST_F(WizardWithMainForm, FinishHidesTheWizardAndLeavesTheMainWindowOpen)
{
    Start();
    ClickRouteLine(12);
    Click(TKWizardButton::Finish);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(form.isVisible());
}

// ---------------------------------------------------------------- Help menu

TEST_F(WizardWithMainForm, ContentsOpensTheHelpFileInTheProgramFolderAndSaysNothing)
{
    Start({"-none"});
    ASSERT_TRUE(form.exeDir.endsWith('/'));
    form.ItemContents->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (form.exeDir + "Kinemo.chm").toStdString());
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

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WizardWithMainForm, CheckForUpdatesStartsTheUpdaterOnTheProgramFolderAlsoWhenPortable)
{
    // An installed updater: the registry names its folder, which holds a recording stand-in.
    const fs::path work = kinemo::test::MakeTempFolder("updater");
    const fs::path installed = work / "zuzaduziz";
    fs::create_directories(installed);
    fs::copy_file(KINEMO_FAKE_UPDATER, installed / "QwUppdater.exe");
    const fs::path registry = work / "registry.ini";
    std::ofstream(registry) << "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZuZaduziz_is1]\n"
                            << "InstallLocation=" << installed.string() << "/\n";
    os::SetRegistryFileOverride(registry.string());
    const fs::path log = work / "updater.log";
    setenv("KINEMO_FAKE_UPDATER_LOG", log.c_str(), 1);

    Start({"-none"});
    form.portable = true;
    form.configDir = QString::fromStdString((work / "config").string()) + "/";
    form.CheckforUpdatesItem->trigger();

    for (int i = 0; i < 400 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string programFolder = form.exeDir.chopped(1).toStdString();
    EXPECT_EQ(ReadText(log), "arg:-show\narg:-check\narg:-closexits\narg:-scandir=" + programFolder +
                                 "\ncwd:" + fs::canonical(programFolder).string() + "\n");
    EXPECT_TRUE(script.Prompts().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(WizardWithMainForm, CheckForUpdatesWithoutUpdaterExplainsAndOpensPagesOnlyOnOk)
{
    const fs::path registry = fs::path(kinemo::test::MakeTempFolder("registry")) / "registry.ini";
    std::ofstream(registry) << "; no updater installed\n";
    os::SetRegistryFileOverride(registry.string());
    Start({"-none"});

    script.AnswerMessage(mrCancel, "check for updates for Kinemo");
    form.CheckforUpdatesItem->trigger();
    ASSERT_EQ(script.Prompts().size(), 1u);
    EXPECT_EQ(script.Prompts()[0].title, "WARNING: Quillworks Updater Utility Not Found");
    EXPECT_EQ(script.Prompts()[0].buttons, mbOKCancel);
    EXPECT_TRUE(opened.empty());

    script.AnswerMessage(mrOk);
    form.CheckforUpdatesItem->trigger();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), UpdaterWebPage());
    EXPECT_TRUE(form.isVisible());
}

} // namespace
