#include "tests/common/RealBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace kinemo::test {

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
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        answered_ << box->windowTitle() + QStringLiteral(": ") + box->text();
        if (QAbstractButton* chosen = box->button(button_))
            chosen->click();
        else if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        answered_ << dialog->windowTitle() + QStringLiteral(": ");
        dialog->reject();
    }
}

} // namespace kinemo::test
