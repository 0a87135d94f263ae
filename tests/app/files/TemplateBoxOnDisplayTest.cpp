// The template box and the project files in real windows: the user answers real boxes and types
// names into real file dialogs.
#include "platform/widgets/MRU.h"
#include "tests/app/files/FilesTestSupport.h"
#include "tests/common/RealBoxes.h"
#include "tests/common/TestFiles.h"

#include <QAbstractItemView>

namespace files_test {
namespace {

class TemplateBoxOnDisplay : public MainWindowFiles
{
protected:
    // A project that names this template, as a file from elsewhere may.
    QString ProjectNaming(const QString& templateName)
    {
        const QString project = folder + QStringLiteral("Names %1.ini").arg(projects++);
        form->SaveProject(project);
        QByteArray text = ReadAll(project);
        const QByteArray key = "ComboBoxCardStockTemplate.Text=";
        const int at = text.indexOf(key) + key.size();
        text.replace(at, text.indexOf('\n', at) - at, "\"" + templateName.toUtf8() + "\"");
        WriteAll(project, text);
        return project;
    }

    QString Stored(const QString& file)
    {
        return ReadIni(file).Value(QStringLiteral("ComboBoxCardStockTemplate.Text"));
    }

    // The user opens the drop-down and closes it again with Escape.
    void OpenAndEscape()
    {
        TComboBox* box = form->ComboBoxCardStockTemplate;
        box->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->view()->isVisible(); }, 5000));
        QTest::keyClick(box->view(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([box] { return !box->view()->isVisible(); }, 5000));
    }

    int projects = 0;
};

TEST_F(TemplateBoxOnDisplay, YesAtTheTemplatePromptSavesAndTheBoxNamesTheLoadedTemplate)
{
    MakeTemplate(QStringLiteral("Wide"), 4);
    form->BMSpinEditCountH->SetValue(7);
    ASSERT_TRUE(form->templateDirty);

    kinemo::test::TRealBoxAnswerer user(QMessageBox::Yes);
    user.TypeFileName(QStringLiteral("Mine"));
    Choose(QStringLiteral("Wide"));
    EXPECT_EQ(user.Answered(),
              QStringList({"Kinemo Confirmation..: Save current card stock template settings first?",
                           "Save Card Stock Template: "}));
    EXPECT_TRUE(QFile::exists(templates + QStringLiteral("Mine.ini")));
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 4);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Wide"));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Items()->ToStringList(),
              QStringList({"Custom", "Mine", "Wide"}));
    form->projectDirty = false; // closing asks nothing more
}

// A template saved with the button is named by the box, which keeps the name through the drop-down,
// into the settings and the next start.
TEST_F(TemplateBoxOnDisplay, ASavedTemplateKeepsItsNameThroughTheDropDownAndTheNextStart)
{
    MakeTemplate(QStringLiteral("Wide"), 4);
    form->BMSpinEditCountH->SetValue(7);
    {
        kinemo::test::TRealBoxAnswerer user;
        user.TypeFileName(QStringLiteral("Mine"));
        form->ButtonSaveStockTemplate->click();
        EXPECT_EQ(user.Answered(), QStringList({"Save Card Stock Template: "}));
    }
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Mine"));
    OpenAndEscape();
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Mine"));
    form->SaveSettings();
    EXPECT_EQ(Stored(config + QStringLiteral("Kinemo.ini")), QStringLiteral("\"Mine\""));

    form.reset();
    Start();
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Mine"));
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 7);

    // Saved outside the template folder, the values have no name the box can show.
    form->BMSpinEditCountH->SetValue(9);
    form->SaveCardStockTemplate(folder + QStringLiteral("Wide.ini"));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
    OpenAndEscape();
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
}

// A project may name a template that is not in the list, or one outside the template folder: it is
// refused, and the box keeps naming the template whose values are shown, in every file saved after.
TEST_F(TemplateBoxOnDisplay, ARefusedTemplateNameNeverTakesTheBoxNorIsSavedBack)
{
    MakeTemplate(QStringLiteral("Narrow"), 1);
    MakeTemplate(QStringLiteral("Wide"), 4);
    Choose(QStringLiteral("Wide"));
    ASSERT_EQ(form->BMSpinEditCountH->Value(), 4);
    const QString wideFile = form->templateFile;
    const QString outside =
        QString::fromStdString(kinemo::test::MakeTempFolder("outside")) + QStringLiteral("/x");
    form->BMSpinEditCountH->SetValue(5);
    form->SaveCardStockTemplate(outside + QStringLiteral(".ini")); // a file the "../" name would reach
    Choose(QStringLiteral("Wide"));
    form->projectDirty = false;

    const QString relative = QDir(templates).relativeFilePath(outside);
    for (const QString& name : {relative, QStringLiteral("Gone"), QStringLiteral("Custom")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(form->OpenProject(ProjectNaming(name)));
        EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Wide"));
        EXPECT_EQ(form->BMSpinEditCountH->Value(), 4);
        EXPECT_EQ(form->templateFile, wideFile);
        OpenAndEscape();
        EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Wide"));
        const QString resaved = folder + QStringLiteral("Resaved.ini");
        form->SaveProject(resaved);
        EXPECT_EQ(Stored(resaved), QStringLiteral("\"Wide\""));
        form->SaveSettings();
        EXPECT_EQ(Stored(config + QStringLiteral("Kinemo.ini")), QStringLiteral("\"Wide\""));
    }

    // The same from the settings: the window starts with nothing loaded, and says so.
    form.reset();
    QByteArray settings = ReadAll(config + QStringLiteral("Kinemo.ini"));
    settings.replace("\"Wide\"", "\"" + relative.toUtf8() + "\"");
    WriteAll(config + QStringLiteral("Kinemo.ini"), settings);
    Start();
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
    EXPECT_NE(form->BMSpinEditCountH->Value(), 5);
    form->SaveSettings();
    EXPECT_EQ(Stored(config + QStringLiteral("Kinemo.ini")), QStringLiteral("\"Custom\""));
}

// A Save As that could not write its file (a full disk) is no project to come back to.
TEST_F(TemplateBoxOnDisplay, SaveAsListsOnlyASavedProjectAmongTheRecentOnes)
{
    const QString project = folder + QStringLiteral("Book.ini");
    kinemo::test::TRealBoxAnswerer user(QMessageBox::Ok);
    user.TypeFileName(project);
    kinemo::test::ErrorUnderFileSizeLimit(0, [&] { form->ItemSaveAsClick(form.get()); });
    ASSERT_EQ(user.Answered().size(), 2);
    EXPECT_EQ(user.Answered().at(0), QStringLiteral("Save Project File: "));
    EXPECT_TRUE(user.Answered().at(1).contains(project)) << user.Answered().at(1).toStdString();
    EXPECT_TRUE(form->MRU->Items().isEmpty());
    EXPECT_TRUE(form->projectFile.isEmpty());

    form->ItemSaveAsClick(form.get());
    EXPECT_EQ(form->MRU->Items(), QStringList({project}));
    EXPECT_EQ(form->projectFile, project);
}

} // namespace
} // namespace files_test
