/*
 * Builds the non-modal guide window and ties it to the main window. The constructor creates twelve
 * pages through AddPage, each with a title, a subtitle and a rich-text body, and adds a load
 * button to the movie-loading page. Four page-enter handlers and the load button reach the main
 * window only through the WizardMainWindow interface. MainFormLink implements that interface over
 * TKNE_MainForm. Finish and Cancel only hide the window, so reopening it with ShowAtWelcomePage
 * reuses the same pages. The global FormWizard points at the newest wizard until that wizard is
 * destroyed.
 */
#include "app/FormWizardUnit.h"

#include "app/KNE_MainFormUnit.h"
#include "platform/widgets/KWizard.h"

// Set by every constructor and cleared only by the wizard it still points at.
TFormWizard* FormWizard = nullptr;

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Initial client size passed to resize in the constructor.
const int WizardWidth = 569;
const int WizardHeight = 356;

// Every page body goes through here, so all body texts wrap, sit top-left and accept the simple
// HTML tags used in the page texts.
QLabel* BodyText(QWidget* body, const QString& text)
{
    auto* label = new QLabel(text, body);
    label->setObjectName("LabelBody");
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The wizard's way into the program's main window.
class MainFormLink : public WizardMainWindow
{
public:
    explicit MainFormLink(TKNE_MainForm* form) : form(form) {}

    // Each page whose caption matches is activated in turn, so with duplicate captions the last
    // match stays active. If nothing matches, the active page is left unchanged.
    void ActivateMainTab(const QString& caption) override
    {
        TPageControl* pages = form->PageControl;
        for (int i = 0; i < pages->PageCount(); ++i)
            if (pages->Pages(i)->Caption() == caption)
                pages->SetActivePage(pages->Pages(i));
    }
    // Calls the form's own click handler with its button as sender, the same path a click on that
    // button takes.
    void BrowseMovieFile() override { form->ButtonBrowseMovieFileClick(form->ButtonBrowseMovieFile); }
    void Repaint() override { form->repaint(); }

private:
    TKNE_MainForm* form;
};

} // namespace

// A 172 x 62 transparent image of five cards. Each card sits 24 pixels right of and 2 pixels above
// the one before, and its ball is 3 pixels further right and 5 pixels lower, with a dark line
// beneath.
QPixmap WizardWelcomePicture()
{
    // A fanned stack of cards whose ball falls a little further on each card.
    QPixmap pixmap(172, 62);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int cards = 5;
    for (int i = 0; i < cards; ++i) {
        const QRectF card(8 + i * 24, 4 + (cards - 1 - i) * 2, 56, 36);
        // The pen and brush are set again on every card because the ball drawing below switches to
        // no pen and a red brush.
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        painter.setBrush(QColor(0xFF, 0xFB, 0xE8));
        painter.drawRoundedRect(card, 3, 3);
        painter.setBrush(QColor(0xD0, 0x30, 0x30));
        painter.setPen(Qt::NoPen);
        const double fall = i * 5.0;
        painter.drawEllipse(QPointF(card.left() + 16 + i * 3, card.top() + 7 + fall), 5, 5);
    }
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 3));
    painter.drawLine(QPointF(6, 52), QPointF(150, 52)); // the table they stand on
    return pixmap;
}

