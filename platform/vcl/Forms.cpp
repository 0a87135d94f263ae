/*
 * Implements the application object, the QApplication host and the form window. TApplication is
 * created lazily as a child of qApp and watches every event of the application, turning status
 * tips into hints; Run shows the first registered form and enters Qt's loop only if that form is
 * still visible. TApplicationHost catches exceptions from any event delivery and passes them to
 * HandleException, which shows ShowException's error box. A TForm registers itself when
 * constructed, defers a Close asked during its show, runs its close query in closeEvent, and ends
 * the loop when it is the main form.
 */
#include "platform/vcl/Forms.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QStatusTipEvent>
#include <QTimer>

TApplication::TApplication(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Application"));
    // A filter on qApp sees the events of every object, which is how status tips from any widget
    // reach SetHint.
    if (qApp)
        qApp->installEventFilter(this);
}

TApplication* TApplication::Instance()
{
    // QPointer becomes null once the QApplication deletes the object, so a later call builds a new
    // one instead of returning a dangling pointer; a QApplication must exist first.
    static QPointer<TApplication> instance;
    if (!instance) {
        Q_ASSERT(qApp);
        instance = new TApplication(qApp);
    }
    return instance;
}

QString TApplication::Title() const
{
    return title_.isEmpty() ? QCoreApplication::applicationName() : title_;
}

// Kept here, not as Qt's application display name: Qt would append that to every window title.
void TApplication::SetTitle(const QString& title)
{
    title_ = title;
}

void TApplication::RegisterForm(TForm* form)
{
    // Later forms never replace the main form; if it is destroyed, mainForm_ turns null and the
    // next form registered becomes main.
    if (!mainForm_)
        mainForm_ = form;
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    running_ = true;
    mainForm_->show();
    int result = 0;
    // The main form may have closed while it was being shown (a command line ending in "-exit").
    if (mainForm_ && mainForm_->isVisible())
        result = QApplication::exec();
    running_ = false;
    return result;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate()
{
    // Does nothing unless Run has set running_, so closing a main form outside Run does not quit.
    if (running_)
        QCoreApplication::quit();
}

void TApplication::SetHint(const QString& hint)
{
    // An equal hint returns early, so OnHint fires only on a real change.
    if (hint == hint_)
        return;
    hint_ = hint;
    emit OnHint();
}

void TApplication::ShowException(const QString& message)
{
    QString text = message.trimmed();
    // Example: "  File not found " becomes "File not found."; an empty message stays empty.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    MessageBox(text, Title(), TMsgDlgType::mtError, mbOK);
}

void TApplication::HandleException(std::exception_ptr error)
{
    // Rethrowing is how the stored exception's type is reached; a null pointer throws nothing and
    // shows no box, and a non-std exception shows an empty message.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
}

void TApplication::MainFormClosed()
{
    Terminate();
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        SetHint(static_cast<QStatusTipEvent*>(event)->tip());
        // The status bar shows hints through OnHint alone.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TApplicationHost::TApplicationHost(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplicationHost::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        TApplication::Instance()->HandleException(std::current_exception());
        // False tells Qt the event was not handled; the exception ends here instead of unwinding
        // through Qt's loop.
        return false;
    }
}

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    Application()->RegisterForm(this);
}

TForm::~TForm() = default;

QObject* TForm::FindComponent(const QString& name) const
{
    return ::FindComponent(this, name);
}

void TForm::Close()
{
    // A close asked from DoShow or an OnShow slot goes to a zero-delay timer that runs after the
    // show finishes; closePending_ keeps repeated calls to one queued close.
    if (inShow_) {
        if (!closePending_) {
            closePending_ = true;
            QTimer::singleShot(0, this, [this] {
                closePending_ = false;
                close();
            });
        }
        return;
    }
    close();
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    inShow_ = true;
    // The guard clears inShow_ even when DoShow or an OnShow slot throws.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inShow_};
    DoShow();
    emit OnShow();
}

void TForm::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    try {
        DoCloseQuery(canClose);
    } catch (...) {
        // An error in the close query abandons this close attempt.
        canClose = false;
        Application()->HandleException(std::current_exception());
    }
    // An ignored event leaves the window open and emits no OnClose.
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    emit OnClose();
    if (Application()->MainForm() == this)
        Application()->MainFormClosed();
}

TWindowPlacement TForm::GetWindowPlacement() const
{
    TWindowPlacement placement;
    if (!isVisible())
        placement.showCmd = TWindowPlacement::SW_HIDE;
    else if (isMinimized())
        placement.showCmd = TWindowPlacement::SW_SHOWMINIMIZED;
    else if (isMaximized())
        placement.showCmd = TWindowPlacement::SW_SHOWMAXIMIZED;
    else
        placement.showCmd = TWindowPlacement::SW_SHOWNORMAL;
    // While minimized or maximized, geometry() is not the restored rectangle, so normalGeometry is
    // used when Qt has a valid one.
    const QRect normal =
        (isMinimized() || isMaximized()) && normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.normalLeft = normal.left();
    placement.normalTop = normal.top();
    // Right and bottom are exclusive: left 10 and width 200 give right 210, where QRect::right()
    // would give 209.
    placement.normalRight = normal.left() + normal.width();
    placement.normalBottom = normal.top() + normal.height();
    return placement;
}

void TForm::SetWindowPlacement(const TWindowPlacement& placement)
{
    const int width = placement.normalRight - placement.normalLeft;
    const int height = placement.normalBottom - placement.normalTop;
    // A rectangle with zero or negative width or height is skipped; the current geometry stays,
    // but the show command is still applied.
    if (width > 0 && height > 0) {
        // Restore first, so the rectangle becomes the normal geometry.
        if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        setGeometry(placement.normalLeft, placement.normalTop, width, height);
    }
    switch (placement.showCmd) {
    case TWindowPlacement::SW_SHOWMINIMIZED:
        setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case TWindowPlacement::SW_SHOWMAXIMIZED:
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    // SW_HIDE and SW_SHOWNORMAL set no state: they neither hide the window nor, when the rectangle
    // was skipped, restore it.
    default:
        break;
    }
}
