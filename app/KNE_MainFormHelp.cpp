/*
 * Carries out the Help menu. Contents starts a compiled-help viewer found on the PATH and hands it
 * the help file from the program folder. The forum item opens a web page through the shell. The
 * update check runs over the program folder. The shell layer's OK/Cancel prompt is shown as a
 * warning message box, like the program's other prompts.
 */
#include "app/KNE_MainFormHelp.h"

#include "app/KNE_MainFormUnit.h"
#include "platform/os/Shell.h"
#include "platform/vcl/Dialogs.h"
#include "support/UpdateCheck.h"

#include <QFileInfo>
#include <QStandardPaths>

#ifndef KINEMO_FORUM_WEB_PAGE
// This default applies only when the build does not define KINEMO_FORUM_WEB_PAGE.
#define KINEMO_FORUM_WEB_PAGE "https://www.quillworks.example/forum/kinemo/"
#endif

const char* ForumWebPage()
{
    return KINEMO_FORUM_WEB_PAGE;
}

void RouteShellPromptsThroughDialogLayer()
{
    os::SetOkCancelHandler([](os::WindowHandle, const std::string& title, const std::string& text) {
        QString message = QString::fromStdString(text);
        // Shell text may carry CRLF line ends; these become plain newlines before the dialog shows
        // them.
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Only OK counts as agreement; Cancel or any other result returns false.
        return MessageBox(message, QString::fromStdString(title), TMsgDlgType::mtWarning, mbOKCancel) == mrOk;
    });
}

QString FindHelpViewer()
{
    // The viewers are tried in this order, so xchm is chosen when both are installed.
    for (const char* viewer : {"xchm", "kchmviewer"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(viewer));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// The desktop has no handler of its own for compiled help, so a viewer for it is started.
// A missing help file shows nothing of ours.
void TKNE_MainForm::ItemContentsClick(QObject*)
{
    // The name is appended to exeDir directly, so exeDir must already end with a separator.
    const QString helpFile = exeDir + QStringLiteral("Kinemo.chm");
    if (!QFileInfo::exists(helpFile))
        return;
    const QString viewer = FindHelpViewer();
    if (viewer.isEmpty()) {
        MessageBox(QStringLiteral("The help needs a viewer for compiled help (CHM) files, and none is installed.\n"
                                  "Install xchm (sudo apt-get install xchm), then choose Contents again.\n\n"
                                  "The help file is %1")
                       .arg(helpFile),
                   QString(), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // The help file is the viewer's only argument, and it starts in the program folder.
    if (!os::StartProgram(viewer.toStdString(), {helpFile.toStdString()}, exeDir.toStdString()))
        MessageBox(QStringLiteral("The help viewer %1 could not be started.").arg(viewer), QString(),
                   TMsgDlgType::mtError, mbOK);
}

void TKNE_MainForm::VisitFormItemClick(QObject*)
{
    os::OpenDocument(ForumWebPage());
}

void TKNE_MainForm::CheckforUpdatesItemClick(QObject*)
{
    CheckForUpdates(QStringLiteral("-show"));
}

void TKNE_MainForm::CheckForUpdates(const QString& extraArgs)
{
    // The updater scans the program folder, never the configuration folder, also in portable use.
    LaunchUpdateCheck("Kinemo", this, exeDir.toStdString(), "", extraArgs.toStdString(), "", false);
}
