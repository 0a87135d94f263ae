// The Help menu in real windows: the wizard, and Help > Contents with and without a help viewer.
#include "app/FormWizardUnit.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/vcl/Forms.h"
#include "platform/widgets/KWizard.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/RealBoxes.h"

#include <QAction>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>

namespace {

namespace fs = std::filesystem;

// The PATH of a machine whose help viewer is this script (or none), for as long as it lives.
class ViewerOnPath
{
public:
    explicit ViewerOnPath(const std::string& script = {})
    {
        const fs::path folder = kinemo::test::MakeTempFolder("viewer");
        if (!script.empty()) {
            std::ofstream(folder / "xchm") << "#!/bin/sh\n" << script;
            fs::permissions(folder / "xchm", fs::perms::owner_all);
        }
        setenv("PATH", folder.c_str(), 1);
    }
    ~ViewerOnPath() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_ = std::getenv("PATH");
};

// The state of a process ('Z' when it has ended and was never collected), or 0 once it is gone.
char ProcessState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return 0;
    char state = 0;
    std::istringstream(line.substr(line.rfind(')') + 1)) >> state;
    return state;
}

// This process adopts the processes left without a parent below it, for as long as it lives.
class ChildSubreaper
{
public:
    ChildSubreaper() : set_(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}
    ~ChildSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    bool Set() const { return set_; }

private:
    bool set_;
};

// Whether the X server tells a window manager to keep `window` above `other`: it belongs to `other`
// (a window manager stacks it above that one) or stays on top itself.
bool KeptAbove(const QWidget* window, const QWidget* other)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("WM_TRANSIENT_FOR"),
                 QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(10000))
        return false;
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1a00007", "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE"
    const QString properties = QString::fromUtf8(xprop.readAllStandardOutput());
    const QString owner = QStringLiteral("window id # 0x%1\n").arg(other->winId(), 0, 16);
    return properties.contains(owner) || properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

// What each modal window showed when it came up: whether any window covered a part of it and whether a
// window manager is told to keep it above `staysOnTop`, whether it took the keyboard, and whether
// Escape typed at the keyboard's focus closed it. A window that did not close is closed, so the flow
// goes on either way.
class TModalWindowCheck : public QObject
{
public:
    struct Seen
    {
        QString title;
        bool onTop = false;
        bool keptAbove = false;
        bool active = false;
        bool answered = false;
    };

    explicit TModalWindowCheck(const QWidget* staysOnTop) : staysOnTop_(staysOnTop)
    {
        connect(&timer_, &QTimer::timeout, this, &TModalWindowCheck::Look);
        timer_.start(50);
    }
    const std::vector<Seen>& Windows() const { return seen_; }

private:
    void Look()
    {
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !QTest::qWaitForWindowExposed(modal, 5000))
            return;
        timer_.stop();
        Seen seen;
        seen.title = modal->windowTitle();
        seen.active = QTest::qWaitForWindowActive(modal, 5000);
        const QRect area = modal->geometry().adjusted(2, 2, -2, -2);
        seen.onTop = true;
        for (const QPoint& point :
             {area.center(), area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
            seen.onTop = seen.onTop && QApplication::topLevelAt(point) == modal;
        seen.keptAbove = KeptAbove(modal, staysOnTop_);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        seen.answered = QTest::qWaitFor([&] { return !modal || !modal->isVisible(); }, 2000);
        if (modal && modal->isVisible())
            modal->close();
        seen_.push_back(seen);
        timer_.start();
    }

    const QWidget* staysOnTop_;
    QTimer timer_;
    std::vector<Seen> seen_;
};

class HelpOnDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        form.exeDir = QStringLiteral(KINEMO_PROGRAM_DIR "/");
    }
    TKNE_MainForm form;
    TFormWizard wizard{&form};
};

TEST_F(HelpOnDisplay, WithoutAViewerABoxSaysWhatToInstall)
{
    ViewerOnPath none;
    kinemo::test::TRealBoxAnswerer user(QMessageBox::Ok);
    form.ItemContents->trigger();
    ASSERT_EQ(user.Answered().size(), 1);
    EXPECT_TRUE(user.Answered().front().contains(QStringLiteral("apt-get install xchm")))
        << user.Answered().front().toStdString();
    EXPECT_TRUE(form.isVisible());
}

// The viewer, closed by the user, is collected at once. Started as the first process of a
// container, the program adopts every process left without a parent, so the viewer stays its
// child whatever way it was started.
TEST_F(HelpOnDisplay, AClosedHelpViewerLeavesNoZombieBehind)
{
    const ChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.Set());
    const fs::path pidFile = fs::path(kinemo::test::MakeTempFolder("viewerlog")) / "pid";
    // The viewer says who it is and ends at once.
    ViewerOnPath viewer("echo $$ > '" + pidFile.string() + ".part' && /bin/mv '" + pidFile.string() +
                        ".part' '" + pidFile.string() + "'\n");
    form.ItemContents->trigger();
    int pid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(std::ifstream(pidFile) >> pid); }, 10000));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessState(pid) == 0; }, 10000))
        << "the viewer is still there, in state " << ProcessState(pid);
}

// The wizard's window shows its own title, with nothing appended to it.
TEST_F(HelpOnDisplay, TheWizardShowsItsOwnTitle)
{
    Application()->SetTitle(QStringLiteral("Kinemo"));
    form.ItemWizardMenuTrigger->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard, 5000));
    EXPECT_EQ(kinemo::test::ShownWindowTitle(&wizard).toStdString(), "Kinemo step-by-step Wizard");
    EXPECT_EQ(kinemo::test::ShownWindowTitle(&form).toStdString(), "Kinemo");
    wizard.hide();
}

// The wizard stays above the main window, which can still be used; every box and dialog opened while it
// is shown comes above it and takes the keyboard, from the wizard or from the main window.
TEST_F(HelpOnDisplay, BoxesAndDialogsOpenedWhileTheWizardIsShownComeAboveIt)
{
    form.ItemWizardMenuTrigger->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard, 5000));
    TModalWindowCheck check(&wizard);
    wizard.KWizard->SetActivePage(wizard.KWizardInteriorPage_LoadMovie);
    QTest::mouseClick(wizard.ButtonWizardLoad, Qt::LeftButton);
    QTest::mouseClick(form.ButtonBrowseMovieFile, Qt::LeftButton);
    form.PageControl->SetActivePage(form.TabSheetCoverPage);
    QTest::mouseClick(form.ButtonFrontImage, Qt::LeftButton);
    form.PageControl->SetActivePage(form.TabSheetPrintOptions);
    form.ComboBoxPrintQuality->UserSelect(3); // its warning box
    ASSERT_EQ(check.Windows().size(), 4u);
    for (const auto& seen : check.Windows()) {
        EXPECT_TRUE(seen.onTop) << seen.title.toStdString();
        EXPECT_TRUE(seen.keptAbove) << seen.title.toStdString();
        EXPECT_TRUE(seen.active) << seen.title.toStdString();
        EXPECT_TRUE(seen.answered) << seen.title.toStdString();
    }
    EXPECT_TRUE(wizard.isVisible());
    wizard.hide();
}

} // namespace
