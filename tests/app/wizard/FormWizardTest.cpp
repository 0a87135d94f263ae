/*
 * Drives the wizard window through its twelve pages with a recording main window, checking the
 * window's look and each page's title, body and buttons. It also checks which main-window tabs
 * Next, Back, the route map and the load button ask for. TFormWizard calls back into the
 * WizardMainWindow it was given, so RecordingMainWindow's list shows both which calls came and in
 * what order. ShowAtWelcomePage opens the wizard in each test, and later checks confirm it resets
 * the page only after the window was hidden.
 */
#include "app/FormWizardUnit.h"
#include "platform/widgets/KWizard.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the main window and records what the wizard asks of it.
class RecordingMainWindow : public WizardMainWindow
{
public:
    // Each call is logged as text, so tests can compare the whole sequence with one QStringList.
    void ActivateMainTab(const QString& caption) override { calls << "tab " + caption; }
    void BrowseMovieFile() override { calls << "browse"; }
    QStringList calls;
};

class FormWizardTest : public testing::Test
{
protected:
    // Fails unless the button is shown and usable, so a click on a hidden or disabled button
    // cannot pass unnoticed. The ASSERT leaves only this helper, not the calling test.
    void ClickButton(TKWizardButton which)
    {
        QPushButton* button = wizard.KWizard->Button(which);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ClickRouteLine(int line)
    {
        const int y = line * TKWizardRouteMap::LineHeight + TKWizardRouteMap::LineHeight / 2;
        QTest::mouseClick(wizard.KWizard->RouteMap(), Qt::LeftButton, {}, QPoint(20, y));
    }

    RecordingMainWindow mainWindow;
    // Declared after mainWindow, so the recorder exists before the wizard is built with its
    // address and is destroyed after the wizard.
    TFormWizard wizard{&mainWindow};
};

TEST_F(FormWizardTest, WindowIsCreatedHiddenWithItsCaptionSizeAndFont)
{
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.windowTitle(), "Kinemo step-by-step Wizard");
    EXPECT_EQ(wizard.size(), QSize(569, 356));
    EXPECT_TRUE(wizard.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(wizard.isWindow());
    EXPECT_EQ(wizard.font().family(), "MS Sans Serif");
    EXPECT_EQ(wizard.font().pointSize(), 8);
}

TEST_F(FormWizardTest, TwelvePagesWithTheirTitlesAndSubtitles)
{
    struct Expected
    {
        const char* name;
        const char* title;
        const char* subtitle; // nullptr: ours to choose
    } const pages[] = {
        {"KWizardWelcomePage", "Welcome to Kinemo",
         "This wizard will take you step-by-step through making and printing your first Flipbook."},
        {"KWizardInteriorPage_GatherPaper", "Gathering Paper Materials",
         "Time for a trip to your local paper monger!"},
        {"KWizardInteriorPage_GetMovie", "Preparing Your Video File", "Lights, Camera, Action!"},
        {"KWizardInteriorPage_LoadMovie", "Load Your Movie File", nullptr},
        {"KWizardInteriorPage_SetStartEnd", "Set the Start and End of Movie",
         "Fine tune where your Flipbook will start adn end."},
        {"KWizardInteriorPage_SetCardTemplate", "Choose Card Stock Printing Template",
         "Taking the time to print out some test pages and tweak the settings can make all the difference in "
         "the "
         "final product."},
        {"KWizardInteriorPage_ChooseCards", "Choose Number of Cards",
         "Don't go overboard on your first Flipbook - 5 pages of 10 cards each is plenty for a first test."},
        {"KWizardInteriorPage_Preview", "Preview Cards", nullptr},
        {"KWizardInteriorPage_Covers", "Write Your Cover and Back Pages",
         "Use the program to make a professional looking cover page, or use your creativity and make your "
         "own "
         "with pen and pencil."},
        {"KWizardInteriorPage_AdjustAppearance", "Adjust Appearance",
         "Experiment with different printout settings using the Preview functions until you're happpy."},
        {"KWizardInteriorPage_Print", "Printout Your Cards!",
         "You can always just print out one page at a time if you're not sure what you are doing is right."},
        {"KWizardInteriorPage_PostAssemble", "Assemble Your Finished Flipbook",
         "A Flipbook makes a great fun gift!"},
    };
    ASSERT_EQ(wizard.KWizard->PageCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const TKWizardPage* page = wizard.KWizard->Page(i);
        SCOPED_TRACE(pages[i].name);
        EXPECT_EQ(page->objectName(), pages[i].name);
        EXPECT_EQ(page->Title(), pages[i].title);
        // A page whose subtitle is left open must still have one, and not the text Subtitle.
        if (pages[i].subtitle)
            EXPECT_EQ(page->Subtitle(), pages[i].subtitle);
        else
            EXPECT_FALSE(page->Subtitle().isEmpty() || page->Subtitle() == "Subtitle");
        auto* body = page->findChild<QLabel*>("LabelBody");
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->wordWrap());
        // A body over 100 characters shows each page carries real instructions.
        EXPECT_GT(body->text().size(), 100);
        EXPECT_EQ(page->IsWelcomePage(), i == 0);
        // Only the last page swaps Next for Finish; Back and Cancel show on all twelve, the
        // welcome page included.
        const bool last = i == 11;
        EXPECT_EQ(page->VisibleButtons().testFlag(TKWizardButton::Next), !last);
        EXPECT_EQ(page->VisibleButtons().testFlag(TKWizardButton::Finish), last);
        EXPECT_TRUE(page->VisibleButtons().testFlag(TKWizardButton::Back));
        EXPECT_TRUE(page->VisibleButtons().testFlag(TKWizardButton::Cancel));
    }
    EXPECT_EQ(wizard.ButtonWizardLoad->text(), "Load Movie Now..");
    // The load button sits inside the Load Movie page's body, so it shows only with that page.
    EXPECT_EQ(wizard.ButtonWizardLoad->parentWidget(), wizard.KWizardInteriorPage_LoadMovie->Body());
}

