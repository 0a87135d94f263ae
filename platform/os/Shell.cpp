/*
 * Starts detached programs, opens documents and asks an OK/Cancel question, each behind a
 * replaceable handler. The handlers live in function-local statics and are set through the two
 * setters. A non-empty handler takes the call entirely. Only an empty one lets the Qt path run,
 * and that path also needs a GUI application to exist.
 */
#include "platform/os/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace os {
namespace {

OpenDocumentHandler& OpenHandler()
{
    static OpenDocumentHandler handler;
    return handler;
}

OkCancelHandler& PromptHandler()
{
    static OkCancelHandler handler;
    return handler;
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder)
{
    if (program.empty())
        return false;
    // argv points into words, so words must stay alive and unchanged until posix_spawnp has
    // returned.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // A session of its own, as a program the desktop starts: it lives on after we end, and the
    // signals of our terminal are not its own.
    posix_spawnattr_t attributes;
    // The child starts with no blocked signals and with SIGPIPE back at its default action. The
    // empty mask is copied into the attributes before SIGPIPE is added, so the child's blocked set
    // stays empty.
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigaddset(&mask, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawnp searches PATH for a name without '/'. Both attribute objects are destroyed
    // whether or not it succeeded.
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    // Our child until it ends: collected then, or it would stay a zombie for as long as we run.
    std::thread([pid] {
        // Retries only on an interruption; any other error, or the child's end, finishes the
        // thread.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool OpenDocument(const std::string& urlOrPath)
{
    if (OpenHandler())
        return OpenHandler()(urlOrPath);
    // Without a QGuiApplication there is no desktop to hand the document to, so the answer is
    // false.
    if (urlOrPath.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QUrl url = urlOrPath.front() == '/' ? QUrl::fromLocalFile(FromUtf8(urlOrPath))
                                              : QUrl(FromUtf8(urlOrPath), QUrl::TolerantMode);
    return QDesktopServices::openUrl(url);
}

bool AskOkCancel(WindowHandle owner, const std::string& title, const std::string& text)
{
    if (PromptHandler())
        return PromptHandler()(owner, title, text);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false; // no user to ask: the safe answer
    QString message = FromUtf8(text);
    // Only "\r\n" pairs are folded; the rest of the text is shown as given.
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, FromUtf8(title), message, QMessageBox::Ok | QMessageBox::Cancel,
                    owner);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void SetOpenDocumentHandler(OpenDocumentHandler handler)
{
    OpenHandler() = std::move(handler);
}

void SetOkCancelHandler(OkCancelHandler handler)
{
    PromptHandler() = std::move(handler);
}

} // namespace os
