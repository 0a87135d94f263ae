// A print run of three sheets to the printer named first, each titled after the stem given second and
// its number ("<stem>_P001"). When the third sheet's job starts, it writes "stopped" to its output and
// waits there until it is killed.

#include "platform/preview/GmPreview.h"

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QApplication app(argc, argv);
    TGmPreview preview;
    // A sheet of real size: a picture that no compression makes small.
    QImage noise(900, 600, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
    preview.Canvas()->StretchDraw(1, 1, 7, 5, noise, gmInches);
    TGmPrinter* printer = preview.GmPrinter();
    printer->SetPrinterName(QString::fromLocal8Bit(argv[1]));
    const QString stem = QString::fromLocal8Bit(argv[2]);
    int sheet = 0;
    QObject::connect(printer, &TGmPrinter::PagePrinted, [&sheet] {
        if (sheet < 3)
            return;
        std::puts("stopped");
        std::fflush(stdout);
        for (;;)
            pause();
    });
    printer->BeginRun();
    for (sheet = 1; sheet <= 3; ++sheet) {
        printer->SetTitle(QStringLiteral("%1_P%2").arg(stem).arg(sheet, 3, 10, QLatin1Char('0')));
        if (!printer->PrintPages(preview.Pages()))
            return 1;
    }
    return printer->EndRun() ? 0 : 1;
}
