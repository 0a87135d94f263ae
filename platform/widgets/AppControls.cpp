/*
 * Implements the check group box, which relays its frame tick as OnCheckBoxClick, and the splitter
 * panel. The panel keeps a requested upper-pane height in pos_ and places it only once it is
 * visible and has a size. Until then, show and resize events retry the placement, and a user drag
 * records its position as already applied.
 */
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
    connect(this, &QSplitter::splitterMoved, this, [this](int pos) {
        pos_ = pos;
        applied_ = true;
    });
}

int TacSplitterPanel::SplitterPos() const
{
    // While the panel is shown with a real height, the live first pane size wins over the stored
    // request.
    if (count() > 0 && isVisible() && height() > 0)
        return sizes().constFirst();
    return pos_;
}

void TacSplitterPanel::SetSplitterPos(int pos)
{
    pos_ = pos < 0 ? 0 : pos;
    applied_ = false;
    ApplyPos();
}

void TacSplitterPanel::ApplyPos()
{
    const int total = orientation() == Qt::Vertical ? height() : width();
    if (count() < 2 || !isVisible() || total <= 0)
        return;
    // Example: height 400, handle 5 and pos 120 give sizes 120 and 275.
    const int rest = total - handleWidth() - pos_;
    setSizes({pos_, rest > 0 ? rest : 0});
    // Once placed, a larger window gives its room to the upper pane (the preview);
    // the lower pane keeps its height.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    applied_ = true;
}

void TacSplitterPanel::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    if (!applied_)
        ApplyPos();
}

void TacSplitterPanel::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    if (!applied_)
        ApplyPos();
}
