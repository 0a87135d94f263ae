// The dialog layer on a real display: boxes are real windows that wait for the user.
#include "platform/vcl/Dialogs.h"
#include "tests/common/RealBoxes.h"

#include <gtest/gtest.h>

TEST(DialogsOnDisplay, MessageBoxWaitsForTheButtonTheUserClicks)
{
    const struct
    {
        QMessageBox::StandardButton click;
        TModalResult expected;
    } cases[] = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}, {QMessageBox::Cancel, mrCancel}};
    for (const auto& c : cases) {
        kinemo::test::TRealBoxAnswerer user(c.click);
        EXPECT_EQ(MessageBox(QStringLiteral("Save first?"), QStringLiteral("Kinemo Confirmation.."),
                             TMsgDlgType::mtConfirmation, mbYesNoCancel),
                  c.expected);
        ASSERT_EQ(user.Answered().size(), 1);
        EXPECT_EQ(user.Answered().front(), QStringLiteral("Kinemo Confirmation..: Save first?"));
    }
}

TEST(DialogsOnDisplay, AScriptStillAnswersWithoutAWindow)
{
    kinemo::test::TRealBoxAnswerer user;
    {
        TDialogScript script([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        script.AnswerMessage(mrNo);
        EXPECT_EQ(MessageBox(QStringLiteral("Replace?"), {}, TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
    }
    EXPECT_TRUE(user.Answered().isEmpty());
}
