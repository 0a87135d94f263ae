#include <QApplication>
#include <QLocale>
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/common/HermeticEnvironment.h"

// GUI tests run offscreen unless a display is asked for explicitly
// (KINEMO_TEST_DISPLAY=1), e.g. to watch them under Xvfb.
int main(int argc, char** argv)
{
    kinemo::test::SetUpHermeticEnvironment();
    if (!std::getenv("KINEMO_TEST_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
