/*
 * Exercises the wizard widget through a shown four-page fixture, moving by buttons, by Go calls
 * and by clicks on the route map, and checks the enter and exit events each move fires. A move
 * logs the exit of the old page before the entry of the new one, disabled pages are stepped over,
 * and the header and button row follow the active page. LineAt is also tested on its own, as the
 * mapping from a y position and a page count to a route-map line.
 */
#include "platform/widgets/KWizard.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown wizard of four pages: a welcome page, two interior pages and a last
// page with Finish; enter and exit events are logged as "+n" and "-n".
class KWizardTest : public testing::Test
{
protected:
    // Page 0 is a welcome page and the others are interior pages; each lambda captures its page's
    // index, so the log shows which page fired.
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i) {
            TKWizardPage* page =
                i == 0 ? static_cast<TKWizardPage*>(new TKWizardWelcomePage) : new TKWizardInteriorPage;
            page->SetTitle(QString("Title %1").arg(i));
            page->SetSubtitle(QString("Subtitle %1").arg(i));
            QObject::connect(page, &TKWizardPage::EnterPage,
                             [this, i](TKWizardPage*) { log << QString("+%1").arg(i); });
            QObject::connect(page, &TKWizardPage::ExitPage,
                             [this, i](TKWizardPage*) { log << QString("-%1").arg(i); });
            wizard.AddPage(page);
        }
        // Only the last page lists Finish among its buttons, which makes Finish take the place of
        // Next there; the other pages keep the default Back, Next and Cancel.
        wizard.Page(3)->SetVisibleButtons(TKWizardButton::Back | TKWizardButton::Finish |
                                          TKWizardButton::Cancel);
        wizard.resize(569, 356);
        // The wizard is shown so that mouse clicks reach widgets that have been laid out.
        wizard.show();
    }

    // isVisibleTo checks visibility relative to the wizard rather than the screen, so a button
    // hidden by the active page counts as not shown.
    bool Shown(TKWizardButton which) const { return wizard.Button(which)->isVisibleTo(&wizard); }

    void ClickLine(int line)
    {
        const int y = line * TKWizardRouteMap::LineHeight + TKWizardRouteMap::LineHeight / 2;
        QTest::mouseClick(wizard.RouteMap(), Qt::LeftButton, {}, QPoint(20, y));
    }

    TKWizard wizard;
    QStringList log;
};

