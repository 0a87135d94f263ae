#include <QApplication>
#include <QLocale>
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/common/HermeticEnvironment.h"

// GUI tests run offscreen, unless their executable is registered to run in real
// windows on the tests' X display (KINEMO_TEST_X_DISPLAY, set by CTest) or a
// display is asked for explicitly (KINEMO_TEST_DISPLAY=1, e.g. to watch them).
int main(int argc, char** argv)
{
    kinemo::test::SetUpHermeticEnvironment();
    if (const char* display = std::getenv("KINEMO_TEST_X_DISPLAY")) {
        setenv("DISPLAY", display, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (!std::getenv("KINEMO_TEST_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    testing::InitGoogleTest(&argc, argv);
    // Test discovery at build time lists the tests without a display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
