// Help > Contents in a real window on a machine without a help viewer: a real box says what to install.
#include "app/KNE_MainFormUnit.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/RealBoxes.h"

#include <QAction>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(HelpOnDisplay, WithoutAViewerABoxSaysWhatToInstall)
{
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", kinemo::test::MakeTempFolder("noviewer").c_str(), 1);
    TKNE_MainForm form;
    form.commandLine = {QStringLiteral("-none")};
    form.show();
    form.exeDir = QStringLiteral(KINEMO_PROGRAM_DIR "/");

    kinemo::test::TRealBoxAnswerer user(QMessageBox::Ok);
    form.ItemContents->trigger();
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(user.Answered().size(), 1);
    EXPECT_TRUE(user.Answered().front().contains(QStringLiteral("apt-get install xchm")))
        << user.Answered().front().toStdString();
    EXPECT_TRUE(form.isVisible());
}
