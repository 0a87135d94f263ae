#include "platform/preview/GmPreview.h"

#include "platform/preview/GmPagePainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
const QColor kDeskColor(128, 128, 128);

// Whole pixels of a page length, 0 up to a widget's largest size; 0 for a length that is not a
// number (a broken template).
int PagePixels(double inches, double dpi)
{
    const double pixels = std::ceil(inches * dpi);
    return std::isnan(pixels) ? 0 : static_cast<int>(std::clamp(pixels, 0.0, double(QWIDGETSIZE_MAX)));
}

// A fitting zoom, also for a page so small or so large that the quotient leaves the int range.
int BoundedZoom(double zoom)
{
    return std::isnan(zoom) ? TGmPreview::kMinZoom
                            : static_cast<int>(std::clamp(std::floor(zoom), double(TGmPreview::kMinZoom),
                                                          double(TGmPreview::kMaxZoom)));
}
} // namespace

// The widget inside the scroll area: the current page on a grey desk.
class TGmPreviewPageView : public QWidget
{
public:
    explicit TGmPreviewPageView(TGmPreview* preview) : QWidget(preview), m_preview(preview)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), kDeskColor);
        const QSizeF in = m_preview->PageSizeInches();
        const double dx = m_preview->ScreenDpiX(), dy = m_preview->ScreenDpiY();
        const QRectF pageRect(TGmPreview::kPageGap, TGmPreview::kPageGap, in.width() * dx, in.height() * dy);
        painter.fillRect(pageRect.translated(3, 3), QColor(64, 64, 64)); // shadow
        TGmPaintOptions options;
        options.DpiX = dx;
        options.DpiY = dy;
        options.Offset = pageRect.topLeft();
        options.ShowMargins = m_preview->ShowMargins();
        options.MarginInches = m_preview->MarginInches();
        GmPaintPage(painter, m_preview->GetCurrentPage(), options);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(pageRect.adjusted(-0.5, -0.5, 0.5, 0.5));
    }

private:
    TGmPreview* m_preview;
};

TGmPreview::TGmPreview(QWidget* parent) : QScrollArea(parent)
{
    m_pages.push_back(NewPageOfCurrentPaper());
    m_canvas = std::make_unique<TGmCanvas>([this] { return &m_pages[static_cast<size_t>(m_current)]; },
                                           [this] { return m_marginInches; }, [this] { Repaint(); });
    m_printer = new TGmPrinter(this);
    m_view = new TGmPreviewPageView(this);
    setWidget(m_view);
    m_showPending.setSingleShot(true);
    connect(&m_showPending, &QTimer::timeout, this, [this] {
        m_view->update();
        m_shown.start();
    });
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    QPalette desk = palette();
    desk.setColor(QPalette::Dark, kDeskColor);
    setPalette(desk);
    setBackgroundRole(QPalette::Dark);
    Relayout();
}

TGmPreview::~TGmPreview() = default;

TGmPage TGmPreview::NewPageOfCurrentPaper() const
{
    TGmPage page;
    page.PaperSize = m_paperSize;
    page.Orientation = m_orientation;
    page.CustomSize = m_customSize;
    return page;
}

void TGmPreview::Clear()
{
    m_pages.clear();
    m_pages.push_back(NewPageOfCurrentPaper());
    m_current = 0;
    Relayout();
    emit PageChanged(CurrentPage(), NumPages());
}

void TGmPreview::NewPage()
{
    m_pages.push_back(NewPageOfCurrentPaper());
    m_current = NumPages() - 1;
    Relayout();
    emit PageChanged(CurrentPage(), NumPages());
}

void TGmPreview::GotoPage(int page)
{
    page = qBound(1, page, NumPages());
    if (page - 1 == m_current)
        return;
    m_current = page - 1;
    Relayout();
    emit PageChanged(CurrentPage(), NumPages());
}

void TGmPreview::EndUpdate()
{
    if (m_updateCount > 0)
        --m_updateCount;
    // Every end shows what was drawn, also inside an outer update: a sheet whose
    // cards each end their own update builds up visibly while it is drawn.
    ShowDrawing();
}

