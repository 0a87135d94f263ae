#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QFileDialog;
class QWidget;

// One entry of the picture open dialog's file types: its label and its
// patterns separated by ';' ("*.jpg;*.jpeg;*.jpe").
struct OpenImageFilterEntry
{
    QString label;
    QString patterns;
};

// The file types the picture open dialog offers, in their order.
const std::vector<OpenImageFilterEntry>& OpenImageFilterEntries();

// The same list in Qt's name-filter syntax: "Label (*.a *.b)" entries joined
// by ";;". "All Files" matches every file name, with or without a dot.
QString OpenImageFilterText();

// A Qt name-filter text in the class library's form ("label|*.a;*.b|..."),
// the form the dialog layer records prompts in.
QString VclFilterFromQtFilter(const QString& qtFilter);

// The picture open dialog: a file dialog with a preview of the picture under
// the cursor. Like every prompt it goes through the dialog layer, so a test
// answers it in advance (TDialogScript::AnswerOpenFile) and it never blocks.
class TOpenImageEnDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    explicit TOpenImageEnDialog(QObject* parent = nullptr);

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    // 1-based, as the file types are counted in the dialog.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& dir) { initialDir_ = dir; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // True when the user chose a file; FileName() then names it.
    bool Execute();

    // The real dialog, set up from the properties, with its preview; not run.
    QFileDialog* CreateFileDialog(QWidget* parent) const;

private:
    QString fileName_;
    QString filter_;
    int filterIndex_ = 1;
    QString initialDir_;
    QString title_;
};
