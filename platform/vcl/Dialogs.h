#pragma once

// Every question, message and file, font or print dialog of the program goes
// through this layer. For a user it shows real Qt dialogs. A test answers in
// advance: while a TDialogScript exists, each prompt takes the next scripted
// answer instead of opening a window, and a prompt nobody expected (or one of
// another kind) is reported as a failure and answered with Cancel, so a test
// never blocks. Without a script on the offscreen platform the same happens:
// nothing can answer a window there.

#include "platform/vcl/Graphics.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

enum TModalResult
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

enum TMsgDlgBtn
{
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40
};
using TMsgDlgButtons = int;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// The window a dialog opened for `owner` (the active window when none) belongs to, so that it comes
// above every shown window of the program.
QWidget* DialogParent(QWidget* owner = nullptr);

// A message box. `caption` empty means the application's title. Returns the
// button chosen; closing the box counts as Cancel (or OK when it is the only
// button).
TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                        TMsgDlgButtons buttons);
// An information box with OK and the application's title.
void ShowMessage(const QString& text);

// A run that nobody watches (a command line that ends the program by itself): no prompt waits
// for a click. Unless a script answers it, each prompt is written to standard error and taken
// as closed: Cancel, or OK for a box that has only OK.
void SetUnattended(bool unattended);
bool Unattended();
// How many prompts of this process nobody answered (each was written to standard error).
int UnansweredPrompts();

// What a prompt asked: kept by the script for the test to inspect.
struct TPromptRecord
{
    enum Kind
    {
        Message,
        OpenFile,
        SaveFile,
        Font,
        Print,
        PrinterSetup
    };
    Kind kind = Message;
    QString title; // caption of the box or dialog
    QString text;  // message text
    TMsgDlgType type = TMsgDlgType::mtInformation;
    TMsgDlgButtons buttons = 0;
    QString filter; // file dialogs: the class library's "label|patterns|..." filter
    QString initialDir;
    QString fileName;
    QString defaultExt;
    bool answered = false; // false: unexpected, answered with Cancel
};

// A scripted answer.
struct TPromptAnswer
{
    TPromptRecord::Kind kind = TPromptRecord::Message;
    TModalResult result = mrCancel; // mrOk / mrYes / ... ; mrCancel for a cancelled dialog
    QString fileName;               // OpenFile, SaveFile
    std::optional<QFont> font;      // Font: what the user picked
    QString printerName;            // Print, PrinterSetup: the printer picked ("" keeps it)
    int copies = 1;                 // Print
    bool collate = false;           // Print
    QString expectText;             // when not empty, the prompt's text or title must contain it
};

// Answers in advance. One script at a time; it is active from construction to
// destruction. `onFailure` receives one text per unexpected prompt (for
// GoogleTest: [](const QString& m) { ADD_FAILURE() << m.toStdString(); }).
class TDialogScript
{
public:
    explicit TDialogScript(std::function<void(const QString&)> onFailure = {});
    ~TDialogScript();
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    TDialogScript& AnswerMessage(TModalResult result, const QString& expectText = {});
    TDialogScript& AnswerOpenFile(const QString& fileName);      // "" = Cancel
    TDialogScript& AnswerSaveFile(const QString& fileName);      // "" = Cancel
    TDialogScript& AnswerFont(const std::optional<QFont>& font); // nullopt = Cancel
    TDialogScript& AnswerPrint(bool ok, const QString& printerName = {}, int copies = 1,
                               bool collate = false);
    TDialogScript& AnswerPrinterSetup(bool ok, const QString& printerName = {});
    TDialogScript& Answer(const TPromptAnswer& answer);

    // Every prompt shown while the script was active, in order.
    const std::vector<TPromptRecord>& Prompts() const { return prompts_; }
    // Texts of the unexpected prompts.
    const QStringList& Failures() const { return failures_; }
    // Answers that nobody asked for.
    std::size_t Pending() const { return answers_.size(); }

    // Used by the dialog layer: the answer for a prompt, or none (Cancel).
    static std::optional<TPromptAnswer> Take(TPromptRecord record);
    // True when prompts are answered without windows (a script, offscreen or an unattended run).
    static bool Scripted();

private:
    std::function<void(const QString&)> onFailure_;
    std::deque<TPromptAnswer> answers_;
    std::vector<TPromptRecord> prompts_;
    QStringList failures_;
};

// The class library's file dialogs. `Filter` is "label|patterns|label|patterns";
// `DefaultExt` is added to a typed name without extension.
class TFileDialogBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)

public:
    explicit TFileDialogBase(QObject* parent = nullptr) : QObject(parent) {}

    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& value) { initialDir_ = value; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }
    QString Title() const { return title_; }
    void SetTitle(const QString& value) { title_ = value; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& value) { filter_ = value; }
    QString DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const QString& value) { defaultExt_ = value; }

    // Shows the dialog; true when the user picked a file (then in FileName).
    bool Execute();

    // "label|patterns|..." as Qt's name filters ("label (patterns)").
    static QStringList QtNameFilters(const QString& filter);
    // "*.a;*.b" as Qt's "*.a *.b"; "*.*", every file, as "*".
    static QString QtPatterns(const QString& patterns);

protected:
    virtual bool IsSave() const = 0;

private:
    QString initialDir_;
    QString fileName_;
    QString title_;
    QString filter_;
    QString defaultExt_;
};

class TOpenDialog : public TFileDialogBase
{
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr) : TFileDialogBase(parent) {}

protected:
    bool IsSave() const override { return false; }
};

class TSaveDialog : public TFileDialogBase
{
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* parent = nullptr) : TFileDialogBase(parent) {}

protected:
    bool IsSave() const override { return true; }
};

// A font dialog: starts from Font, and on OK Font holds the choice.
class TFontDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TFont* Font READ Font)

public:
    explicit TFontDialog(QObject* parent = nullptr);
    TFont* Font() const { return font_; }
    bool Execute();

private:
    TFont* font_ = nullptr;
};

// The print dialog: printer, copies and collation chosen stay in the dialog
// for every later print job.
class TPrintDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Copies READ Copies WRITE SetCopies)
    Q_PROPERTY(bool Collate READ Collate WRITE SetCollate)
    Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)

public:
    explicit TPrintDialog(QObject* parent = nullptr) : QObject(parent) {}
    int Copies() const { return copies_; }
    void SetCopies(int value) { copies_ = value < 1 ? 1 : value; }
    bool Collate() const { return collate_; }
    void SetCollate(bool value) { collate_ = value; }
    // The printer the dialog starts on and, after OK, the one chosen; "" is the default printer.
    QString PrinterName() const { return printerName_; }
    void SetPrinterName(const QString& value) { printerName_ = value; }
    bool Execute();

private:
    int copies_ = 1;
    bool collate_ = false;
    QString printerName_;
};

// The printer set-up dialog (printer choice and page set-up).
class TPrinterSetupDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)

public:
    explicit TPrinterSetupDialog(QObject* parent = nullptr) : QObject(parent) {}
    QString PrinterName() const { return printerName_; }
    void SetPrinterName(const QString& value) { printerName_ = value; }
    bool Execute();

private:
    QString printerName_;
};