// Runs before any main window is linked when reached through the other constructor. Nothing here
// calls mainWindow; the connected handlers fire only later.
TFormWizard::TFormWizard(WizardMainWindow* window, QWidget* parent) : TForm(parent), mainWindow(window)
{
    ::FormWizard = this;
    // Keeps the wizard above the main window while the user works in both.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName("FormWizard");
    setWindowTitle("Kinemo step-by-step Wizard");
    QFont formFont("MS Sans Serif");
    formFont.setPointSize(8);
    setFont(formFont);
    resize(WizardWidth, WizardHeight);

    auto* layout = new QVBoxLayout(this);
    // Zero margins let the wizard widget fill the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    KWizard = new TKWizard(this);
    KWizard->setObjectName("KWizard");
    layout->addWidget(KWizard);

    KWizardWelcomePage = AddPage(
        true, "KWizardWelcomePage", "Welcome to Kinemo",
        "This wizard will take you step-by-step through making and printing your first Flipbook.",
        "<p>Kinemo turns a few seconds of movie into a real flip book that you can hold in your hand: every "
        "frame is printed on its own business card.</p>"
        "<p>This guide explains one step per page and brings the matching tab of the main window to the "
        "front as you go. You can keep working in the main window while it is open, and you can run it "
        "again at any time from the <b>Help</b> menu.</p>"
        "<p>Press <b>Next</b> to begin.</p>");
    // The cast holds because AddPage was called with welcome set to true, which creates a
    // TKWizardWelcomePage.
    static_cast<TKWizardWelcomePage*>(KWizardWelcomePage)->SetPicture(WizardWelcomePicture());

    KWizardInteriorPage_GatherPaper = AddPage(
        false, "KWizardInteriorPage_GatherPaper", "Gathering Paper Materials",
        "Time for a trip to your local paper monger!",
        "<p>Kinemo prints your movie onto sheets of perforated business cards, so you will need "
        "business-card "
        "paper that your printer can take. Office and stationery shops sell it in packs of sheets with 8 or "
        "10 "
        "cards each.</p>"
        "<p>Buy the kind made for your printer: laser and inkjet papers are not the same. Thicker card flips "
        "better, but the same stack then holds fewer cards.</p>"
        "<p>Press <b>Next</b> to go on. You can also follow the rest of the guide without such paper and "
        "experiment on plain paper first.</p>");

    KWizardInteriorPage_GetMovie = AddPage(
        false, "KWizardInteriorPage_GetMovie", "Preparing Your Video File", "Lights, Camera, Action!",
        "<p>A flip book holds only 50 to 200 frames, so your movie should last just a couple of seconds. "
        "Kinemo opens .avi and .mpg movies.</p>"
        "<p>You can set the start and end inside Kinemo, but it is easier to cut the clip to the moment you "
        "want with a video editor first.</p>"
        "<p>Kinemo does not record movies itself. The help file (<b>Help</b> menu, <b>Contents</b>) lists "
        "free "
        "programs that record from a camera or from the screen.</p>");

    KWizardInteriorPage_LoadMovie = AddPage(
        false, "KWizardInteriorPage_LoadMovie", "Load Your Movie File",
        "Open the movie that will become your Flipbook.",
        "<p>Movies are loaded on the <b>Movie Control</b> tab of the main window: press the yellow folder "
        "button beside the movie file name and choose your movie, or simply drop the movie file anywhere "
        "on the main window.</p>"
        "<p>When the movie has loaded, its first frame shows in the preview above the tabs.</p>");
    // The button and the stretch go into the QVBoxLayout that AddPage installs on every body,
    // which is why the static_cast to QVBoxLayout holds. The stretch keeps the text and button at
    // the top.
    ButtonWizardLoad = new QPushButton("Load Movie Now..", KWizardInteriorPage_LoadMovie->Body());
    ButtonWizardLoad->setObjectName("ButtonWizardLoad");
    KWizardInteriorPage_LoadMovie->Body()->layout()->addWidget(ButtonWizardLoad);
    static_cast<QVBoxLayout*>(KWizardInteriorPage_LoadMovie->Body()->layout())->addStretch(1);

    KWizardInteriorPage_SetStartEnd = AddPage(
        false, "KWizardInteriorPage_SetStartEnd", "Set the Start and End of Movie",
        "Fine tune where your Flipbook will start adn end.",
        "<p>Keep your flip book to a few seconds of movie. Play the clip with the play button and step "
        "through "
        "it with the frame counter.</p>"
        "<p>When the movie shows the first frame you want, press the button beside the <b>Start Frame #</b> "
        "counter; at the last frame you want, press the button beside the <b>End Frame #</b> counter. Or "
        "keep "
        "the whole clip as it is.</p>"
        "<p>Then press <b>Next</b>.</p>");

    KWizardInteriorPage_SetCardTemplate = AddPage(
        false, "KWizardInteriorPage_SetCardTemplate", "Choose Card Stock Printing Template",
        "Taking the time to print out some test pages and tweak the settings can make all the difference in "
        "the final product.",
        "<p>The drop-down box on the <b>Card Stock</b> tab holds templates for common business-card papers. "
        "Pick the one that matches your paper; if none does, enter the size of the cards, their number "
        "across "
        "and down, their spacing and the margins of the sheet yourself.</p>"
        "<p>Print a <b>Test Page</b> on plain paper and hold it against your card sheet to check that the "
        "card "
        "outlines fall on the perforations.</p>"
        "<p>Save your template so that later projects can use it, and share it with others on the Quillworks "
        "forum.</p>");

    KWizardInteriorPage_ChooseCards = AddPage(
        false, "KWizardInteriorPage_ChooseCards", "Choose Number of Cards",
        "Don't go overboard on your first Flipbook - 5 pages of 10 cards each is plenty for a first test.",
        "<p>Even a short movie has thousands of frames: far too many to print. Choose how many cards your "
        "book "
        "gets at the upper left of the <b>Print Options</b> tab.</p>"
        "<p>About 50 cards for every 1 or 2 seconds of video is a good guide. Kinemo spreads the cards "
        "evenly "
        "over the clip between your start and end markers.</p>");

    KWizardInteriorPage_Preview = AddPage(
        false, "KWizardInteriorPage_Preview", "Preview Cards",
        "See your cards on screen before you print a sheet.",
        "<p>Press the big <b>PREVIEW</b> button to see a sheet of cards as it will be printed. The status "
        "bar "
        "shows how far the drawing has come, and <b>CANCEL</b> stops it.</p>"
        "<p>Change the settings and preview again until you are content, then press <b>Next</b>.</p>");

    KWizardInteriorPage_Covers = AddPage(
        false, "KWizardInteriorPage_Covers", "Write Your Cover and Back Pages",
        "Use the program to make a professional looking cover page, or use your creativity and make your own "
        "with pen and pencil.",
        "<p>A cover card and an end card are optional. Write their texts on the <b>Cover Page</b> and "
        "<b>Back Page</b> tabs, choose a font or add a picture, and tick <b>Print a Cover Page</b> or "
        "<b>Print a Back Page</b> to put them in the book.</p>"
        "<p>Both show in the previews like every other card.</p>");

    KWizardInteriorPage_AdjustAppearance = AddPage(
        false, "KWizardInteriorPage_AdjustAppearance", "Adjust Appearance",
        "Experiment with different printout settings using the Preview functions until you're happpy.",
        "<p>The <b>Print Options</b> tab sets the border line around each picture, whether pictures keep "
        "their "
        "aspect ratio, and how much blank space is left around the picture for holding and binding.</p>"
        "<p>Keep <b>Print Page Numbers</b> ticked: the numbers tell you the order of the cards when you "
        "assemble the book.</p>"
        "<p>Preview again before you print.</p>");

    KWizardInteriorPage_Print = AddPage(
        false, "KWizardInteriorPage_Print", "Printout Your Cards!",
        "You can always just print out one page at a time if you're not sure what you are doing is right.",
        "<p>When the preview looks right, load the card paper into your printer and choose the printer on "
        "the "
        "<b>Print Options</b> tab.</p>"
        "<p>The first time you use a printer, print a test page to check that the card boundaries meet the "
        "perforations. Then press <b>PRINT NOW</b>, or <b>Current Page</b> for one sheet.</p>");

    KWizardInteriorPage_PostAssemble = AddPage(
        false, "KWizardInteriorPage_PostAssemble", "Assemble Your Finished Flipbook",
        "A Flipbook makes a great fun gift!",
        "<p>Punch out the cards and stack them in the order of their page numbers.</p>"
        "<p>Square the stack and bind it with a strong stapler through the left side, or with a clip or "
        "rubber band.</p>"
        "<p>Save your project (<b>File</b> menu) before you leave, so that you can print the book "
        "again.</p>");
    // The last page offers no Next button, only Back, Finish and Cancel.
    KWizardInteriorPage_PostAssemble->SetVisibleButtons(TKWizardButton::Back | TKWizardButton::Finish |
                                                        TKWizardButton::Cancel);

    // Each connection uses this as its context object, so Qt drops it when the wizard is
    // destroyed. The entered page is passed as both handler arguments, and the handlers use
    // neither.
    connect(KWizardInteriorPage_LoadMovie, &TKWizardPage::EnterPage, this,
            [this](TKWizardPage* page) { KWizardInteriorPage_LoadMovieEnterPage(page, page); });
    connect(KWizardInteriorPage_SetCardTemplate, &TKWizardPage::EnterPage, this,
            [this](TKWizardPage* page) { KWizardInteriorPage_SetCardTemplateEnterPage(page, page); });
    connect(KWizardInteriorPage_ChooseCards, &TKWizardPage::EnterPage, this,
            [this](TKWizardPage* page) { KWizardInteriorPage_ChooseCardsEnterPage(page, page); });
    connect(KWizardInteriorPage_Covers, &TKWizardPage::EnterPage, this,
            [this](TKWizardPage* page) { KWizardInteriorPage_CoversEnterPage(page, page); });
    connect(ButtonWizardLoad, &QPushButton::clicked, this,
            [this] { ButtonWizardLoadClick(ButtonWizardLoad); });
    connect(KWizard, &TKWizard::FinishButtonClick, this, [this] { KWizardFinishButtonClick(KWizard); });
    connect(KWizard, &TKWizard::CancelButtonClick, this, [this] { KWizardCancelButtonClick(KWizard); });
}

