#pragma once

#include "platform/preview/GmCanvas.h"

#include <QPointF>

class QPainter;

struct TGmPaintOptions
{
    double DpiX = 96; // device pixels per inch of the page as painted (zoom included)
    double DpiY = 96;
    QPointF Offset;          // device position of the page's top-left corner
    bool ForPrinter = false; // leaves out preview-only objects, the paper and the margins
    bool ShowMargins = true;
    double MarginInches = 0.5;
};

// The one painting path for a page: the preview widget and the printer both
// call it, so what is shown is what is printed.
void GmPaintPage(QPainter& painter, const TGmPage& page, const TGmPaintOptions& options);
