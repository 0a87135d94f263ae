#pragma once

// The application object and forms of the class library.
//
// - Application(): the one application object (title, main form, message pump,
//   hints, the standard error box). It lives as long as the QApplication.
// - TApplicationHost: the QApplication that the program's entry point creates;
//   no exception ever leaves an event handler into Qt's event loop: it is
//   caught here and shown in the standard error box.
// - TForm: a window whose components are QObjects below it; lookup by name is
//   case-insensitive over everything it owns. Close() goes through the close
//   query; the first form created becomes the application's main form, and
//   closing the main form ends the message loop.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <utility>

class TForm;

class TApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

public:
    // The application object; created on first use as a child of the QApplication.
    static TApplication* Instance();

    QString Title() const;
    void SetTitle(const QString& title);

    TForm* MainForm() const { return mainForm_; }
    // The first form registered becomes the main form (forms do this themselves).
    void RegisterForm(TForm* form);

    // Shows the main form and runs the message loop until the main form closes.
    int Run();
    bool Running() const { return running_; }
    // Handles every pending event once.
    void ProcessMessages();
    // Ends the message loop (when it runs).
    void Terminate();

    // The text of the control under the mouse (its status tip); OnHint fires when it changes.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    // The standard error box: the exception's message, the application's title, an error icon, OK.
    void HandleException(std::exception_ptr error);
    void ShowException(const QString& message);

    // Runs `f`; an exception is shown in the standard error box and swallowed.
    template <typename F> bool Guard(F&& f)
    {
        try {
            std::forward<F>(f)();
            return true;
        } catch (...) {
            HandleException(std::current_exception());
            return false;
        }
    }

    // Called by the main form when it has closed.
    void MainFormClosed();

signals:
    void OnHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TApplication(QObject* parent);

    QPointer<TForm> mainForm_;
    QString title_;
    QString hint_;
    bool running_ = false;
};

// The application object (as the class library's global `Application`).
inline TApplication* Application()
{
    return TApplication::Instance();
}

class TApplicationHost : public QApplication
{
    Q_OBJECT
public:
    TApplicationHost(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The window-placement record of the class library's platform: flags, show
// command (0 hidden, 1 normal, 2 minimized, 3 maximized), the minimized and
// maximized positions, and the normal (restored) rectangle as left, top, right,
// bottom in desktop coordinates of the client area.
struct TWindowPlacement
{
    int flags = 0;
    int showCmd = 1;
    int minX = -1;
    int minY = -1;
    int maxX = -1;
    int maxY = -1;
    int normalLeft = 0;
    int normalTop = 0;
    int normalRight = 0;
    int normalBottom = 0;

    enum
    {
        SW_HIDE = 0,
        SW_SHOWNORMAL = 1,
        SW_SHOWMINIMIZED = 2,
        SW_SHOWMAXIMIZED = 3
    };
};

class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Any component below the form, by name, without regard to case.
    QObject* FindComponent(const QString& name) const;

    // The normal close path: the close query decides; the main form's close ends the program.
    // Asked while the form is being shown, the close happens right after the show.
    void Close();
    void Show() { show(); }
    void Hide() { hide(); }

    // The window's placement: its restored rectangle and its state, also while minimized
    // or maximized. Setting it on a hidden window takes effect when the window is shown.
    TWindowPlacement GetWindowPlacement() const;
    void SetWindowPlacement(const TWindowPlacement& placement);
    bool IsIconic() const { return isMinimized(); }

signals:
    void OnShow();
    void OnClose();

protected:
    // The form's show event (OnShow), every time the window is shown.
    virtual void DoShow() {}
    // The close query (OnCloseQuery): clear canClose to refuse.
    virtual void DoCloseQuery(bool& canClose) { (void)canClose; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool inShow_ = false;
    bool closePending_ = false;
};
