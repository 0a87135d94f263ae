/*
 * Builds a wizard from a white header with the active page's title and subtitle, a route map of
 * page titles beside a page stack, and a button row. Each page is added once, and the first one
 * becomes active. Page changes, page switches and additions all rerun UpdateChrome, which
 * refreshes the header, shows the buttons the page asks for and sets which navigation buttons are
 * enabled and which is the default. Navigation skips pages disabled relative to the wizard.
 */
#include "platform/widgets/KWizard.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The classic desktop background and active caption colours: the route map and
// the welcome band keep their look whatever the widget style.
const QColor DesktopColor(0x3A, 0x6E, 0xA5);
const QColor ActiveCaptionColor(0x0A, 0x24, 0x6A);
const QColor LimeColor(0x00, 0xFF, 0x00);

// Ties each button kind to the object name given to its widget and to its caption with an &
// mnemonic.
struct ButtonInfo
{
    TKWizardButton which;
    const char* objectName;
    const char* caption;
};

// Left to right as they sit in the button row.
const ButtonInfo ButtonTable[] = {
    {TKWizardButton::Help, "ButtonHelp", "&Help"},
    {TKWizardButton::Start, "ButtonStart", "To &Start Page"},
    {TKWizardButton::Last, "ButtonLast", "To &Last Page"},
    {TKWizardButton::Back, "ButtonBack", "< &Back"},
    {TKWizardButton::Next, "ButtonNext", "&Next >"},
    {TKWizardButton::Finish, "ButtonFinish", "&Finish"},
    {TKWizardButton::Cancel, "ButtonCancel", "Cancel"},
};

} // namespace

// ---------------------------------------------------------------------------

TKWizardPage::TKWizardPage(QWidget* parent) : QWidget(parent) {}

// Each setter emits Changed so the wizard reruns UpdateChrome, even when the text is the same.
void TKWizardPage::SetTitle(const QString& text)
{
    title = text;
    emit Changed();
}

void TKWizardPage::SetSubtitle(const QString& text)
{
    subtitle = text;
    emit Changed();
}

void TKWizardPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Enabling or disabling a page changes which pages navigation reaches and how its route node
    // is drawn, so it counts as a change too.
    if (event->type() == QEvent::EnabledChange)
        emit Changed();
}

void TKWizardPage::SetVisibleButtons(TKWizardButtons buttons)
{
    visibleButtons = buttons;
    emit Changed();
}

TKWizardInteriorPage::TKWizardInteriorPage(QWidget* parent) : TKWizardPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 6);
    body = new QWidget(this);
    body->setObjectName("Body");
    layout->addWidget(body);
}

TKWizardWelcomePage::TKWizardWelcomePage(QWidget* parent)
    : TKWizardPage(parent), bandColor(ActiveCaptionColor)
{
    auto* layout = new QVBoxLayout(this);
    // The left margin leaves BandWidth pixels free for the band drawn in paintEvent, plus 12.
    layout->setContentsMargins(BandWidth + 12, 10, 12, 6);
    body = new QWidget(this);
    body->setObjectName("Body");
    layout->addWidget(body, 1);
    // The picture stays hidden until SetPicture gives it a non-null pixmap. The body's stretch
    // keeps the picture at the bottom.
    auto* pictureLabel = new QLabel(this);
    pictureLabel->setObjectName("Picture");
    pictureLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    pictureLabel->hide();
    layout->addWidget(pictureLabel, 0, Qt::AlignHCenter | Qt::AlignBottom);
}

void TKWizardWelcomePage::SetBandColor(const QColor& color)
{
    bandColor = color;
    update();
}

void TKWizardWelcomePage::SetPicture(const QPixmap& pixmap)
{
    picture = pixmap;
    auto* label = findChild<QLabel*>("Picture", Qt::FindDirectChildrenOnly);
    label->setPixmap(pixmap);
    label->setVisible(!pixmap.isNull());
}

void TKWizardWelcomePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(0, 0, BandWidth, height(), bandColor);
}

// ---------------------------------------------------------------------------

TKWizardRouteMap::TKWizardRouteMap(TKWizard* owner)
    : QWidget(owner), wizard(owner), backgroundColor(DesktopColor)
{
    setObjectName("RouteMap");
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
}

int TKWizardRouteMap::LineAt(int y, int pageCount)
{
    if (y < 0)
        return -1;
    const int line = y / LineHeight;
    return line < pageCount ? line : -1;
}

void TKWizardRouteMap::SetBackgroundColor(const QColor& color)
{
    backgroundColor = color;
    update();
}

namespace {
constexpr int NodeRadius = 4;
// A node's centre sits one radius past the indent, and titles start 6 pixels past the node's right
// edge.
constexpr int NodeX = TKWizardRouteMap::Indent + NodeRadius;
constexpr int TitleX = NodeX + NodeRadius + 6;
} // namespace

QRect TKWizardRouteMap::TitleRect(int index) const
{
    return {TitleX, index * LineHeight, width() - TitleX - Indent, LineHeight};
}

QFont TKWizardRouteMap::TitleFont(int index) const
{
    QFont titleFont = font();
    titleFont.setBold(index == wizard->ActivePageIndex());
    return titleFont;
}

