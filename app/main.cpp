#include "app/FormWizardUnit.h"
#include "app/KNE_MainFormHelp.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QLocale>
#include <clocale>

int main(int argc, char* argv[])
{
    TApplicationHost app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kinemo"));
    Application()->SetTitle(QStringLiteral("Kinemo"));
    // Numbers use '.' from the first moment; the main window sets it again as it is built.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    RouteShellPromptsThroughDialogLayer();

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
