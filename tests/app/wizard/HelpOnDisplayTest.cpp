// The Help menu in real windows: the wizard, and Help > Contents with and without a help viewer.
#include "app/FormWizardUnit.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/vcl/Forms.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/RealBoxes.h"

#include <QAction>
#include <QTest>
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

} // namespace
