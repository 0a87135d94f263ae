#pragma once
// Answers the real modal windows a flow shows on an X display, the way a user
// would: each box or dialog that becomes the active modal window is recorded and
// closed (a message box with the chosen button when it has it, otherwise as by
// Escape). Without it such a flow waits for a click for ever.
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kinemo::test {

class TRealBoxAnswerer : public QObject
{
public:
    explicit TRealBoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok);

    // Title and text of every window answered, in order ("title: text").
    const QStringList& Answered() const { return answered_; }

private:
    void AnswerActiveModal();

    QMessageBox::StandardButton button_;
    QTimer timer_;
    QStringList answered_;
};

} // namespace kinemo::test
