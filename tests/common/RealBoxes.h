#pragma once
// Answers the real modal windows a flow shows on an X display, the way a user
// would: each box or dialog that becomes the active modal window is recorded and
// closed (a message box with the chosen button when it has it, otherwise as by
// Escape; a file dialog gets the file name given, typed and confirmed, or is
// closed as by Escape). Without it such a flow waits for a click for ever.
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <vector>

class QFileDialog;

namespace kinemo::test {

// The title the desktop shows for a window: the X server's name of its native window
// (_NET_WM_NAME), which is where Qt adds what it adds to a title.
QString ShownWindowTitle(const QWidget* window);

class TRealBoxAnswerer : public QObject
{
public:
    explicit TRealBoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok);

    // Typed into every file dialog from now on.
    void TypeFileName(const QString& fileName) { fileName_ = fileName; }

    // Title and text of every window answered, in order ("title: text").
    const QStringList& Answered() const { return answered_; }
    // The same windows as the desktop showed them: their shown title, their width and, for a message
    // box, its icon.
    struct Shown
    {
        QString title;
        int width = 0;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    const std::vector<Shown>& ShownWindows() const { return shown_; }

private:
    void AnswerActiveModal();
    void TypeIntoFileDialog(QFileDialog* dialog);

    QMessageBox::StandardButton button_;
    QString fileName_;
    QTimer timer_;
    QStringList answered_;
    std::vector<Shown> shown_;
};

} // namespace kinemo::test
