#pragma once

// Standard controls with the published properties the program's files use.
// Events are Qt signals named after the class library's events:
// - TButton/TSpeedButton::OnClick: the user clicked.
// - TCheckBox::OnClick: Checked changed, also by the program.
// - TRadioButton::OnClick: the button became checked, also by the program.
// - TEdit::OnKeyPress(QChar& key): every typed character (Enter is 13); set
//   key to 0 to swallow it. TEdit::OnChange: the text changed.
// - TMemo::OnChange: the text changed, also by the program.
// - TComboBox::OnSelect and OnChange: the user picked an entry (OnChange also
//   when the user types into an editable box); setting ItemIndex or Text in
//   code fires neither.

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
};

class TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TButton(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
signals:
    void OnClick();
};

class TSpeedButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
signals:
    void OnClick();
};

class TCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TFont* Font READ Font)
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // Only the colour of this font is shown; the text keeps the desktop's font.
    TFont* Font() const { return font_; }
signals:
    void OnClick();

private:
    TFont* font_ = nullptr;
};

class TRadioButton : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
signals:
    void OnClick();
};

class TEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
signals:
    void OnKeyPress(QChar& key);
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TMemo : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(TStrings* Lines READ Lines)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TMemo(QWidget* parent = nullptr);
    TStrings* Lines() const { return lines_; }
    TFont* Font() const { return font_; }
    QString Text() const { return toPlainText(); }
    void SetText(const QString& value);
    // Lines centred (the memo's Alignment = taCenter).
    void SetCentered(bool centered);
signals:
    void OnChange();

private:
    TStrings* lines_ = nullptr;
    TFont* font_ = nullptr;
};

class TComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TStrings* Items READ Items)
public:
    explicit TComboBox(QWidget* parent = nullptr);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    // The position last asked for through SetItemIndex or by the user, also one the list did not have
    // yet (a list that fills later can still take it).
    int RequestedItemIndex() const { return requestedIndex_; }
    // Editable box: the edit text. Drop-down list: the selected entry's text;
    // setting it selects the entry of that text (without regard to case), or none.
    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    TStrings* Items() const { return items_; }
    // What a user's pick does: select the entry and fire OnSelect and OnChange.
    void UserSelect(int index);
signals:
    void OnChange();
    void OnSelect();

private:
    TStrings* items_ = nullptr;
    int requestedIndex_ = -1;
};

class TGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
};
