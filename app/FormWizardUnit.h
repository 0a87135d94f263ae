#pragma once

// The step-by-step wizard: a second, non-modal window that walks a new user
// through making a first flip book. It keeps no state of its own; four of its
// pages bring the matching tab of the main window to the front.

#include "platform/vcl/Forms.h"

#include <memory>

class QLabel;
class QPushButton;
class TKWizard;
class TKWizardPage;
class TKNE_MainForm;

// What the wizard asks of the main window, and nothing more.
class WizardMainWindow
{
public:
    virtual ~WizardMainWindow() = default;
    // Makes the page-control tab with this caption the active one.
    virtual void ActivateMainTab(const QString& caption) = 0;
    // The movie tab's open button: asks for a movie file and loads it.
    virtual void BrowseMovieFile() = 0;
    // Paints the window now, before the user-interface thread pauses.
    virtual void Repaint() {}
};

class TFormWizard : public TForm
{
    Q_OBJECT

public:
    // Tabs of the main window that pages 4, 6, 7 and 9 bring to the front.
    static constexpr const char* MovieControlTab = "Movie Control";
    static constexpr const char* CardStockTab = "Card Stock";
    static constexpr const char* PrintOptionsTab = "Print Options";
    static constexpr const char* CoverPageTab = "Cover Page";

    // Created hidden, right after the main window, as its own top-level window
    // that the main window owns.
    explicit TFormWizard(TKNE_MainForm* mainForm);
    // With any main window (or none).
    explicit TFormWizard(WizardMainWindow* mainWindow = nullptr, QWidget* parent = nullptr);
    ~TFormWizard() override;

    // Shows the window at the welcome page; an open wizard keeps its page.
    void ShowAtWelcomePage();

    TKWizard* KWizard = nullptr;
    TKWizardPage* KWizardWelcomePage = nullptr;
    TKWizardPage* KWizardInteriorPage_GatherPaper = nullptr;
    TKWizardPage* KWizardInteriorPage_GetMovie = nullptr;
    TKWizardPage* KWizardInteriorPage_LoadMovie = nullptr;
    TKWizardPage* KWizardInteriorPage_SetStartEnd = nullptr;
    TKWizardPage* KWizardInteriorPage_SetCardTemplate = nullptr;
    TKWizardPage* KWizardInteriorPage_ChooseCards = nullptr;
    TKWizardPage* KWizardInteriorPage_Preview = nullptr;
    TKWizardPage* KWizardInteriorPage_Covers = nullptr;
    TKWizardPage* KWizardInteriorPage_AdjustAppearance = nullptr;
    TKWizardPage* KWizardInteriorPage_Print = nullptr;
    TKWizardPage* KWizardInteriorPage_PostAssemble = nullptr;
    QPushButton* ButtonWizardLoad = nullptr;

    // Event handlers.
    void KWizardInteriorPage_LoadMovieEnterPage(QObject* Sender, TKWizardPage* Page);
    void KWizardInteriorPage_SetCardTemplateEnterPage(QObject* Sender, TKWizardPage* Page);
    void KWizardInteriorPage_ChooseCardsEnterPage(QObject* Sender, TKWizardPage* Page);
    void KWizardInteriorPage_CoversEnterPage(QObject* Sender, TKWizardPage* Page);
    void ButtonWizardLoadClick(QObject* Sender);
    void KWizardFinishButtonClick(QObject* Sender);
    void KWizardCancelButtonClick(QObject* Sender);

private:
    TKWizardPage* AddPage(bool welcome, const char* name, const QString& title, const QString& subtitle,
                          const QString& body);
    void ShowMainTab(const char* caption);

    std::unique_ptr<WizardMainWindow> mainFormLink;
    WizardMainWindow* mainWindow = nullptr;
};

// The one wizard (the class library's global form variable).
extern TFormWizard* FormWizard;

// A small drawing of a flip book for the welcome page.
QPixmap WizardWelcomePicture();
