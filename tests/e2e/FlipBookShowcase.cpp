// Not a test: the main window previewing a sheet of business cards of a movie, for screenshots under Xvfb.
//   flipbook_showcase MOVIE [sheet]
// Until a card-stock template can be loaded from the command line, the cards are set up here.

#include "app/KNE_MainFormUnit.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TKNE_MainForm form;
    form.commandLine = {QStringLiteral("-none")};
    form.resize(1000, 1000);
    form.show();
    const QString movie = QString::fromLocal8Bit(argv[1]);
    const int sheet = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1;
    QTimer::singleShot(300, &form, [&form, movie, sheet] {
        form.LoadMovie(movie, true);
        form.ComboBoxUnits->SetItemIndex(2);
        form.ComboBoxPageSize->SetItemIndex(1);
        const std::pair<TBMSpinEdit*, double> values[] = {
            {form.BMSpinEditLabelWidth, 89}, {form.BMSpinEditLabelHeight, 51}, {form.BMSpinEditSpaceH, 95},
            {form.BMSpinEditSpaceV, 51},     {form.BMSpinEditCountH, 2},       {form.BMSpinEditCountV, 5},
            {form.BMSpinEditOffsetX, 10},    {form.BMSpinEditOffsetY, 15}};
        for (const auto& [spin, value] : values)
            spin->SetValue(value);
        form.CheckBoxPrintCrops->SetChecked(true);
        form.CheckBoxFlipForBinding->SetChecked(true);
        form.RecalcPrintInfo();
        form.currentPage = sheet;
        form.ButtonPreviewClick(&form);
        form.GmPreview->FitWholePage();
    });
    return app.exec();
}
