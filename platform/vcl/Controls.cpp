/*
 * Builds the library's controls on Qt widgets. Each constructor connects Qt's signals to the
 * library's event signals, such as OnClick, OnChange and OnSelect. A memo and a combo box expose
 * their contents as TStrings through private adapters that read and write the widget itself, and
 * the memo's adapter writes through TMemo::SetText so that the centred alignment survives. Setting
 * values from code blocks the widgets' signals, while user actions reach the event signals. A tab
 * sheet finds its tab widget two parents up. The timer runs its QTimer only while it is enabled
 * and has a positive interval.
 */
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

namespace {

class TMemoLines : public TStrings
{
public:
    // The adapter is the memo's child and is named "Lines", so FindComponent can reach it by that
    // name.
    explicit TMemoLines(TMemo* memo) : TStrings(memo), memo_(memo) { setObjectName(QStringLiteral("Lines")); }
    QStringList ToStringList() const override
    {
        const QString text = memo_->toPlainText();
        // An empty memo has no lines rather than one empty line. Text "a\nb" gives two lines.
        if (text.isEmpty())
            return {};
        return text.split(QLatin1Char('\n'));
    }
    // Writes through TMemo::SetText so that the memo keeps its centred or left alignment when its
    // lines are replaced.
    void Assign(const QStringList& lines) override { memo_->SetText(lines.join(QLatin1Char('\n'))); }

private:
    TMemo* memo_;
};

class TComboItems : public TStrings
{
public:
    explicit TComboItems(TComboBox* box) : TStrings(box), box_(box)
    {
        setObjectName(QStringLiteral("Items"));
    }
    QStringList ToStringList() const override
    {
        QStringList lines;
        for (int i = 0; i < box_->count(); ++i)
            lines.append(box_->itemText(i));
        return lines;
    }
    void Assign(const QStringList& lines) override
    {
        // Blocking the box keeps clear and addItems from emitting its selection signals item by
        // item. The single NotifyChanged below comes from the adapter, which is not blocked, so it
        // still reports the refill.
        const QSignalBlocker block(box_);
        box_->clear();
        box_->addItems(lines);
        // A refilled list has no selection until one is chosen.
        box_->setCurrentIndex(-1);
        NotifyChanged();
    }

private:
    TComboBox* box_;
};

} // namespace

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &TButton::OnClick);
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, &TSpeedButton::OnClick);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent), font_(new TFont(this))
{
    font_->setObjectName(QStringLiteral("Font"));
    // toggled fires on both checking and unchecking, also when the state is set from code, so
    // OnClick follows every change of state.
    connect(this, &QCheckBox::toggled, this, [this] { emit OnClick(); });
    connect(font_, &TFont::Changed, this, [this] {
        QPalette pal = palette();
        // The font's colour is set for both the text role and the button text role.
        pal.setColor(QPalette::WindowText, ColorToQColor(font_->Color()));
        pal.setColor(QPalette::ButtonText, ColorToQColor(font_->Color()));
        setPalette(pal);
    });
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        // Only the button that becomes checked reports OnClick; the button in its group that turns
        // off stays silent.
        if (checked)
            emit OnClick();
    });
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(); });
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    QChar key;
    // Both Return and the keypad's Enter become character 13.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (!event->text().isEmpty())
        key = event->text().at(0);
    if (!key.isNull()) {
        // If the key is null once the handlers have run, the key press is accepted and never
        // reaches the line edit.
        emit OnKeyPress(key);
        if (key.isNull()) {
            event->accept();
            return;
        }
    }
    // Keys with no text, such as the arrow keys, skip OnKeyPress and take the default handling.
    QLineEdit::keyPressEvent(event);
}

TMemo::TMemo(QWidget* parent) : QTextEdit(parent), lines_(new TMemoLines(this)), font_(new TFont(this))
{
    font_->setObjectName(QStringLiteral("Font"));
    // Plain text only, so pasted formatting is dropped and toPlainText matches what is shown.
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &TMemo::OnChange);
    connect(font_, &TFont::Changed, this, [this] { ApplyFontToWidget(*font_, this); });
}

