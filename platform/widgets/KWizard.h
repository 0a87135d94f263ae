#pragma once

// A wizard control: a header with the current page's title and subtitle, the
// page body, a route map listing every page, and the navigation buttons.
// Pages are either welcome pages (a coloured band on the left and a picture at
// the bottom centre) or interior pages; each page chooses which buttons it shows.

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

class TKWizard;

// The buttons of the control. A page lists the ones it shows.
enum class TKWizardButton
{
    Start = 0x01,  // "To &Start Page"
    Last = 0x02,   // "To &Last Page"
    Help = 0x04,   // "&Help"
    Back = 0x08,   // "< &Back"
    Next = 0x10,   // "&Next >"
    Finish = 0x20, // "&Finish"
    Cancel = 0x40, // "Cancel"
};
Q_DECLARE_FLAGS(TKWizardButtons, TKWizardButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKWizardButtons)

class TKWizardPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Subtitle READ Subtitle WRITE SetSubtitle)

public:
    explicit TKWizardPage(QWidget* parent = nullptr);

    QString Title() const { return title; }
    void SetTitle(const QString& text);
    QString Subtitle() const { return subtitle; }
    void SetSubtitle(const QString& text);

    TKWizardButtons VisibleButtons() const { return visibleButtons; }
    void SetVisibleButtons(TKWizardButtons buttons);

    // The widget that holds the page's own controls, below or beside the decorations.
    QWidget* Body() const { return body; }

    virtual bool IsWelcomePage() const { return false; }

signals:
    void EnterPage(TKWizardPage* page);
    void ExitPage(TKWizardPage* page);
    void Changed(); // a caption or the button set changed

protected:
    void changeEvent(QEvent* event) override;

    QWidget* body = nullptr;

private:
    QString title;
    QString subtitle;
    TKWizardButtons visibleButtons = TKWizardButton::Back | TKWizardButton::Next | TKWizardButton::Cancel;
};

class TKWizardInteriorPage : public TKWizardPage
{
    Q_OBJECT

public:
    explicit TKWizardInteriorPage(QWidget* parent = nullptr);
};

class TKWizardWelcomePage : public TKWizardPage
{
    Q_OBJECT
    Q_PROPERTY(QColor BandColor READ BandColor WRITE SetBandColor)

public:
    static constexpr int BandWidth = 30;

    explicit TKWizardWelcomePage(QWidget* parent = nullptr);

    bool IsWelcomePage() const override { return true; }

    QColor BandColor() const { return bandColor; }
    void SetBandColor(const QColor& color);
    QPixmap Picture() const { return picture; }
    void SetPicture(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor bandColor;
    QPixmap picture;
};

// One line per page, with a node on a connecting line; the current page's node
// is lime. A click on an enabled page's line asks the wizard to go there.
class TKWizardRouteMap : public QWidget
{
    Q_OBJECT

public:
    static constexpr int LineHeight = 20;
    static constexpr int Indent = 8;

    explicit TKWizardRouteMap(TKWizard* wizard);

    // Which page's line lies at a vertical position; -1 when none.
    static int LineAt(int y, int pageCount);

    QColor BackgroundColor() const { return backgroundColor; }
    void SetBackgroundColor(const QColor& color);

    // Where a page's title is written, and in which font (bold for the current page).
    QRect TitleRect(int index) const;
    QFont TitleFont(int index) const;

    // Wide enough for every title in bold, so none is ever cut.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TKWizard* wizard = nullptr;
    QColor backgroundColor;
};

class TKWizard : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)

public:
    explicit TKWizard(QWidget* parent = nullptr);
    ~TKWizard() override;

    // The wizard takes ownership. The first page added becomes the active page,
    // without enter events (nothing is shown yet).
    void AddPage(TKWizardPage* page);
    int PageCount() const { return static_cast<int>(pages.size()); }
    TKWizardPage* Page(int index) const;
    int IndexOf(const TKWizardPage* page) const;

    int ActivePageIndex() const { return activeIndex; }
    TKWizardPage* ActivePage() const { return Page(activeIndex); }
    // Leaves the current page and enters the given one; an invalid index, a
    // disabled page or the current page changes nothing.
    void SetActivePageIndex(int index);
    void SetActivePage(TKWizardPage* page) { SetActivePageIndex(IndexOf(page)); }

    // Next and Back skip disabled pages.
    void GoNext();
    void GoBack();
    void GoToFirst();
    void GoToLast();

    QPushButton* Button(TKWizardButton which) const;
    QString ButtonCaption(TKWizardButton which) const;
    void SetButtonCaption(TKWizardButton which, const QString& caption);

    TKWizardRouteMap* RouteMap() const { return routeMap; }
    QLabel* HeaderTitle() const { return headerTitle; }
    QLabel* HeaderSubtitle() const { return headerSubtitle; }

signals:
    void ActivePageChanged(int fromIndex, int toIndex);
    void FinishButtonClick();
    void CancelButtonClick();
    void HelpButtonClick();

private:
    void UpdateChrome();
    int EnabledNeighbour(int from, int step) const;

    std::vector<TKWizardPage*> pages;
    int activeIndex = -1;
    QWidget* header = nullptr;
    QLabel* headerTitle = nullptr;
    QLabel* headerSubtitle = nullptr;
    QStackedWidget* stack = nullptr;
    TKWizardRouteMap* routeMap = nullptr;
    std::vector<std::pair<TKWizardButton, QPushButton*>> buttons;
};
