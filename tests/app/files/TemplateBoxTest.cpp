// The template box names the template whose values are shown and lists only the templates there are.
#include "tests/app/files/FilesTestSupport.h"

#include <QLineEdit>

namespace files_test {
namespace {

// Builds on FilesFixture, whose form, folder, templates, script, MakeTemplate and Choose the tests
// below use.
class TemplateBox : public FilesFixture
{
protected:
    void TypeAndEnter(const QString& text)
    {
        QLineEdit* typed = form->ComboBoxCardStockTemplate->lineEdit();
        typed->setFocus();
        // Selecting everything first makes the typed text replace what the box shows instead of
        // adding to it.
        typed->selectAll();
        QTest::keyClicks(typed, text);
        QTest::keyClick(typed, Qt::Key_Return);
    }

    QString SavedTemplateName()
    {
        // Saves a project into the test folder each time and reads back the box's stored name,
        // which comes back in quotes, as the tests expect.
        const QString project = folder + QStringLiteral("Book.ini");
        form->SaveProject(project);
        return ReadIni(project).Value(QStringLiteral("ComboBoxCardStockTemplate.Text"));
    }
};

TEST_F(TemplateBox, SavingTheChangedTemplateFirstStillNamesTheLoadedOne)
{
    MakeTemplate(QStringLiteral("Wide"), 4);
    MakeTemplate(QStringLiteral("Narrow"), 1);
    form->BMSpinEditCountH->SetValue(7); // changed: the box reads "Custom"
    // Cleared here so that the check further down shows that loading Wide itself marks the project
    // changed.
    form->projectDirty = false;

    // The script answers in this order: Yes to the save prompt, then Mine.ini as the file to save,
    // so the changed values (7) go to Mine before Wide loads.
    script.AnswerMessage(mrYes, QStringLiteral("Save current card stock template settings first?"))
        .AnswerSaveFile(templates + QStringLiteral("Mine.ini"));
    Choose(QStringLiteral("Wide"));
    // Zero pending answers shows that both the prompt and the file dialog were asked.
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 4);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Wide"));
    EXPECT_EQ(form->templateFile, templates + QStringLiteral("Wide.ini"));
    EXPECT_TRUE(form->ComboBoxCardStockTemplate->Items()->ToStringList().contains(QStringLiteral("Mine")));
    EXPECT_TRUE(form->projectDirty);
    EXPECT_EQ(SavedTemplateName(), QStringLiteral("\"Wide\""));

    // The saved template holds the changed values.
    Choose(QStringLiteral("Mine"));
    // Loading Mine brings back 7, so the template saved first holds the changed values, not Wide's
    // 4.
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 7);
}

TEST_F(TemplateBox, ARefusedLoadKeepsTheChangedValuesUnderCustom)
{
    MakeTemplate(QStringLiteral("Wide"), 4);
    form->BMSpinEditCountH->SetValue(8);
    // Two ways to refuse: Cancel at the prompt, or Yes and then a save dialog closed with no name.
    // Either way the load does not happen.
    for (const bool cancelDialog : {false, true}) {
        if (cancelDialog)
            script.AnswerMessage(mrYes, QStringLiteral("card stock template")).AnswerSaveFile(QString());
        else
            script.AnswerMessage(mrCancel, QStringLiteral("card stock template"));
        Choose(QStringLiteral("Wide"));
        EXPECT_EQ(form->BMSpinEditCountH->Value(), 8);
        EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
        EXPECT_TRUE(form->templateDirty);
        EXPECT_EQ(SavedTemplateName(), QStringLiteral("\"Custom\""));
    }
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(TemplateBox, ATypedNameIsLookedUpNeverAdded)
{
    MakeTemplate(QStringLiteral("Mine"), 3);
    form->BMSpinEditCountH->SetValue(5);
    // Index 0 is "Custom". With both flags cleared, the checks after the typing show whether it
    // loaded anything.
    form->ComboBoxCardStockTemplate->SetItemIndex(0);
    form->templateDirty = false;
    form->projectDirty = false;
    const QString loadedBefore = form->templateFile;

    TypeAndEnter(QStringLiteral("Nothing Here"));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Items()->ToStringList(), QStringList({"Custom", "Mine"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Custom"));
    EXPECT_EQ(form->templateFile, loadedBefore);
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 5);
    EXPECT_FALSE(form->projectDirty);

    // A name that is listed, in any case, loads that template.
    TypeAndEnter(QStringLiteral("mine"));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Items()->ToStringList(), QStringList({"Custom", "Mine"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->Text(), QStringLiteral("Mine"));
    EXPECT_EQ(form->templateFile, templates + QStringLiteral("Mine.ini"));
    EXPECT_EQ(form->BMSpinEditCountH->Value(), 3);
    EXPECT_TRUE(form->projectDirty);
    // The prompts stay empty because templateDirty was cleared, so no save question comes before
    // the load.
    EXPECT_TRUE(script.Prompts().empty());
}

} // namespace
} // namespace files_test
