#include "app/KNE_MainFormUnit.h"

#include <QDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

// Pictures of every tab for looking at the layout (KINEMO_SCREENSHOT_DIR=folder).
TEST(MainFormLook, GrabsEveryTabWhenAsked)
{
    const char* dir = std::getenv("KINEMO_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "set KINEMO_SCREENSHOT_DIR to write pictures of the tabs";
    TDialogScript script;
    TKNE_MainForm form;
    form.commandLine = {QStringLiteral("-none")};
    form.show();
    QTest::qWait(50);
    for (int i = 0; i < form.PageControl->count(); ++i) {
        form.PageControl->setCurrentIndex(i);
        QTest::qWait(20);
        form.grab().save(QStringLiteral("%1/tab%2.png").arg(QString::fromLocal8Bit(dir)).arg(i));
    }
}
