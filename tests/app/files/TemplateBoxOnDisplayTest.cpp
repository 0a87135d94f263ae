// The template box and the project files in real windows: the user answers real boxes and types
// names into real file dialogs.
#include "platform/widgets/MRU.h"
#include "tests/app/files/FilesTestSupport.h"
#include "tests/common/RealBoxes.h"
#include "tests/common/TestFiles.h"

namespace files_test {
namespace {

class TemplateBoxOnDisplay : public MainWindowFiles
{
protected:
    void MakeTemplate(const QString& name, int across)
    {
        form->BMSpinEditCountH->SetValue(across);
        form->SaveCardStockTemplate(templates + name + QStringLiteral(".ini"));
        form->RefreshTemplateList();
    }

    void Choose(const QString& name)
    {
        form->ComboBoxCardStockTemplate->UserSelect(form->ComboBoxCardStockTemplate->Items()->IndexOf(name));
    }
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
