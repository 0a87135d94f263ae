// Shows a preview page of a real card-stock template with the page navigator,
// for screenshots under Xvfb. After the given delay it presses the navigator's
// zoom-in button twice, so a second screenshot shows the view change.
//   preview_showcase [template name] [seconds before zooming in]

#include "app/GmLabelPrinter.h"
#include "platform/preview/GmPageNavigator.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without arguments the template L7163_Address is shown.
    const QString templateName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("L7163_Address");
    // Seconds are turned into milliseconds, so "3" becomes 3000. A non-numeric argument reads as
    // 0, and the zoom then fires almost at once.
    const int zoomAfterMs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() * 1000 : 3000;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kinemo preview: ") + templateName);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both widgets are children of the window and are deleted with it.
    auto* preview = new TGmPreview(&window);
    auto* navigator = new TGmPageNavigator(&window);
    navigator->setFixedHeight(46);
    navigator->SetPreview(preview);
    // A stretch of 1 gives the preview all the spare height, while the navigator keeps its fixed
    // 46 px.
    layout->addWidget(preview, 1);
    layout->addWidget(navigator);

    QImage frame(320, 240, QImage::Format_RGB32);
    {
        // The painter is scoped so that it finishes on the image before the image is drawn into
        // labels.
        QPainter p(&frame);
        QLinearGradient g(0, 0, 320, 240);
        g.setColorAt(0, QColor(30, 90, 160));
        g.setColorAt(1, QColor(240, 180, 60));
        p.fillRect(frame.rect(), g);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(160, 120), 50, 50);
    }

    TGmLabelPrinter labels;
    labels.SetPreview(preview);
    // An unknown name yields null, and the program exits with 2 after naming the template.
    TGmLabelTemplateInfo* info = labels.Templates()->FindByName(templateName);
    if (!info) {
        std::fprintf(stderr, "no template %s\n", qPrintable(templateName));
        return 2;
    }
    labels.SetTemplateInfo(info);
    labels.LabelPen.Color = QColor(0, 0, 160);
    // Draws the picture into the label's right three quarters, inset 8% at top and bottom and 5%
    // at the right, then outlines it and writes the label number 260 units from the left. For
    // example, l=0, rt=1000, t=0 and b=500 give a box from 250 to 950 across and 40 to 460 down.
    labels.OnDrawLabel = [&](QObject*, int n, const TGmValueRect& r, TGmCanvas* c) {
        const double l = static_cast<double>(r.Left.AsUnit(gmUnits)),
                     t = static_cast<double>(r.Top.AsUnit(gmUnits));
        const double rt = static_cast<double>(r.Right.AsUnit(gmUnits));
        const double b = static_cast<double>(r.Bottom.AsUnit(gmUnits));
        const double w = rt - l, h = b - t;
        c->StretchDraw(l + w * 0.25, t + h * 0.08, rt - w * 0.05, b - h * 0.08, frame, gmUnits);
        c->Pen.Width = 1;
        c->Brush.Style = TGmBrushStyle::Clear;
        c->Rectangle(l + w * 0.25, t + h * 0.08, rt - w * 0.05, b - h * 0.08, gmUnits);
        c->Font.Name = QStringLiteral("DejaVu Sans");
        c->Font.Size = 8;
        c->TextOut(l + 260, (t + b) / 2, QString::number(n), gmUnits);
    };
    preview->Clear();
    // Exactly one page's worth of labels is drawn onto the cleared preview.
    labels.DrawLabels(labels.LabelsPerPage());

    window.resize(900, 760);
    window.show();
    // The call runs once the event loop is going and the window is shown. The zoom is flushed so a
    // script reading the pipe sees it at once.
    QTimer::singleShot(300, preview, [preview] {
        preview->FitWholePage();
        std::printf("zoom %d\n", preview->Zoom());
        std::fflush(stdout);
    });
    // Each click zooms in one step; printing the zoom afterwards lets the two screenshots be
    // matched to their zoom values.
    QTimer::singleShot(zoomAfterMs, navigator, [navigator, preview] {
        navigator->ButtonZoomIn()->click();
        navigator->ButtonZoomIn()->click();
        std::printf("zoom %d\n", preview->Zoom());
        std::fflush(stdout);
    });
    return app.exec();
}
