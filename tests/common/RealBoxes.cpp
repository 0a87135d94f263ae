/*
 * Closes modal windows on a real display as a user would. A 50 ms timer looks for the active modal
 * window, records its shown title, width and icon, and then answers it by button, by Escape or
 * with a typed file name. The shown title comes from the X server through xprop, so it needs a
 * real X window.
 */
#include "tests/common/RealBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace kinemo::test {

QString ShownWindowTitle(const QWidget* window)
{
    QProcess xprop;
    // winId gives the native X window id that xprop asks about.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("<xprop did not answer>");
    // _NET_WM_NAME = "title", with '"' and '\' escaped
    const QString output = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    static const QRegularExpression quoted(QStringLiteral("^[^=]*= \"(.*)\"$"));
    const QRegularExpressionMatch match = quoted.match(output);
    if (!match.hasMatch())
        return QStringLiteral("<no title: %1>").arg(output);
    QString title = match.captured(1);
    // Undoes xprop's escaping of quotes and backslashes.
    title.replace(QStringLiteral("\\\""), QStringLiteral("\""))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return title;
}

TRealBoxAnswerer::TRealBoxAnswerer(QMessageBox::StandardButton button) : button_(button)
{
    connect(&timer_, &QTimer::timeout, this, &TRealBoxAnswerer::AnswerActiveModal);
    timer_.start(50);
}

void TRealBoxAnswerer::AnswerActiveModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // Recorded before it is answered, while the window is still shown.
    shown_.push_back({ShownWindowTitle(modal), modal->frameGeometry().width()});
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        shown_.back().icon = box->icon();
        answered_ << box->windowTitle() + QStringLiteral(": ") + box->text();
        if (QAbstractButton* chosen = box->button(button_))
            chosen->click();
        else if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        answered_ << dialog->windowTitle() + QStringLiteral(": ");
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files && !fileName_.isEmpty())
            TypeIntoFileDialog(files);
        // A name that the dialog accepted has already closed it.
        if (dialog->isVisible())
            dialog->reject(); // no name, or the name was refused
    }
}

void TRealBoxAnswerer::TypeIntoFileDialog(QFileDialog* dialog)
{
    // fileNameEdit is the name box of Qt's own file dialog; a dialog without it is left to the
    // reject in AnswerActiveModal.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return;
    dialog->activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(dialog, 2000));
    name->setFocus();
    // Selecting all makes the typed name replace any suggested one; Return then confirms it.
    name->selectAll();
    QTest::keyClicks(name, fileName_);
    QTest::keyClick(name, Qt::Key_Return);
}

} // namespace kinemo::test