// Delegates with no WizardMainWindow and the main form as parent. The link is then owned by
// mainFormLink, and mainWindow points at it for as long as the wizard lives.
TFormWizard::TFormWizard(TKNE_MainForm* mainForm) : TFormWizard(nullptr, mainForm)
{
    mainFormLink = std::make_unique<MainFormLink>(mainForm);
    mainWindow = mainFormLink.get();
}

TFormWizard::~TFormWizard()
{
    // Clears the global only if it still points here, so a newer wizard stored in it is not lost.
    if (::FormWizard == this)
        ::FormWizard = nullptr;
}

// Chooses the welcome or the interior page type, names it, and gives its body a zero-margin
// vertical layout holding the text. The page is then handed to KWizard.
TKWizardPage* TFormWizard::AddPage(bool welcome, const char* name, const QString& title,
                                   const QString& subtitle, const QString& body)
{
    TKWizardPage* page = welcome ? static_cast<TKWizardPage*>(new TKWizardWelcomePage)
                                 : static_cast<TKWizardPage*>(new TKWizardInteriorPage);
    page->setObjectName(name);
    page->SetTitle(title);
    page->SetSubtitle(subtitle);
    auto* bodyLayout = new QVBoxLayout(page->Body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(BodyText(page->Body(), body));
    KWizard->AddPage(page);
    return page;
}

void TFormWizard::ShowAtWelcomePage()
{
    // An open wizard returns before the page is reset, so the user keeps their current page.
    if (isVisible())
        return;
    KWizard->SetActivePage(KWizardWelcomePage);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the whole frame, title bar included, on the primary screen's work area. Without
        // a primary screen the window keeps its position.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
}

void TFormWizard::ShowMainTab(const char* caption)
{
    // Without a main window the page-enter handlers do nothing.
    if (mainWindow)
        mainWindow->ActivateMainTab(QString::fromUtf8(caption));
}

void TFormWizard::KWizardInteriorPage_LoadMovieEnterPage(QObject*, TKWizardPage*)
{
    ShowMainTab(MovieControlTab);
}

void TFormWizard::KWizardInteriorPage_SetCardTemplateEnterPage(QObject*, TKWizardPage*)
{
    ShowMainTab(CardStockTab);
}

void TFormWizard::KWizardInteriorPage_ChooseCardsEnterPage(QObject*, TKWizardPage*)
{
    ShowMainTab(PrintOptionsTab);
}

void TFormWizard::KWizardInteriorPage_CoversEnterPage(QObject*, TKWizardPage*)
{
    ShowMainTab(CoverPageTab);
}

void TFormWizard::ButtonWizardLoadClick(QObject*)
{
    ShowMainTab(MovieControlTab);
    // A short pause so the user sees the tab come to the front before the file dialog covers it.
    if (mainWindow)
        mainWindow->Repaint();
    QThread::msleep(300);
    if (mainWindow)
        mainWindow->BrowseMovieFile();
}

void TFormWizard::KWizardFinishButtonClick(QObject*)
{
    // Only hides the window, so the pages and their texts survive for the next ShowAtWelcomePage.
    hide();
}

void TFormWizard::KWizardCancelButtonClick(QObject*)
{
    hide();
}
