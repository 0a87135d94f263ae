#pragma once

#include <QDoubleSpinBox>

// Numeric spin edit of the BMSpinEdit pack: a floating Value shown with
// Precision decimals between MinValue and MaxValue.
//
// - Setting Value clamps it into MinValue..MaxValue, also when the two limits
//   are equal (then that one value is all the spin holds). Where the limits
//   cross (MaxValue below MinValue) the value ends at MinValue.
// - Setting MaxValue or MinValue moves Value inside the new limits.
// - Every change of Value fires OnChange, also one made by the program; a
//   value set to what it already was fires nothing.
// The display may round; Value keeps what was set.
class TBMSpinEdit : public QDoubleSpinBox
{
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)

public:
    explicit TBMSpinEdit(QWidget* parent = nullptr);

    double Value() const { return value_; }
    void SetValue(double value);
    double MinValue() const { return min_; }
    void SetMinValue(double value);
    double MaxValue() const { return max_; }
    void SetMaxValue(double value);
    int Precision() const { return decimals(); }
    void SetPrecision(int precision);
    double Increment() const { return singleStep(); }
    void SetIncrement(double increment) { setSingleStep(increment); }

    // The value as a whole number, truncated toward zero.
    int AsInteger() const { return static_cast<int>(value_); }

signals:
    void OnChange();

private:
    double Clamped(double value) const;
    void SyncDisplay();
    void DisplayEdited(double shown);

    double value_ = 0.0;
    double min_ = 0.0;
    double max_ = 100.0;
    bool syncing_ = false;
};