QSize TKWizardRouteMap::sizeHint() const
{
    // Every title is measured in bold, the active page's font, so the map's width does not change
    // when the active page changes.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (int i = 0; i < wizard->PageCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(wizard->Page(i)->Title()));
    return {TitleX + widest + Indent, wizard->PageCount() * LineHeight};
}

QSize TKWizardRouteMap::minimumSizeHint() const
{
    // A zero minimum height lets the layout shrink the map vertically while it keeps the width its
    // titles need.
    return {sizeHint().width(), 0};
}

void TKWizardRouteMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor);
    painter.setRenderHint(QPainter::Antialiasing);

    const int count = wizard->PageCount();
    // The connecting line runs from the first node's centre to the last one's, so it is drawn only
    // for two or more pages.
    if (count > 1) {
        painter.setPen(QPen(palette().color(QPalette::Dark), 2));
        painter.drawLine(NodeX, LineHeight / 2, NodeX, (count - 1) * LineHeight + LineHeight / 2);
    }
    for (int i = 0; i < count; ++i) {
        const TKWizardPage* page = wizard->Page(i);
        const int centreY = i * LineHeight + LineHeight / 2;
        // Disabled is tested before active, so a page disabled while active shows the button
        // colour. The active page is lime and the others white.
        QColor node = Qt::white;
        if (!page->isEnabledTo(wizard))
            node = palette().color(QPalette::Button);
        else if (i == wizard->ActivePageIndex())
            node = LimeColor;
        painter.setPen(QPen(palette().color(QPalette::Dark), 1));
        painter.setBrush(node);
        painter.drawEllipse(QPoint(NodeX, centreY), NodeRadius, NodeRadius);

        painter.setFont(TitleFont(i));
        painter.setPen(Qt::white);
        painter.drawText(TitleRect(i), Qt::AlignVCenter | Qt::AlignLeft, page->Title());
    }
}

void TKWizardRouteMap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click below the last row gives -1, which SetActivePageIndex ignores, as it ignores the
    // active page and disabled ones.
    const int line = LineAt(static_cast<int>(event->position().y()), wizard->PageCount());
    if (line >= 0)
        wizard->SetActivePageIndex(line);
}

// ---------------------------------------------------------------------------

TKWizard::TKWizard(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    header = new QWidget(this);
    header->setObjectName("Header");
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, Qt::white);
    headerPalette.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(headerPalette);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 6, 12, 6);
    headerLayout->setSpacing(2);
    headerTitle = new QLabel(header);
    headerTitle->setObjectName("HeaderTitle");
    headerSubtitle = new QLabel(header);
    headerSubtitle->setObjectName("HeaderSubtitle");
    headerSubtitle->setWordWrap(true);
    headerSubtitle->setIndent(12);
    headerLayout->addWidget(headerTitle);
    headerLayout->addWidget(headerSubtitle);
    outer->addWidget(header);

    auto* headerRule = new QFrame(this);
    headerRule->setFrameShape(QFrame::HLine);
    headerRule->setFrameShadow(QFrame::Sunken);
    outer->addWidget(headerRule);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    routeMap = new TKWizardRouteMap(this);
    middle->addWidget(routeMap);
    stack = new QStackedWidget(this);
    stack->setObjectName("Pages");
    middle->addWidget(stack, 1);
    outer->addLayout(middle, 1);

    auto* buttonRule = new QFrame(this);
    buttonRule->setFrameShape(QFrame::HLine);
    buttonRule->setFrameShadow(QFrame::Sunken);
    outer->addWidget(buttonRule);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(8, 6, 8, 6);
    // Buttons start hidden until UpdateChrome shows those the active page lists. The stretch
    // before Last pushes Last, Back, Next, Finish and Cancel to the right, and an 8-pixel gap
    // separates Finish from Cancel.
    for (const ButtonInfo& info : ButtonTable) {
        auto* button = new QPushButton(QString::fromUtf8(info.caption), this);
        button->setObjectName(info.objectName);
        // With auto-default off, focus alone does not make a button the default; UpdateChrome
        // chooses it.
        button->setAutoDefault(false);
        button->hide();
        buttons.emplace_back(info.which, button);
        if (info.which == TKWizardButton::Last)
            buttonRow->addStretch(1);
        buttonRow->addWidget(button);
        if (info.which == TKWizardButton::Finish)
            buttonRow->addSpacing(8);
    }
    outer->addLayout(buttonRow);

    connect(Button(TKWizardButton::Next), &QPushButton::clicked, this, &TKWizard::GoNext);
    connect(Button(TKWizardButton::Back), &QPushButton::clicked, this, &TKWizard::GoBack);
    connect(Button(TKWizardButton::Start), &QPushButton::clicked, this, &TKWizard::GoToFirst);
    connect(Button(TKWizardButton::Last), &QPushButton::clicked, this, &TKWizard::GoToLast);
    connect(Button(TKWizardButton::Finish), &QPushButton::clicked, this, &TKWizard::FinishButtonClick);
    connect(Button(TKWizardButton::Cancel), &QPushButton::clicked, this, &TKWizard::CancelButtonClick);
    connect(Button(TKWizardButton::Help), &QPushButton::clicked, this, &TKWizard::HelpButtonClick);

    UpdateChrome();
}