TEST_F(KWizardTest, StartsOnFirstPageWithItsHeaderAndButtons)
{
    EXPECT_EQ(wizard.ActivePageIndex(), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(wizard.HeaderTitle()->text(), "Title 0");
    EXPECT_EQ(wizard.HeaderSubtitle()->text(), "Subtitle 0");
    EXPECT_TRUE(wizard.HeaderTitle()->font().bold());
    EXPECT_EQ(wizard.HeaderTitle()->font().pointSize(), 12);
    EXPECT_TRUE(Shown(TKWizardButton::Back));
    // On the first page Back is shown but disabled, because there is no earlier page to go to.
    EXPECT_FALSE(wizard.Button(TKWizardButton::Back)->isEnabled());
    EXPECT_TRUE(Shown(TKWizardButton::Next));
    EXPECT_TRUE(Shown(TKWizardButton::Cancel));
    for (auto hidden :
         {TKWizardButton::Finish, TKWizardButton::Start, TKWizardButton::Last, TKWizardButton::Help})
        EXPECT_FALSE(Shown(hidden));
    EXPECT_EQ(wizard.ButtonCaption(TKWizardButton::Back), "< &Back");
    EXPECT_EQ(wizard.ButtonCaption(TKWizardButton::Next), "&Next >");
    EXPECT_EQ(wizard.ButtonCaption(TKWizardButton::Finish), "&Finish");
    EXPECT_EQ(wizard.ButtonCaption(TKWizardButton::Start), "To &Start Page");
    EXPECT_EQ(wizard.ButtonCaption(TKWizardButton::Last), "To &Last Page");
    EXPECT_EQ(wizard.ButtonCaption(TKWizardButton::Help), "&Help");
}

TEST_F(KWizardTest, NextAndBackLeaveThenEnterAndReportTheChange)
{
    QSignalSpy changed(&wizard, &TKWizard::ActivePageChanged);
    QTest::mouseClick(wizard.Button(TKWizardButton::Next), Qt::LeftButton);
    QTest::mouseClick(wizard.Button(TKWizardButton::Next), Qt::LeftButton);
    QTest::mouseClick(wizard.Button(TKWizardButton::Back), Qt::LeftButton);
    // Starting on page 0 logs nothing; each of the three moves then adds an exit followed by an
    // entry.
    EXPECT_EQ(log, QStringList({"-0", "+1", "-1", "+2", "-2", "+1"}));
    ASSERT_EQ(changed.count(), 3);
    // Each ActivePageChanged carries the old index and then the new one, so the third change, Back
    // from page 2, gives (2, 1).
    EXPECT_EQ(changed.at(2).at(0).toInt(), 2);
    EXPECT_EQ(changed.at(2).at(1).toInt(), 1);
    EXPECT_EQ(wizard.HeaderTitle()->text(), "Title 1");
}

TEST_F(KWizardTest, LastPageShowsFinishInPlaceOfNext)
{
    wizard.GoToLast();
    EXPECT_EQ(wizard.ActivePageIndex(), 3);
    EXPECT_FALSE(Shown(TKWizardButton::Next));
    EXPECT_TRUE(Shown(TKWizardButton::Finish));
    EXPECT_TRUE(wizard.Button(TKWizardButton::Back)->isEnabled());
    QSignalSpy finish(&wizard, &TKWizard::FinishButtonClick);
    QTest::mouseClick(wizard.Button(TKWizardButton::Finish), Qt::LeftButton);
    EXPECT_EQ(finish.count(), 1);
    wizard.GoNext(); // nothing beyond the last page
    EXPECT_EQ(wizard.ActivePageIndex(), 3);
}

TEST_F(KWizardTest, CancelReportsAndStaysOnThePage)
{
    wizard.GoNext();
    QSignalSpy cancel(&wizard, &TKWizard::CancelButtonClick);
    QTest::mouseClick(wizard.Button(TKWizardButton::Cancel), Qt::LeftButton);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(wizard.ActivePageIndex(), 1);
}

TEST_F(KWizardTest, RouteMapClickGoesToThatPage)
{
    ClickLine(2);
    EXPECT_EQ(wizard.ActivePageIndex(), 2);
    ClickLine(0);
    EXPECT_EQ(wizard.ActivePageIndex(), 0);
    EXPECT_EQ(log, QStringList({"-0", "+2", "-2", "+0"}));
    ClickLine(0); // the current page: no events
    // y = 4 * 20 + 5 = 85 lies below the four lines, so no page is entered; together with the
    // click on the current page, the log stays at four entries.
    QTest::mouseClick(wizard.RouteMap(), Qt::LeftButton, {},
                      QPoint(20, 4 * TKWizardRouteMap::LineHeight + 5));
    EXPECT_EQ(log.size(), 4);
}

TEST_F(KWizardTest, DisabledPageIsSkippedAndCannotBeClicked)
{
    // A disabled page cannot be reached by a click, and GoNext and GoBack step over it, moving
    // from page 0 to page 2 and back to page 0.
    wizard.Page(1)->setEnabled(false);
    ClickLine(1);
    EXPECT_EQ(wizard.ActivePageIndex(), 0);
    wizard.GoNext();
    EXPECT_EQ(wizard.ActivePageIndex(), 2);
    wizard.GoBack();
    EXPECT_EQ(wizard.ActivePageIndex(), 0);
}

TEST_F(KWizardTest, CaptionsAndPagesChangeWhileShown)
{
    wizard.SetButtonCaption(TKWizardButton::Next, "Onward");
    EXPECT_EQ(wizard.Button(TKWizardButton::Next)->text(), "Onward");
    wizard.ActivePage()->SetTitle("Renamed");
    EXPECT_EQ(wizard.HeaderTitle()->text(), "Renamed");
    // Changing the buttons of the active page updates the button row at once, without any change
    // of page.
    wizard.ActivePage()->SetVisibleButtons(TKWizardButton::Help | TKWizardButton::Cancel);
    EXPECT_TRUE(Shown(TKWizardButton::Help));
    EXPECT_FALSE(Shown(TKWizardButton::Next));
    QSignalSpy help(&wizard, &TKWizard::HelpButtonClick);
    QTest::mouseClick(wizard.Button(TKWizardButton::Help), Qt::LeftButton);
    EXPECT_EQ(help.count(), 1);
}

TEST(KWizardRouteMap, LineAtMapsPositionsToPages)
{
    struct Case
    {
        int y, count, line;
    } cases[] = {{0, 3, 0}, {19, 3, 0}, {20, 3, 1}, {59, 3, 2}, {60, 3, -1}, {-1, 3, -1}, {5, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TKWizardRouteMap::LineAt(c.y, c.count), c.line) << "y=" << c.y << " count=" << c.count;
}

TEST(KWizardWelcome, PictureShowsOnlyWhenSet)
{
    TKWizardWelcomePage page;
    page.show();
    // The picture label is looked up by its object name, so the test depends on the page naming it
    // "Picture".
    auto* picture = page.findChild<QLabel*>("Picture");
    ASSERT_NE(picture, nullptr);
    // The page is shown first, so isVisible tells whether the label itself is hidden; it stays
    // hidden until SetPicture is called.
    EXPECT_FALSE(picture->isVisible());
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    page.SetPicture(pixmap);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(page.IsWelcomePage());
}

} // namespace
