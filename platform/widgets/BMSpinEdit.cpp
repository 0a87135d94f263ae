/*
 * The real value lives in value_ and is mirrored into the spin box display. SyncDisplay writes the
 * display with its signals blocked and syncing_ set, so only genuine user edits come back through
 * DisplayEdited into SetValue. SetValue clamps the value and fires OnChange.
 */
#include "platform/widgets/BMSpinEdit.h"

#include <QSignalBlocker>

TBMSpinEdit::TBMSpinEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(0);
    setSingleStep(1.0);
    setAccelerated(true);
    SyncDisplay();
    connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TBMSpinEdit::DisplayEdited);
}

double TBMSpinEdit::Clamped(double value) const
{
    if (value > max_)
        value = max_;
    if (value < min_)
        value = min_;
    return value;
}

void TBMSpinEdit::SetValue(double value)
{
    value = Clamped(value);
    const bool changed = value != value_;
    value_ = value;
    SyncDisplay();
    if (changed)
        emit OnChange();
}

void TBMSpinEdit::SetMinValue(double value)
{
    min_ = value;
    SetValue(value_);
}

void TBMSpinEdit::SetMaxValue(double value)
{
    max_ = value;
    SetValue(value_);
}

void TBMSpinEdit::SetPrecision(int precision)
{
    setDecimals(precision < 0 ? 0 : precision);
    SyncDisplay();
}

void TBMSpinEdit::SyncDisplay()
{
    const QSignalBlocker block(this);
    syncing_ = true;
    // Crossed limits collapse the display range to min_, which matches Clamped checking the
    // minimum last.
    setRange(min_, max_ < min_ ? min_ : max_);
    setValue(value_);
    syncing_ = false;
}

void TBMSpinEdit::DisplayEdited(double shown)
{
    if (syncing_)
        return;
    SetValue(shown);
}
