#pragma once

// Controls of the AppControls pack: a group box with a check box in its frame
// whose tick enables its contents, and a two-pane splitter panel.

#include <QGroupBox>
#include <QSplitter>

class TacCheckGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TacCheckGroupBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }

signals:
    // The tick changed (by the user or the program).
    void OnCheckBoxClick();
};

// Upper and lower pane; SplitterPos is the height of the upper pane in pixels.
class TacSplitterPanel : public QSplitter
{
    Q_OBJECT
    Q_PROPERTY(int SplitterPos READ SplitterPos WRITE SetSplitterPos)

public:
    explicit TacSplitterPanel(QWidget* parent = nullptr);
    int SplitterPos() const;
    void SetSplitterPos(int pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyPos();

    int pos_ = 0;
    bool applied_ = false;
};