void TMemo::SetText(const QString& value)
{
    // The alignment is read before setPlainText and put back after it, because the new blocks
    // would not keep it otherwise.
    const Qt::Alignment alignment = document()->defaultTextOption().alignment();
    setPlainText(value);
    // Only the AlignHCenter bit is kept; any other alignment becomes left.
    SetCentered(alignment & Qt::AlignHCenter);
}

void TMemo::SetCentered(bool centered)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(centered ? Qt::AlignHCenter : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
    // Blocks already present keep their own alignment: set it on all of them.
    const QSignalBlocker block(this);
    // With the memo's signals blocked, merging the block format emits no textChanged, and so no
    // OnChange.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(centered ? Qt::AlignHCenter : Qt::AlignLeft);
    cursor.mergeBlockFormat(format);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), items_(new TComboItems(this))
{
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        // requestedIndex_ is updated before the events, so handlers that read it see the user's
        // choice.
        requestedIndex_ = currentIndex();
        emit OnSelect();
        emit OnChange();
    });
}

void TComboBox::SetItemIndex(int index)
{
    // Setting the index from code emits no OnSelect or OnChange. An index out of range clears the
    // selection but is kept in requestedIndex_: 5 on a three-item list keeps 5 while the current
    // index is -1.
    const QSignalBlocker block(this);
    requestedIndex_ = index;
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void TComboBox::SetText(const QString& text)
{
    const QSignalBlocker block(this);
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // A box that cannot be edited selects the item that matches without regard to case, or no item
    // if none matches.
    setCurrentIndex(items_->IndexOf(text));
}

void TComboBox::UserSelect(int index)
{
    SetItemIndex(index);
    // Emitting activated runs the same handler as a user's pick, so OnSelect and OnChange fire
    // with the clamped index, which is -1 when the index was out of range.
    emit activated(currentIndex());
}

QString TTabSheet::Caption() const
{
    // A page added to a QTabWidget is reparented to the widget's internal stack, so the tab widget
    // is two levels up.
    if (auto* tabs = qobject_cast<QTabWidget*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        const int index = tabs->indexOf(const_cast<TTabSheet*>(this));
        if (index >= 0)
            return tabs->tabText(index);
    }
    // Outside a tab widget the caption lives in the window title, where SetCaption also stores it.
    return windowTitle();
}

void TTabSheet::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    if (auto* tabs = qobject_cast<QTabWidget*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        const int index = tabs->indexOf(this);
        if (index >= 0)
            tabs->setTabText(index, caption);
    }
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // Pages gives null for index -1, as after the last tab is removed, or for a page that is
        // not a TTabSheet. OnShow is then skipped, but OnChange is still emitted.
        if (auto* sheet = Pages(index))
            emit sheet->OnShow();
        emit OnChange();
    });
}

TTabSheet* TPageControl::ActivePage() const
{
    return qobject_cast<TTabSheet*>(currentWidget());
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    // A null page, or one that is not in this control, is ignored.
    if (!page || indexOf(page) < 0)
        return;
    setCurrentWidget(page);
}

void TPageControl::SetTabVisible(TTabSheet* page, bool visible)
{
    const int index = indexOf(page);
    if (index >= 0)
        setTabVisible(index, visible);
}

TTabSheet* TPageControl::Pages(int index) const
{
    return qobject_cast<TTabSheet*>(widget(index));
}

void TStatusBar::SetSimpleText(const QString& text)
{
    text_ = text;
    // A new text drops the current hint so that it shows at once.
    hint_.clear();
    showMessage(text);
}

void TStatusBar::SetHint(const QString& hint)
{
    hint_ = hint;
    // An empty hint brings the saved text back.
    showMessage(SimpleText());
}

TTimer::TTimer(QObject* parent) : QObject(parent)
{
    // The interval starts at 1000 ms; Update then starts the timer only if it is enabled.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TTimer::OnTimer);
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(int interval)
{
    timer_.setInterval(interval);
    Update();
}

void TTimer::Update()
{
    // An interval of 0 or less stops the timer rather than running it with that interval.
    if (enabled_ && timer_.interval() > 0) {
        // A running timer is not restarted here, so setting Enabled to true again does not reset
        // its countdown.
        if (!timer_.isActive())
            timer_.start();
    } else {
        timer_.stop();
    }
}