// The captions that pages 4, 6, 7 and 9 ask for, in that order.
const QStringList ForwardTabs = {"tab Movie Control", "tab Card Stock", "tab Print Options",
                                 "tab Cover Page"};

TEST_F(FormWizardTest, NextThroughEveryPageSwitchesTheTabOnPages4679Only)
{
    wizard.ShowAtWelcomePage();
    QStringList expected;
    // Page numbers run from 1, while ActivePageIndex counts from 0.
    for (int page = 2; page <= 12; ++page) {
        ClickButton(TKWizardButton::Next);
        ASSERT_EQ(wizard.KWizard->ActivePageIndex(), page - 1);
        if (page == 4 || page == 6 || page == 7 || page == 9)
            expected << ForwardTabs[expected.size()];
        EXPECT_EQ(mainWindow.calls, expected) << "after entering page " << page;
    }
    EXPECT_FALSE(wizard.KWizard->Button(TKWizardButton::Next)->isVisible());
    EXPECT_TRUE(wizard.KWizard->Button(TKWizardButton::Finish)->isVisible());
}

TEST_F(FormWizardTest, BackThroughEveryPageSwitchesTheTabOnPages9764)
{
    wizard.ShowAtWelcomePage();
    wizard.KWizard->GoToLast();
    // Drops whatever the jump to the last page recorded, leaving only the Back clicks.
    mainWindow.calls.clear();
    // Eleven Back clicks walk from page 12 to page 1, so the same four tabs come in reverse order.
    for (int i = 0; i < 11; ++i)
        ClickButton(TKWizardButton::Back);
    EXPECT_EQ(wizard.KWizard->ActivePageIndex(), 0);
    EXPECT_EQ(mainWindow.calls,
              QStringList({"tab Cover Page", "tab Print Options", "tab Card Stock", "tab Movie Control"}));
}

TEST_F(FormWizardTest, RouteMapSwitchesTheTabOfTheChosenPage)
{
    wizard.ShowAtWelcomePage();
    const struct
    {
        int page; // from 1
        const char* call;
    } clicks[] = {{9, "tab Cover Page"},    {2, nullptr}, {6, "tab Card Stock"},    {12, nullptr},
                  {4, "tab Movie Control"}, {8, nullptr}, {7, "tab Print Options"}, {1, nullptr}};
    // The list is cleared before each click, so a page that switches no tab must record nothing.
    for (const auto& click : clicks) {
        mainWindow.calls.clear();
        ClickRouteLine(click.page - 1);
        EXPECT_EQ(wizard.KWizard->ActivePageIndex(), click.page - 1);
        EXPECT_EQ(mainWindow.calls, click.call ? QStringList({click.call}) : QStringList()) << click.page;
    }
}

