#pragma once

#include "platform/preview/GmCanvas.h"
#include "platform/preview/GmPrinter.h"
#include "platform/preview/GmUnits.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QTimer>
#include <memory>
#include <vector>

class TGmPreviewPageView;

// Print preview: pages of recorded drawing objects, one shown at a time at a
// zoom in percent of actual size. The canvas draws on the current page.
class TGmPreview : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom NOTIFY ZoomChanged)

public:
    explicit TGmPreview(QWidget* parent = nullptr);
    ~TGmPreview() override;

    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 1000;

    TGmCanvas* Canvas() { return m_canvas.get(); }
    TGmPrinter* GmPrinter() { return m_printer; }

    // Pages, counted from 1 in CurrentPage and GotoPage.
    const std::vector<TGmPage>& Pages() const { return m_pages; }
    int NumPages() const { return static_cast<int>(m_pages.size()); }
    int CurrentPage() const { return m_current + 1; }
    const TGmPage& GetCurrentPage() const { return m_pages[static_cast<size_t>(m_current)]; }

    // Drops every page and leaves one empty page of the current paper.
    void Clear();
    // Appends a page of the current paper and draws on it from now on.
    void NewPage();
    void GotoPage(int page);
    void FirstPage() { GotoPage(1); }

    // Batches recording: drawing does not repaint the view while an update is
    // open; every EndUpdate does.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

    // Paper of the current page and of every page added later.
    TGmPaperSize PaperSize() const { return m_paperSize; }
    void SetPaperSize(TGmPaperSize paper);
    TGmOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TGmOrientation orientation);
    // Makes the paper Custom with this portrait width and height.
    void SetCustomPageSize(TGmMeasurement unit, double width, double height);
    // Width and height of the current page in inches as it lies.
    QSizeF PageSizeInches() const { return GetCurrentPage().SizeInches(); }

    int Zoom() const { return m_zoom; }
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();
    void ActualSize() { SetZoom(100); }
    void FitWidth();
    void FitHeight();
    void FitWholePage();
    // The zooms that fit the page's width, height or all of it into the view now.
    int FitWidthZoom() const;
    int FitHeightZoom() const;
    int FitWholePageZoom() const;

    // Margins, shown on screen only.
    double MarginInches() const { return m_marginInches; }
    void SetMarginInches(double inches);
    bool ShowMargins() const { return m_showMargins; }
    void SetShowMargins(bool show);

    // All pages as one job; the current page as one job. False when nothing was printed; in a run of
    // the printer (TGmPrinter::BeginRun), see there.
    bool Print();
    bool PrintCurrentPage();

    // Device pixels per inch of the current page at the current zoom.
    double ScreenDpiX() const;
    double ScreenDpiY() const;
    static constexpr int kPageGap = 10; // pixels around the page

signals:
    void ZoomChanged(int percent);
    void PageChanged(int currentPage, int pageCount);

private:
    TGmPage NewPageOfCurrentPaper() const;
    void ApplyPaperToCurrent();
    void Relayout();
    void Repaint();
    void ShowDrawing();
    QSize ViewSizeForFit() const;

    static constexpr qint64 kShowIntervalMs = 40;

    std::vector<TGmPage> m_pages;
    int m_current = 0;
    int m_updateCount = 0;
    int m_zoom = 100;
    TGmPaperSize m_paperSize = TGmPaperSize::A4;
    TGmOrientation m_orientation = gmPortrait;
    QSizeF m_customSize;
    double m_marginInches = 0.5;
    bool m_showMargins = true;
    std::unique_ptr<TGmCanvas> m_canvas;
    TGmPrinter* m_printer = nullptr;      // child
    TGmPreviewPageView* m_view = nullptr; // owned by the scroll area
    QElapsedTimer m_shown;                // since the drawing was last shown
    QTimer m_showPending;                 // shows what was drawn since then
};