TKWizard::~TKWizard() = default;

void TKWizard::AddPage(TKWizardPage* page)
{
    // A null page or one already added is ignored, so each page sits once in pages and in the
    // stack.
    if (!page || IndexOf(page) >= 0)
        return;
    pages.push_back(page);
    stack->addWidget(page);
    connect(page, &TKWizardPage::Changed, this, &TKWizard::UpdateChrome);
    // The first page becomes active directly, without ExitPage, EnterPage or ActivePageChanged.
    if (activeIndex < 0) {
        activeIndex = 0;
        stack->setCurrentWidget(page);
    }
    routeMap->updateGeometry();
    UpdateChrome();
}

TKWizardPage* TKWizard::Page(int index) const
{
    // Out-of-range indices, including -1 from EnabledNeighbour, give nullptr, which callers treat
    // as no page.
    if (index < 0 || index >= PageCount())
        return nullptr;
    return pages[static_cast<size_t>(index)];
}

int TKWizard::IndexOf(const TKWizardPage* page) const
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i] == page)
            return static_cast<int>(i);
    return -1;
}

void TKWizard::SetActivePageIndex(int index)
{
    TKWizardPage* target = Page(index);
    // The switch is refused for a missing page, for the current page, and for a page disabled
    // itself or through a parent below the wizard.
    if (!target || index == activeIndex || !target->isEnabledTo(this))
        return;
    const int from = activeIndex;
    // ExitPage fires while the old page is still current. EnterPage fires after UpdateChrome, so
    // handlers see the new header and buttons, and ActivePageChanged comes last with both indices.
    if (TKWizardPage* leaving = Page(from))
        emit leaving->ExitPage(leaving);
    activeIndex = index;
    stack->setCurrentWidget(target);
    UpdateChrome();
    emit target->EnterPage(target);
    emit ActivePageChanged(from, index);
}

int TKWizard::EnabledNeighbour(int from, int step) const
{
    // Steps from the page next to from, by step, and returns the first page enabled relative to
    // the wizard, or -1 past either end. Example: for four pages with page 2 disabled, from 1 with
    // +1 returns 3.
    for (int i = from + step; i >= 0 && i < PageCount(); i += step)
        if (pages[static_cast<size_t>(i)]->isEnabledTo(this))
            return i;
    return -1;
}

void TKWizard::GoNext()
{
    // When no enabled page lies ahead, the -1 is rejected by SetActivePageIndex, so the click does
    // nothing.
    SetActivePageIndex(EnabledNeighbour(activeIndex, +1));
}

void TKWizard::GoBack()
{
    SetActivePageIndex(EnabledNeighbour(activeIndex, -1));
}

void TKWizard::GoToFirst()
{
    SetActivePageIndex(EnabledNeighbour(-1, +1));
}

void TKWizard::GoToLast()
{
    SetActivePageIndex(EnabledNeighbour(PageCount(), -1));
}

QPushButton* TKWizard::Button(TKWizardButton which) const
{
    for (const auto& [kind, button] : buttons)
        if (kind == which)
            return button;
    return nullptr;
}

QString TKWizard::ButtonCaption(TKWizardButton which) const
{
    return Button(which)->text();
}

void TKWizard::SetButtonCaption(TKWizardButton which, const QString& caption)
{
    Button(which)->setText(caption);
}

void TKWizard::UpdateChrome()
{
    const TKWizardPage* page = ActivePage();
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSize(12);
    headerTitle->setFont(titleFont);
    headerTitle->setText(page ? page->Title() : QString());
    headerSubtitle->setText(page ? page->Subtitle() : QString());

    // With no active page, no button is shown.
    const TKWizardButtons shown = page ? page->VisibleButtons() : TKWizardButtons();
    for (const auto& [kind, button] : buttons)
        button->setVisible(shown.testFlag(kind));
    // Back and Next are enabled only when an enabled page exists in that direction. Start and Last
    // are disabled when the active page is already the first or last enabled page.
    Button(TKWizardButton::Back)->setEnabled(EnabledNeighbour(activeIndex, -1) >= 0);
    Button(TKWizardButton::Next)->setEnabled(EnabledNeighbour(activeIndex, +1) >= 0);
    Button(TKWizardButton::Start)->setEnabled(EnabledNeighbour(-1, +1) != activeIndex);
    Button(TKWizardButton::Last)->setEnabled(EnabledNeighbour(PageCount(), -1) != activeIndex);

    // The default button follows the page: Finish where it shows, else Next.
    const bool finishShown = shown.testFlag(TKWizardButton::Finish);
    Button(TKWizardButton::Finish)->setDefault(finishShown);
    // Next is the default only when it shows and Finish does not; when neither shows, no button is
    // default.
    Button(TKWizardButton::Next)->setDefault(!finishShown && shown.testFlag(TKWizardButton::Next));
    routeMap->updateGeometry(); // a title may have changed
    routeMap->update();
}
