#include "app/KNE_MainFormHelp.h"

#include "app/KNE_MainFormUnit.h"
#include "platform/os/Shell.h"
#include "platform/vcl/Dialogs.h"
#include "support/UpdateCheck.h"

#ifndef KINEMO_FORUM_WEB_PAGE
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
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return MessageBox(message, QString::fromStdString(title), TMsgDlgType::mtWarning, mbOKCancel) == mrOk;
    });
}

// A missing help file or an unreachable forum shows nothing of ours: the desktop's handler has the say.
void TKNE_MainForm::ItemContentsClick(QObject*)
{
    os::OpenDocument((exeDir + QStringLiteral("Kinemo.chm")).toStdString());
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
