// The template prompt during a template load, in real windows: the user answers Yes and saves
// the changed values under a new name; the box still names the template loaded.
#include "tests/app/files/FilesTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace files_test {
namespace {

// Answers Yes to a box and types a file name into a save dialog, as a user would.
class TemplateUser
{
public:
    explicit TemplateUser(QString fileName) : fileName_(std::move(fileName))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(50);
    }
    QStringList seen;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->text();
            box->button(QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen << dialog->windowTitle();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            dialog->activateWindow();
            static_cast<void>(QTest::qWaitForWindowActive(dialog, 2000));
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, fileName_);
            QTest::keyClick(name, Qt::Key_Return);
            if (dialog->isVisible())
                dialog->reject(); // the name was refused
            if (dialog->isVisible())
                dialog->reject();
        }
    }
    QString fileName_;
    QTimer timer_;
};

TEST(TemplateBoxOnDisplay, YesAtTheTemplatePromptSavesAndTheBoxNamesTheLoadedTemplate)
{
    const QString templates = QString::fromStdString(kinemo::test::MakeTempFolder("templates")) + "/";
    TKNE_MainForm form;
    form.commandLine = {QStringLiteral("-none")};
    form.templatesDir = templates;
    form.show();
    form.BMSpinEditCountH->SetValue(4);
    form.SaveCardStockTemplate(templates + QStringLiteral("Wide.ini"));
    form.RefreshTemplateList();
    form.BMSpinEditCountH->SetValue(7);
    ASSERT_TRUE(form.templateDirty);

    TemplateUser user(QStringLiteral("Mine"));
    form.ComboBoxCardStockTemplate->UserSelect(form.ComboBoxCardStockTemplate->Items()->IndexOf("Wide"));
    EXPECT_EQ(user.seen, QStringList({"Save current card stock template settings first?",
                                      "Save Card Stock Template"}));
    EXPECT_TRUE(QFile::exists(templates + QStringLiteral("Mine.ini")));
    EXPECT_EQ(form.BMSpinEditCountH->Value(), 4);
    EXPECT_EQ(form.ComboBoxCardStockTemplate->Text(), QStringLiteral("Wide"));
    EXPECT_EQ(form.ComboBoxCardStockTemplate->Items()->ToStringList(), QStringList({"Custom", "Mine", "Wide"}));
    form.projectDirty = false; // closing asks nothing more
}

} // namespace
} // namespace files_test
