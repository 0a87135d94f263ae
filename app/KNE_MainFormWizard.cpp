// The main window's side of the step-by-step wizard.

#include "app/FormWizardUnit.h"
#include "app/KNE_MainFormUnit.h"

void TKNE_MainForm::ShowWizard()
{
    // Saved with the settings, so the offer at start happens only until the wizard was seen once.
    CheckBoxOfferWizard->SetChecked(false);
    if (FormWizard)
        FormWizard->ShowAtWelcomePage();
}

void TKNE_MainForm::ItemWizardMenuTriggerClick(QObject*)
{
    ShowWizard();
}
