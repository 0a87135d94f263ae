#pragma once

// Page control with tab sheets, and the status bar.

#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

class TTabSheet : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
    QString Caption() const;
    void SetCaption(const QString& caption);
signals:
    // The sheet came into view as the active page.
    void OnShow();
};

// Tabs whose active page is published as a component reference (saved by the
// tab sheet's name).
class TPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(TTabSheet* ActivePage READ ActivePage WRITE SetActivePage)
public:
    explicit TPageControl(QWidget* parent = nullptr);
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    void SetTabVisible(TTabSheet* page, bool visible);
    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const;
signals:
    void OnChange();
};

// One text, no panels. A hint (the status tip of the control under the pointer) shows over the text
// and gives it back once it is empty again, so that a result is still there after the pointer passed.
class TStatusBar : public QStatusBar
{
    Q_OBJECT
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)
public:
    explicit TStatusBar(QWidget* parent = nullptr) : QStatusBar(parent) {}
    // What the bar shows: the hint while there is one, otherwise the text.
    QString SimpleText() const { return hint_.isEmpty() ? text_ : hint_; }
    // A new text is news: it shows at once, also over a hint.
    void SetSimpleText(const QString& text);
    void SetHint(const QString& hint);

private:
    QString text_;
    QString hint_;
};
