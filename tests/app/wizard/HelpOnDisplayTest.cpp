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
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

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

// Children of this process that have ended and were never collected.
int Zombies()
{
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        std::istringstream(line.substr(line.rfind(')') + 1)) >> state >> parent;
        zombies += state == 'Z' && parent == getpid();
    }
    return zombies;
}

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
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path ran = fs::path(kinemo::test::MakeTempFolder("viewerlog")) / "ran";
    ViewerOnPath viewer("/usr/bin/touch '" + ran.string() + "'\n");
    form.ItemContents->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(ran); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return Zombies() == 0; }, 10000)) << Zombies() << " zombies";
    prctl(PR_SET_CHILD_SUBREAPER, 0);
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
