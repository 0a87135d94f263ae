#include "app/FormWizardUnit.h"
#include "app/KNE_MainFormHelp.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/os/SpecialFolders.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QLocale>
#include <clocale>

int main(int argc, char* argv[])
{
    // Before anything reads HOME, the application object included.
    std::string standInHome;
    const bool homeKnown = os::SettleHomeFolder(standInHome);
    // For this run only, however it ends.
    os::RemoveFolderWhenProcessEnds(standInHome);
    TApplicationHost app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kinemo"));
    Application()->SetTitle(QStringLiteral("Kinemo"));
    // Numbers use '.' from the first moment; the main window sets it again as it is built.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    RouteShellPromptsThroughDialogLayer();
    if (!homeKnown) {
        // Said before the window is made, so that a run that ends by itself reports it too.
        if (CommandLineEndsTheRun(QCoreApplication::arguments().mid(1)))
            SetUnattended(true);
        const QString where =
            standInHome.empty()
                ? QStringLiteral("Settings and projects cannot be saved.")
                : QStringLiteral(
                      "Settings, projects and cached files are kept in the temporary folder \"%1\" "
                      "for this run only.")
                      .arg(QString::fromStdString(standInHome));
        MessageBox(QStringLiteral("There is no home folder for this user: HOME is not set, and the password "
                                  "database names none. ") +
                       where,
                   QString(), TMsgDlgType::mtWarning, mbOK);
    }

    int result = 0;
    Application()->Guard([&] {
        TKNE_MainForm mainForm;
        // Hidden until the main window offers it or the Help menu asks for it.
        TFormWizard formWizard(&mainForm);
        result = Application()->Run();
    });
    // A run that ended by itself fails when it had something to report that nobody could read.
    if (result == 0 && UnansweredPrompts() > 0)
        result = 1;
    return result;
}
