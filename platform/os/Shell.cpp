#include "platform/os/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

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
    QStringList list;
    for (const auto& argument : arguments)
        list << FromUtf8(argument);
    return QProcess::startDetached(FromUtf8(program), list, FromUtf8(workingFolder));
}

bool OpenDocument(const std::string& urlOrPath)
{
    if (OpenHandler())
        return OpenHandler()(urlOrPath);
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