TEST_F(FormWizardTest, RouteMapShowsEveryTitleWhole)
{
    wizard.ShowAtWelcomePage();
    const TKWizardRouteMap* map = wizard.KWizard->RouteMap();
    for (int i = 0; i < wizard.KWizard->PageCount(); ++i) {
        wizard.KWizard->SetActivePageIndex(i); // the current page's title is bold, so widest
        const QString title = wizard.KWizard->Page(i)->Title();
        const QRect line = map->TitleRect(i);
        EXPECT_LE(QFontMetrics(map->TitleFont(i)).horizontalAdvance(title), line.width()) << title.toStdString();
        EXPECT_LE(line.right(), map->width()) << title.toStdString();
        // Every title is checked while it is the active one, so each line's font must be bold
        // then.
        EXPECT_TRUE(map->TitleFont(i).bold());
    }
    // Long titles must fit without the window growing beyond its fixed size.
    EXPECT_EQ(wizard.size(), QSize(569, 356));
}

TEST_F(FormWizardTest, LoadMovieNowShowsTheMovieTabThenBrowses)
{
    wizard.ShowAtWelcomePage();
    wizard.KWizard->SetActivePage(wizard.KWizardInteriorPage_LoadMovie);
    mainWindow.calls.clear();
    // The load button asks for the movie tab before browsing, and changes neither the wizard's
    // page nor its visibility.
    QTest::mouseClick(wizard.ButtonWizardLoad, Qt::LeftButton);
    EXPECT_EQ(mainWindow.calls, QStringList({"tab Movie Control", "browse"}));
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardInteriorPage_LoadMovie);
    EXPECT_TRUE(wizard.isVisible());
}

TEST_F(FormWizardTest, FinishAndCancelHideTheWindowAndTheNextShowStartsAtWelcome)
{
    wizard.ShowAtWelcomePage();
    EXPECT_TRUE(wizard.isVisible());
    wizard.KWizard->GoToLast();
    // Finish only shows on the last page, so the jump comes first.
    ClickButton(TKWizardButton::Finish);
    EXPECT_FALSE(wizard.isVisible());

    wizard.ShowAtWelcomePage();
    // After a hide, the next show starts from the welcome page.
    EXPECT_EQ(wizard.KWizard->ActivePageIndex(), 0);
    wizard.KWizard->SetActivePage(wizard.KWizardInteriorPage_Preview);
    ClickButton(TKWizardButton::Cancel);
    EXPECT_FALSE(wizard.isVisible());
    mainWindow.calls.clear();
    wizard.ShowAtWelcomePage();
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardWelcomePage);
    EXPECT_TRUE(mainWindow.calls.isEmpty()); // the welcome page switches no tab

    // The close box hides the window too; the wizard lives on.
    wizard.KWizard->SetActivePage(wizard.KWizardInteriorPage_Print);
    // close() returns true and the window only hides; the same object is shown again below.
    EXPECT_TRUE(wizard.close());
    EXPECT_FALSE(wizard.isVisible());
    wizard.ShowAtWelcomePage();
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardWelcomePage);
}

TEST_F(FormWizardTest, ShownInTheCentreOfTheScreen)
{
    wizard.ShowAtWelcomePage();
    // The allowance of 8 pixels, summed over x and y, absorbs small frame offsets.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Within the window frame, which is unknown until the first show.
    EXPECT_LE((wizard.frameGeometry().center() - screenCentre).manhattanLength(), 8);
}

TEST_F(FormWizardTest, ShowingAnOpenWizardKeepsItsPage)
{
    wizard.ShowAtWelcomePage();
    wizard.KWizard->SetActivePage(wizard.KWizardInteriorPage_ChooseCards);
    mainWindow.calls.clear();
    // A second show of an already visible wizard keeps its page and makes no tab call.
    wizard.ShowAtWelcomePage();
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardInteriorPage_ChooseCards);
    EXPECT_TRUE(mainWindow.calls.isEmpty());
}

TEST(FormWizardAlone, PagesWorkWithoutAMainWindow)
{
    // Built with no main window: the load button must leave the wizard on its page.
    TFormWizard wizard;
    wizard.ShowAtWelcomePage();
    wizard.KWizard->SetActivePage(wizard.KWizardInteriorPage_LoadMovie);
    QTest::mouseClick(wizard.ButtonWizardLoad, Qt::LeftButton);
    EXPECT_EQ(wizard.KWizard->ActivePage(), wizard.KWizardInteriorPage_LoadMovie);
}

} // namespace
