/*
 * Test double of the main window: each overridden operation appends a line to `calls`, and some
 * then run the base version, so tests can compare the recorded order of start-up, command-line
 * handling and closing. Public fields set before show() steer the recorders: the template names
 * offered, the text the settings restore, whether saving throws, and the frame count a loaded
 * movie reports. The PrintTo overloads let gtest print texts and lists in failure messages, and
 * FailOnUnexpectedPrompt gives a handler that fails the test for any message it receives.
 */
#pragma once

#include "app/KNE_MainFormUnit.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// Items are joined with " | " so entries that contain spaces stay apart in the printed list.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[" << list.join(QStringLiteral(" | ")).toStdString() << "]";
}

// The main window with the other topics' operations replaced by recorders, so
// the order of start-up, command line and closing can be read back.
class RecordingForm : public TKNE_MainForm
{
public:
    // Recorded lines in call order, some with state appended, such as "LoadSettings started=0".
    QStringList calls;
    // Assigned to the template box by RefreshTemplateList, which then selects index 0.
    QStringList templates{QStringLiteral("Custom")};
    // A null string leaves the box as RefreshTemplateList left it; an empty but non-null one sets
    // an empty text.
    QString restoredTemplate; // what the settings file puts into the template box
    bool throwOnSave = false;
    // LoadMovie reports this many frames; with 120 both frame markers get a maximum of 119.
    int movieFrames = 120;

    // With no arguments the command line is empty.
    explicit RecordingForm(const QStringList& arguments = {}) { commandLine = arguments; }

    void RefreshTemplateList() override
    {
        calls << QStringLiteral("RefreshTemplateList");
        ComboBoxCardStockTemplate->Items()->Assign(templates);
        ComboBoxCardStockTemplate->SetItemIndex(0);
    }
    void FillPrinterList() override
    {
        calls << QStringLiteral("FillPrinterList");
        TKNE_MainForm::FillPrinterList();
    }
    bool LoadSettings() override
    {
        // The bool `started` goes into the text as 0 or 1.
        calls << QStringLiteral("LoadSettings started=%1").arg(started);
        if (!restoredTemplate.isNull())
            ComboBoxCardStockTemplate->SetText(restoredTemplate);
        // Both flags are raised so tests can check that start-up clears them, and so selecting a
        // template prompts to save first.
        projectDirty = true;
        templateDirty = true;
        RecalcPrintInfo(); // inert: not started yet
        return true;
    }
    bool SaveSettings() override
    {
        calls << QStringLiteral("SaveSettings");
        // The exception leaves before `true` is returned.
        if (throwOnSave)
            throw std::runtime_error("Cannot write Kinemo.ini");
        return true;
    }
    bool OpenProject(const QString& fileName) override
    {
        calls << QStringLiteral("OpenProject ") + fileName;
        projectDirty = true;
        return true;
    }
    void LoadMovie(const QString& fileName, bool reset) override
    {
        calls << QStringLiteral("LoadMovie %1 reset=%2").arg(fileName, reset ? "true" : "false");
        frameCount = movieFrames;
        // The maximum frame is frameCount - 1, for example 119 for 120 frames.
        BMSpinEditStartFrame->SetMaxValue(frameCount - 1);
        BMSpinEditEndFrame->SetMaxValue(frameCount - 1);
        // Start is set to 7 so a test can see whether start-up moves it back to 0.
        BMSpinEditStartFrame->SetValue(7);
        projectDirty = true;
    }
    void ButtonPreviewClick(QObject*) override
    {
        // Records the active page's object name, showing which sheet the preview draws.
        calls << QStringLiteral("ButtonPreviewClick on ") + PageControl->ActivePage()->objectName();
    }
    void ButtonPrintCurrentClick(QObject*) override { calls << QStringLiteral("ButtonPrintCurrentClick"); }
    void ShowWizard() override
    {
        calls << QStringLiteral("ShowWizard");
        TKNE_MainForm::ShowWizard();
    }
    void ComboBoxCardStockTemplateSelect(QObject* sender) override
    {
        calls << QStringLiteral("ComboBoxCardStockTemplateSelect started=%1 text=%2")
                     .arg(started)
                     .arg(ComboBoxCardStockTemplate->Text());
        TKNE_MainForm::ComboBoxCardStockTemplateSelect(sender);
    }
    void UpdatePaperSizeControls() override
    {
        calls << QStringLiteral("UpdatePaperSizeControls");
        TKNE_MainForm::UpdatePaperSizeControls();
    }
};

inline auto FailOnUnexpectedPrompt()
{
    return [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
}
