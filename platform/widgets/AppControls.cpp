#include "platform/widgets/AppControls.h"

TacCheckGroupBox::TacCheckGroupBox(QWidget* parent) : QGroupBox(parent)
{
    setCheckable(true);
    setChecked(false);
    connect(this, &QGroupBox::toggled, this, &TacCheckGroupBox::OnCheckBoxClick);
}

TacSplitterPanel::TacSplitterPanel(QWidget* parent) : QSplitter(Qt::Vertical, parent)
{
    setChildrenCollapsible(false);
    // The upper pane keeps its height when the window is resized; a drag moves it.
    connect(this, &QSplitter::splitterMoved, this, [this](int pos) { pos_ = pos; });
}

int TacSplitterPanel::SplitterPos() const
{
    if (count() > 0 && isVisible() && height() > 0)
        return sizes().constFirst();
    return pos_;
}

void TacSplitterPanel::SetSplitterPos(int pos)
{
    pos_ = pos < 0 ? 0 : pos;
    ApplyPos();
}

void TacSplitterPanel::ApplyPos()
{
    const int total = orientation() == Qt::Vertical ? height() : width();
    if (count() < 2 || !isVisible() || total <= 0)
        return;
    const int rest = total - handleWidth() - pos_;
    setSizes({pos_, rest > 0 ? rest : 0});
}

void TacSplitterPanel::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    ApplyPos();
}

void TacSplitterPanel::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    ApplyPos();
}
