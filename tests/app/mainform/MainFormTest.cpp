#include "tests/app/mainform/RecordingForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstdlib>

namespace {

// A menu as the user reads it: each item's caption, "-" for a separator line,
// and " (hidden)" after an item that is not shown.
QStringList MenuItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* item : menu->actions()) {
        const QString caption = item->isSeparator() ? QStringLiteral("-") : item->text();
        items << (item->isVisible() ? caption : caption + QStringLiteral(" (hidden)"));
    }
    return items;
}

} // namespace

TEST(MainFormMenus, CaptionsInTheirOrder)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    RecordingForm form({QStringLiteral("-noop")});
    form.show();

    QStringList titles;
    for (const QAction* menu : form.MainMenu1->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Recent Projects", "&Help"}));
    EXPECT_EQ(MenuItems(form.MenuFile),
              QStringList({"&New Project", "&Open Project..", "&Save Project..", "Save Project &As..", "-",
                           "&Close Project", "-", "Printer Options (hidden)", "&Setup Printers..", "&Print",
                           "-", "Print to File (hidden)", "-", "&Exit"}));
    EXPECT_EQ(MenuItems(form.MenuRecentProjects), QStringList({"-", "&Clear Recent Project List"}));
    EXPECT_EQ(MenuItems(form.MenuHelp),
              QStringList({"Wizard (get step-by-step help here)", "-",
                           "&Contents (and links to free video recording software)", "-",
                           "&Visit Forum to discuss this program", "Check for &Updates online"}));
}

// Every caption on every tab is shown whole. With KINEMO_SCREENSHOT_DIR=folder
// the tabs are also saved as pictures for looking at the layout.
TEST(MainFormLook, EveryTabShowsItsCaptionsWhole)
{
    TDialogScript script(FailOnUnexpectedPrompt());
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    const char* pictures = std::getenv("KINEMO_SCREENSHOT_DIR");
    for (int i = 0; i < form.PageControl->count(); ++i) {
        if (!form.PageControl->isTabVisible(i))
            continue;
        form.PageControl->setCurrentIndex(i);
        QTest::qWait(20);
        const QWidget* tab = form.PageControl->widget(i);
        int captions = 0;
        for (const QWidget* control : tab->findChildren<QWidget*>()) {
            const bool captioned = qobject_cast<const QLabel*>(control) ||
                                   qobject_cast<const QAbstractButton*>(control) ||
                                   qobject_cast<const QGroupBox*>(control);
            if (!captioned || !control->isVisible())
                continue;
            ++captions;
            EXPECT_GE(control->width(), control->minimumSizeHint().width())
                << form.PageControl->tabText(i).toStdString() << ": " << control->objectName().toStdString();
        }
        EXPECT_GT(captions, 0) << form.PageControl->tabText(i).toStdString();
        if (pictures)
            form.grab().save(QStringLiteral("%1/tab%2.png").arg(QString::fromLocal8Bit(pictures)).arg(i));
    }
}