void TGmPreview::ShowDrawing()
{
    if (!m_view)
        return;
    // Cards come faster than a page can be painted: painting the sheet again for
    // each of them took longer than drawing the cards. The sheet is shown as it
    // builds up, at most every kShowIntervalMs, and always as it ends.
    if (!m_shown.isValid() || m_shown.hasExpired(kShowIntervalMs)) {
        m_showPending.stop();
        m_view->update();
        m_shown.start();
    } else if (!m_showPending.isActive()) {
        m_showPending.start(static_cast<int>(kShowIntervalMs - m_shown.elapsed()));
    }
}

void TGmPreview::ApplyPaperToCurrent()
{
    TGmPage& page = m_pages[static_cast<size_t>(m_current)];
    page.PaperSize = m_paperSize;
    page.Orientation = m_orientation;
    page.CustomSize = m_customSize;
    Relayout();
}

void TGmPreview::SetPaperSize(TGmPaperSize paper)
{
    m_paperSize = paper;
    ApplyPaperToCurrent();
}

void TGmPreview::SetOrientation(TGmOrientation orientation)
{
    m_orientation = orientation;
    ApplyPaperToCurrent();
}

void TGmPreview::SetCustomPageSize(TGmMeasurement unit, double width, double height)
{
    m_paperSize = TGmPaperSize::Custom;
    m_customSize = QSizeF(static_cast<double>(GmConvertValue(unit, gmInches, width)),
                          static_cast<double>(GmConvertValue(unit, gmInches, height)));
    ApplyPaperToCurrent();
}

double TGmPreview::ScreenDpiX() const
{
    return logicalDpiX() * m_zoom / 100.0;
}

double TGmPreview::ScreenDpiY() const
{
    return logicalDpiY() * m_zoom / 100.0;
}

void TGmPreview::SetZoom(int percent)
{
    percent = qBound(kMinZoom, percent, kMaxZoom);
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    Relayout();
    emit ZoomChanged(m_zoom);
}

void TGmPreview::ZoomIn()
{
    SetZoom(qMax(m_zoom + 1, static_cast<int>(std::lround(m_zoom * 1.25))));
}

void TGmPreview::ZoomOut()
{
    SetZoom(qMin(m_zoom - 1, static_cast<int>(std::lround(m_zoom / 1.25))));
}

QSize TGmPreview::ViewSizeForFit() const
{
    // The room the page would have without scroll bars.
    return maximumViewportSize() - QSize(2 * kPageGap + 4, 2 * kPageGap + 4);
}

int TGmPreview::FitWidthZoom() const
{
    const QSizeF in = PageSizeInches();
    if (!(in.width() > 0)) // also a size that is not a number
        return m_zoom;
    return BoundedZoom(ViewSizeForFit().width() * 100.0 / (in.width() * logicalDpiX()));
}

int TGmPreview::FitHeightZoom() const
{
    const QSizeF in = PageSizeInches();
    if (!(in.height() > 0)) // also a size that is not a number
        return m_zoom;
    return BoundedZoom(ViewSizeForFit().height() * 100.0 / (in.height() * logicalDpiY()));
}

int TGmPreview::FitWholePageZoom() const
{
    return qMin(FitWidthZoom(), FitHeightZoom());
}

void TGmPreview::FitWidth()
{
    SetZoom(FitWidthZoom());
}

void TGmPreview::FitHeight()
{
    SetZoom(FitHeightZoom());
}

void TGmPreview::FitWholePage()
{
    SetZoom(FitWholePageZoom());
}

void TGmPreview::SetMarginInches(double inches)
{
    m_marginInches = inches;
    Repaint();
}

void TGmPreview::SetShowMargins(bool show)
{
    m_showMargins = show;
    Repaint();
}

void TGmPreview::Relayout()
{
    const QSizeF in = PageSizeInches();
    const int w = PagePixels(in.width(), ScreenDpiX()) + 2 * kPageGap + 4;
    const int h = PagePixels(in.height(), ScreenDpiY()) + 2 * kPageGap + 4;
    m_view->resize(w, h);
    Repaint();
}

void TGmPreview::Repaint()
{
    if (m_updateCount == 0 && m_view)
        m_view->update();
}

bool TGmPreview::Print()
{
    return m_printer->PrintPages(m_pages);
}

bool TGmPreview::PrintCurrentPage()
{
    return m_printer->PrintPages({GetCurrentPage()});
}
