/*
 * Implements message boxes and the file, font, print and printer set-up dialogs. Each one either
 * runs a modal Qt dialog or, when TDialogScript::Scripted says so, describes itself as a
 * TPromptRecord for TDialogScript::Take. A TDialogScript makes itself the active script on
 * construction. Its queued answers are consumed in order, each one checked against the prompt's
 * kind and, if given, its expected text, and a mismatch is reported to its failure callback. With
 * no script, as in unattended mode or on the offscreen platform, prompts are logged to stderr,
 * counted and taken as cancelled, except a message box with only OK. Qt dialogs are parented by
 * DialogParent so that a window that stays on top cannot hide them.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSpacerItem>
#include <algorithm>
#include <cstdio>

namespace {

// Holds the active script. The script constructed last takes over, and only that script clears the
// pointer when it is destroyed.
TDialogScript* g_script = nullptr;
bool g_unattended = false;
// Counts prompts that arrived with no script; UnansweredPrompts reads it.
int g_unanswered = 0;

const char* KindName(TPromptRecord::Kind kind)
{
    switch (kind) {
    case TPromptRecord::Message:
        return "message box";
    case TPromptRecord::OpenFile:
        return "open dialog";
    case TPromptRecord::SaveFile:
        return "save dialog";
    case TPromptRecord::Font:
        return "font dialog";
    case TPromptRecord::Print:
        return "print dialog";
    case TPromptRecord::PrinterSetup:
        return "printer set-up dialog";
    }
    // Reached only for a value outside the enumerators.
    return "prompt";
}

QString Describe(const TPromptRecord& record)
{
    // For example, a message box titled "Save" with text "Quit?" is described as: message box
    // "Save": Quit?
    QString what = QString::fromLatin1(KindName(record.kind));
    if (!record.title.isEmpty())
        what += QStringLiteral(" \"%1\"").arg(record.title);
    if (!record.text.isEmpty())
        what += QStringLiteral(": %1").arg(record.text);
    return what;
}

// A window manager sets the title in a bold font, often larger than the box's own, beside a window
// icon and up to three buttons: a box narrower than that shows its title cut short.
void MakeRoomForTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // The title font is bold and at least 11 points, or 25% larger than the application's font for
    // that class if that is bigger.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF() * 1.25, 11.0));
    const QFontMetrics metrics(font);
    // Four squares, for the icon and three buttons, each as wide as the title's height plus 8
    // pixels; a height of 16 gives 96 pixels.
    const int decorations = 4 * (metrics.height() + 8);
    // A spacer of zero fixed height, in a new row that spans every column, makes the box at least
    // as wide as the title plus its decorations.
    grid->addItem(new QSpacerItem(metrics.horizontalAdvance(box.windowTitle()) + decorations, 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// A scripted dialog's answer when it was accepted; none when cancelled or unexpected.
std::optional<TPromptAnswer> TakeAccepted(TPromptRecord::Kind kind, const QString& text)
{
    TPromptRecord record;
    record.kind = kind;
    record.text = text;
    auto answer = TDialogScript::Take(record);
    // A cancelled answer and a mismatch both give no answer, and the callers return false for
    // either.
    if (!answer || answer->result != mrOk)
        return std::nullopt;
    return answer;
}

} // namespace

namespace {

// `window`, or a window it belongs to (a dialog of a dialog of it, for one).
bool WithinWindow(const QWidget* widget, const QWidget* window)
{
    // Walks up the parent chain; a null widget lies within no window.
    for (; widget; widget = widget->parentWidget())
        if (widget == window)
            return true;
    return false;
}

} // namespace

QWidget* DialogParent(QWidget* owner)
{
    // With no owner this falls back to the active window, which can be null.
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    // A shown window that stays on top would cover the dialog of any other window and take no input
    // while it is open: the dialog then belongs to it, and the desktop stacks it above.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const bool staysOnTop = window->isVisible() && window->windowType() == Qt::Window &&
                                window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // The first visible top-level window that stays on top and does not already contain the
        // parent wins. Checking for Qt::Window leaves out dialogs and tool windows.
        if (staysOnTop && !WithinWindow(parent, window))
            return window;
    }
    return parent;
}

TDialogScript::TDialogScript(std::function<void(const QString&)> onFailure) : onFailure_(std::move(onFailure))
{
    // Constructing a second script makes it the active one in place of the first.
    g_script = this;
}

TDialogScript::~TDialogScript()
{
    // If a newer script has taken over, the pointer is left with it; the older script is not made
    // active again.
    if (g_script == this)
        g_script = nullptr;
}

TDialogScript& TDialogScript::Answer(const TPromptAnswer& answer)
{
    answers_.push_back(answer);
    return *this;
}

TDialogScript& TDialogScript::AnswerMessage(TModalResult result, const QString& expectText)
{
    TPromptAnswer a;
    a.kind = TPromptRecord::Message;
    a.result = result;
    a.expectText = expectText;
    // Answers queue in call order, and returning *this lets a caller chain them.
    return Answer(a);
}

TDialogScript& TDialogScript::AnswerOpenFile(const QString& fileName)
{
    TPromptAnswer a;
    a.kind = TPromptRecord::OpenFile;
    // An empty file name scripts a Cancel.
    a.result = fileName.isEmpty() ? mrCancel : mrOk;
    a.fileName = fileName;
    return Answer(a);
}

TDialogScript& TDialogScript::AnswerSaveFile(const QString& fileName)
{
    TPromptAnswer a;
    a.kind = TPromptRecord::SaveFile;
    a.result = fileName.isEmpty() ? mrCancel : mrOk;
    a.fileName = fileName;
    return Answer(a);
}

TDialogScript& TDialogScript::AnswerFont(const std::optional<QFont>& font)
{
    TPromptAnswer a;
    a.kind = TPromptRecord::Font;
    a.result = font ? mrOk : mrCancel;
    a.font = font;
    return Answer(a);
}

TDialogScript& TDialogScript::AnswerPrint(bool ok, const QString& printerName, int copies, bool collate)
{
    TPromptAnswer a;
    a.kind = TPromptRecord::Print;
    a.result = ok ? mrOk : mrCancel;
    a.printerName = printerName;
    a.copies = copies;
    a.collate = collate;
    return Answer(a);
}

TDialogScript& TDialogScript::AnswerPrinterSetup(bool ok, const QString& printerName)
{
    TPromptAnswer a;
    a.kind = TPromptRecord::PrinterSetup;
    a.result = ok ? mrOk : mrCancel;
    a.printerName = printerName;
    return Answer(a);
}

bool TDialogScript::Scripted()
{
    // The offscreen platform cannot show windows, so it counts as scripted even without a script.
    return g_script != nullptr || g_unattended ||
           QGuiApplication::platformName() == QLatin1String("offscreen");
}

std::optional<TPromptAnswer> TDialogScript::Take(TPromptRecord record)
{
    TDialogScript* script = g_script;
    if (!script) {
        // Counted before anything else; this path writes to stderr and never calls a failure
        // callback.
        ++g_unanswered;
        // A box whose only button is OK gets no "taken as Cancel" suffix, since OK is its only
        // possible answer.
        const bool onlyOk = record.kind == TPromptRecord::Message && record.buttons == mbOK;
        const char* why = g_unattended ? "" : " (no window can be shown here)";
        std::fprintf(stderr, "kinemo: %s%s%s\n", Describe(record).toLocal8Bit().constData(), why,
                     onlyOk ? "" : "; taken as Cancel");
        return std::nullopt;
    }
    QString failure;
    std::optional<TPromptAnswer> answer;
    // Only the front answer is considered, so the answers must come in the order the prompts
    // appear.
    if (script->answers_.empty()) {
        failure = QStringLiteral("Unexpected %1").arg(Describe(record));
    } else if (script->answers_.front().kind != record.kind) {
        // A kind mismatch leaves the answer at the front of the queue; only a matching kind
        // consumes it.
        failure = QStringLiteral("Expected a %1 but got %2")
                      .arg(QString::fromLatin1(KindName(script->answers_.front().kind)), Describe(record));
    } else {
        answer = script->answers_.front();
        script->answers_.pop_front();
        // The expected text may appear in either the text or the title. An answer that fails this
        // check has still been removed from the queue.
        if (!answer->expectText.isEmpty() && !record.text.contains(answer->expectText) &&
            !record.title.contains(answer->expectText)) {
            failure = QStringLiteral("Expected a prompt containing \"%1\" but got %2")
                          .arg(answer->expectText, Describe(record));
        }
    }
    // Every prompt is recorded, answered or not, together with whether it matched.
    record.answered = failure.isEmpty();
    script->prompts_.push_back(record);
    if (!failure.isEmpty()) {
        script->failures_.append(failure);
        if (script->onFailure_)
            script->onFailure_(failure);
        // A failure gives no answer, so the caller takes its cancel path.
        return std::nullopt;
    }
    return answer;
}

TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // A message box with no buttons is given OK alone.
    if (buttons == 0)
        buttons = mbOK;
    const QString title = caption.isEmpty() ? Application()->Title() : caption;
    // OK for a box with only OK, otherwise Cancel. It is used when a scripted answer is missing
    // and when the dialog returns no known button.
    const TModalResult escapeResult = buttons == mbOK ? mrOk : mrCancel;
    if (TDialogScript::Scripted()) {
        TPromptRecord record;
        record.kind = TPromptRecord::Message;
        record.title = title;
        record.text = text;
        record.type = type;
        record.buttons = buttons;
        const auto answer = TDialogScript::Take(record);
        // A scripted answer's result is returned as it stands, even if that button was not
        // offered.
        return answer ? answer->result : escapeResult;
    }

    QMessageBox box(DialogParent());
    box.setWindowTitle(title);
    box.setText(text);
    switch (type) {
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgDlgType::mtCustom:
        break;
    }
    struct Pair
    {
        TMsgDlgBtn btn;
        QMessageBox::StandardButton qt;
        TModalResult result;
    };
    const Pair pairs[] = {{mbYes, QMessageBox::Yes, mrYes},
                          {mbNo, QMessageBox::No, mrNo},
                          {mbOK, QMessageBox::Ok, mrOk},
                          {mbCancel, QMessageBox::Cancel, mrCancel},
                          {mbAbort, QMessageBox::Abort, mrAbort},
                          {mbRetry, QMessageBox::Retry, mrRetry},
                          {mbIgnore, QMessageBox::Ignore, mrIgnore}};
    QMessageBox::StandardButtons qtButtons;
    // Each flag set in buttons adds its Qt button; flags outside the table are dropped.
    for (const auto& p : pairs) {
        if (buttons & p.btn)
            qtButtons |= p.qt;
    }
    box.setStandardButtons(qtButtons);
    MakeRoomForTitle(box);
    const int chosen = box.exec();
    // A return value that matches no pair, as when the box closes without one of these buttons,
    // gives the escape result.
    for (const auto& p : pairs) {
        if (chosen == p.qt)
            return p.result;
    }
    return escapeResult;
}

void ShowMessage(const QString& text)
{
    MessageBox(text, QString(), TMsgDlgType::mtInformation, mbOK);
}

void SetUnattended(bool unattended)
{
    g_unattended = unattended;
}

bool Unattended()
{
    return g_unattended;
}

int UnansweredPrompts()
{
    return g_unanswered;
}

QString TFileDialogBase::QtPatterns(const QString& patterns)
{
    QStringList result;
    // For example, "*.txt; *.*" becomes "*.txt *".
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Windows' "*.*" means every file; on Linux a name need not have a dot.
        result << (pattern.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : pattern.trimmed());
    }
    return result.join(QLatin1Char(' '));
}

QStringList TFileDialogBase::QtNameFilters(const QString& filter)
{
    // A label that shows its patterns, "All Files (*.*)", shows the ones Qt gets.
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The filter alternates a label and its patterns, separated by '|'. A label left at the end
    // without patterns is dropped. "Text (*.txt)|*.txt|All Files (*.*)|*.*" gives "Text (*.txt)"
    // and "All Files (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts.at(i);
        // The trailing parenthesised part is removed so that the label shows the patterns Qt
        // receives instead.
        label.remove(shownPatterns);
        result.append(QStringLiteral("%1 (%2)").arg(label, QtPatterns(parts.at(i + 1))));
    }
    return result;
}

bool TFileDialogBase::Execute()
{
    TPromptRecord record;
    record.kind = IsSave() ? TPromptRecord::SaveFile : TPromptRecord::OpenFile;
    record.title = title_;
    record.filter = filter_;
    record.initialDir = initialDir_;
    record.fileName = fileName_;
    record.defaultExt = defaultExt_;

    QString chosen;
    if (TDialogScript::Scripted()) {
        const auto answer = TDialogScript::Take(record);
        // An accepted answer with an empty file name also counts as a cancel.
        if (!answer || answer->result != mrOk || answer->fileName.isEmpty())
            return false;
        chosen = answer->fileName;
    } else {
        QFileDialog dialog(DialogParent(), title_);
        dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(IsSave() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The program asks nothing when a chosen file exists: it is replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        const QStringList filters = QtNameFilters(filter_);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        QString ext = defaultExt_;
        // Leading dots are stripped, so ".txt" becomes "txt". A list of extensions separated by
        // ';' is not used as the suffix.
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        if (!ext.isEmpty() && !ext.contains(QLatin1Char(';')))
            dialog.setDefaultSuffix(ext);
        if (!initialDir_.isEmpty())
            dialog.setDirectory(initialDir_);
        if (!fileName_.isEmpty()) {
            const QFileInfo info(fileName_);
            // The file name's directory is used only when no initial directory is set and the name
            // carries a real path.
            if (initialDir_.isEmpty() && !info.path().isEmpty() && info.path() != QLatin1String("."))
                dialog.setDirectory(info.path());
            dialog.selectFile(info.fileName());
        }
        // A cancel or an empty selection leaves fileName_ unchanged.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().constFirst();
    }
    fileName_ = chosen;
    return true;
}

TFontDialog::TFontDialog(QObject* parent) : QObject(parent), font_(new TFont(this))
{
    font_->setObjectName(QStringLiteral("Font"));
}

bool TFontDialog::Execute()
{
    if (TDialogScript::Scripted()) {
        // The current font name is the record's text, so a script's expected text can match it.
        const auto answer = TakeAccepted(TPromptRecord::Font, font_->Name());
        // An accepted answer that carries no font counts as cancelled.
        if (!answer || !answer->font)
            return false;
        font_->AssignQFont(*answer->font);
        return true;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font_->ToQFont(), DialogParent());
    if (ok)
        font_->AssignQFont(chosen);
    return ok;
}

bool TPrintDialog::Execute()
{
    if (TDialogScript::Scripted()) {
        const auto answer = TakeAccepted(TPromptRecord::Print, printerName_);
        if (!answer)
            return false;
        // An empty printer name in the answer keeps the current printer. The copies and collate
        // values are always taken from the answer.
        if (!answer->printerName.isEmpty())
            printerName_ = answer->printerName;
        SetCopies(answer->copies);
        collate_ = answer->collate;
        return true;
    }
    QPrinter printer;
    if (!printerName_.isEmpty())
        printer.setPrinterName(printerName_);
    // The dialog starts from the current copies and collate settings, and these are read back from
    // the printer after it closes.
    printer.setCopyCount(copies_);
    printer.setCollateCopies(collate_);
    QPrintDialog dialog(&printer, DialogParent());
    // The dialog offers no printing to a file.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    printerName_ = printer.printerName();
    SetCopies(printer.copyCount());
    collate_ = printer.collateCopies();
    return true;
}

bool TPrinterSetupDialog::Execute()
{
    if (TDialogScript::Scripted()) {
        const auto answer = TakeAccepted(TPromptRecord::PrinterSetup, printerName_);
        if (!answer)
            return false;
        if (!answer->printerName.isEmpty())
            printerName_ = answer->printerName;
        return true;
    }
    QPrinter printer;
    if (!printerName_.isEmpty())
        printer.setPrinterName(printerName_);
    QPrintDialog dialog(&printer, DialogParent());
    dialog.setWindowTitle(QObject::tr("Printer Setup"));
    // With every option cleared and a new title, only the printer choice is kept, and it is read
    // back when the dialog is accepted.
    dialog.setOptions({});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    printerName_ = printer.printerName();
    return true;
}
