#pragma once

#include "app/KNE_MainFormUnit.h"

#include <utility>

namespace kinemo::test {

// Puts the main window on 89 x 51 mm business cards, 2 x 5 on A4, from 10 mm left and
// 15 mm top, with the given copies and number of cards, printed to the default printer
// (the test queue).
inline void UseBusinessCardSheet(TKNE_MainForm& form, double copies, double cards)
{
    form.ComboBoxUnits->SetItemIndex(2);
    form.ComboBoxPageSize->SetItemIndex(1);
    form.ComboBoxPageOrientation->SetItemIndex(0);
    const std::pair<TBMSpinEdit*, double> values[] = {
        {form.BMSpinEditLabelWidth, 89}, {form.BMSpinEditLabelHeight, 51}, {form.BMSpinEditSpaceH, 95},
        {form.BMSpinEditSpaceV, 51},     {form.BMSpinEditCountH, 2},       {form.BMSpinEditCountV, 5},
        {form.BMSpinEditOffsetX, 10},    {form.BMSpinEditOffsetY, 15},     {form.BMSpinEditCopies, copies},
        {form.BMSpinEditPrintFrames, cards}};
    for (const auto& [spin, value] : values)
        spin->SetValue(value);
    form.RadioButtonPrintCustomFrameCount->SetChecked(true);
    form.ComboBoxPrinterList->SetItemIndex(0);
}

} // namespace kinemo::test
