// The dialog layer on a real display: boxes are real windows that wait for the user.
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/RealBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

// Found by gtest for QString values in failed expectations, so they show as quoted text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// Elements are joined with " | " so the edges of each entry stay visible in a failure message.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[" << list.join(QStringLiteral(" | ")).toStdString() << "]";
}

TEST(DialogsOnDisplay, MessageBoxWaitsForTheButtonTheUserClicks)
{
    // Each case pairs the button the answerer presses with the result MessageBox must return for
    // it.
    const struct
    {
        QMessageBox::StandardButton click;
        TModalResult expected;
    } cases[] = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}, {QMessageBox::Cancel, mrCancel}};
    for (const auto& c : cases) {
        // The answerer clicks c.click on the real box and records each box it answered as "title:
        // text".
        kinemo::test::TRealBoxAnswerer user(c.click);
        EXPECT_EQ(MessageBox(QStringLiteral("Save first?"), QStringLiteral("Kinemo Confirmation.."),
                             TMsgDlgType::mtConfirmation, mbYesNoCancel),
                  c.expected);
        // Exactly one box per call; a second entry would mean the box reopened or another
        // appeared.
        ASSERT_EQ(user.Answered().size(), 1);
        EXPECT_EQ(user.Answered().front(), QStringLiteral("Kinemo Confirmation..: Save first?"));
    }
}

TEST(DialogsOnDisplay, AScriptStillAnswersWithoutAWindow)
{
    // A real answerer is present, but while the script is alive MessageBox takes the scripted mrNo
    // and opens no window, so Answered stays empty.
    kinemo::test::TRealBoxAnswerer user;
    {
        // The script lives only in this block; an unexpected prompt becomes a test failure.
        TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        script.AnswerMessage(mrNo);
        EXPECT_EQ(MessageBox(QStringLiteral("Replace?"), {}, TMsgDlgType::mtConfirmation, mbYesNoCancel),
                  mrNo);
    }
    EXPECT_TRUE(user.Answered().isEmpty());
}

TEST(DialogsOnDisplay, AllFilesListsNamesWithoutADot)
{
    // README has no dot, so a *.* pattern read literally would not list it; only the "All Files"
    // filter turned into * shows it.
    const std::string folder = kinemo::test::MakeTempFolder("dialog");
    for (const char* name : {"README", "flip.ini", "clip.avi"})
        kinemo::test::WriteBytes(folder + "/" + name, "x");
    TOpenDialog open;
    open.SetInitialDir(QString::fromStdString(folder));
    open.SetFilter(QStringLiteral("Project Files (*.ini)|*.ini|All Files (*.*)|*.*"));

    // The user picks "All Files", looks at the list and chooses the file without a dot.
    QStringList filters;
    QStringList listed;
    // Fires every 50 ms from the event loop that Execute runs, and acts as the user once the file
    // dialog is visible.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped first so a later tick cannot act on the same dialog again while this one waits.
        user.stop();
        filters = dialog->nameFilters();
        // Index 1 is the second filter, "All Files"; value() gives an empty string if the list is
        // shorter.
        dialog->selectNameFilter(filters.value(1));
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        // Counts rows under the view's current root; 0 when the internal list view is not found.
        const auto rows = [view] { return view ? view->model()->rowCount(view->rootIndex()) : 0; };
        static_cast<void>(
            QTest::qWaitFor([&] { return rows() >= 3; }, 5000)); // the list fills in the background
        for (int row = 0; row < rows(); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(name, QStringLiteral("README"));
        QTest::keyClick(name, Qt::Key_Return);
        // Still open after Return means the name was not taken; rejecting ends Execute instead of
        // leaving the test waiting.
        if (dialog->isVisible())
            dialog->reject(); // the name was refused
    });
    user.start(50);

    ASSERT_TRUE(open.Execute());
    // The *.* pattern of the filter is handed to Qt as *.
    EXPECT_EQ(filters, QStringList({"Project Files (*.ini)", "All Files (*)"}));
    listed.sort();
    EXPECT_EQ(listed, QStringList({"README", "clip.avi", "flip.ini"}));
    EXPECT_EQ(QFileInfo(open.FileName()).fileName(), QStringLiteral("README"));
}

// A box shows its title as the program gives it (Qt appends its application display name to every
// title it is given), whole: as wide as a window manager's title bar needs for it, the title in
// bold 11 pt beside a window icon and three buttons.
TEST(DialogsOnDisplay, TitlesAreShownAsGivenAndWhole)
{
    // With an empty caption the third case expects this application title to be shown instead.
    Application()->SetTitle(QStringLiteral("Kinemo"));
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSize(11);
    const QFontMetrics titleBar(titleFont);
    const struct
    {
        QString caption;
        QString text;
        TMsgDlgButtons buttons;
        QString shown;
    } cases[] = {
        {"Kinemo Confirmation..", "Save current project settings first?", mbYesNoCancel,
         "Kinemo Confirmation.."},
        {"Kinemo Confirmation..", "Go on?", mbOK, "Kinemo Confirmation.."},
        {"", "Done.", mbOK, "Kinemo"},
    };
    for (const auto& c : cases) {
        // Cancel closes each box; ShownWindows records the title and width of every real window
        // that appeared.
        kinemo::test::TRealBoxAnswerer user(QMessageBox::Cancel);
        MessageBox(c.text, c.caption, TMsgDlgType::mtWarning, c.buttons);
        ASSERT_EQ(user.ShownWindows().size(), 1u) << c.text.toStdString();
        const auto& shown = user.ShownWindows().front();
        EXPECT_EQ(shown.title, c.shown) << c.text.toStdString();
        // Leaves 100 pixels for the icon and three buttons beside the measured bold title, so a
        // title 150 pixels wide needs a box at least 250 wide.
        EXPECT_GE(shown.width, titleBar.horizontalAdvance(c.shown) + 100) << c.text.toStdString();
    }
}
