#pragma once

// Card-stock templates and the placement of cards (labels) on the pages of the
// print preview.

#include "platform/preview/GmCanvas.h"
#include "platform/preview/GmPreview.h"
#include "platform/preview/GmUnits.h"

class TStrings;

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

enum TGmLabelShape
{
    gmLabelRect,
    gmLabelRoundRect,
    gmLabelEllipse
};
enum TGmLabelDrawOrder
{
    gmRows,
    gmColumns
};

enum TGmLabelTemplate : unsigned char
{
    Custom_Template,
    L7159_Address,
    L7160_Address,
    L7161_Address,
    L7162_Address,
    L7163_Address,
    L7164_Address,
    L7165_Parcel,
    L7166_Parcel,
    L7167_Shipping,
    L7168_Shipping,
    L7169_Parcel,
    L7170_Eurofolio,
    L7171_LeverArch,
    L7172_RingBinder,
    L7173_Shipping,
    L7263_Address,
    J8660_Diskette,
    Avery_5160_Address,
    Avery_8160_Address,
    Herma_4209
};

// Width and height of a page or a label, in the unit of the call.
struct TGmSize
{
    long double Width = 0;
    long double Height = 0;
};

long double ConvertValue(TGmMeasurement from, TGmMeasurement to, long double value);
// Portrait size in inches; Custom has no size of its own and gives (0, 0).
TGmSize GetPaperDimensions(TGmPaperSize paper);
// Shows "<class name> Error!", two carriage returns and the message in a message
// box of the dialog layer (through GmShowMessage, whose hook tests may set).
void ShowComponentError(const QObject* component, const QString& message);
QString ComponentErrorText(const QObject* component, const QString& message);
bool SamePoint(const QPoint& a, const QPoint& b);

// One card-stock template; every length is held in inches.
class TGmLabelTemplateInfo
{
public:
    TGmLabelTemplate Id = Custom_Template;
    QString Name;
    int CountH = 0;
    int CountV = 0;
    long double LabelHeight = 0;
    long double LabelWidth = 0;
    long double SpaceH = 0;
    long double SpaceV = 0;
    TGmLabelShape LabelShape = gmLabelRect;
    long double CornerRadius = 0;
    long double OffsetX = 0;
    long double OffsetY = 0;
    long double PageWidth = 0;
    long double PageHeight = 0;
    TGmPaperSize PaperSize = TGmPaperSize::A3;
    TGmOrientation Orientation = gmPortrait;

    long double GetCornerRadius(TGmMeasurement unit) const { return FromIn(unit, CornerRadius); }
    long double GetLabelHeight(TGmMeasurement unit) const { return FromIn(unit, LabelHeight); }
    long double GetLabelWidth(TGmMeasurement unit) const { return FromIn(unit, LabelWidth); }
    long double GetSpaceH(TGmMeasurement unit) const { return FromIn(unit, SpaceH); }
    long double GetSpaceV(TGmMeasurement unit) const { return FromIn(unit, SpaceV); }
    long double GetOffsetX(TGmMeasurement unit) const { return FromIn(unit, OffsetX); }
    long double GetOffsetY(TGmMeasurement unit) const { return FromIn(unit, OffsetY); }
    TGmSize GetPageSize(TGmMeasurement unit) const
    {
        return {FromIn(unit, PageWidth), FromIn(unit, PageHeight)};
    }

    void SetCornerRadius(TGmMeasurement unit, long double v) { CornerRadius = ToIn(unit, v); }
    void SetLabelHeight(TGmMeasurement unit, long double v) { LabelHeight = ToIn(unit, v); }
    void SetLabelWidth(TGmMeasurement unit, long double v) { LabelWidth = ToIn(unit, v); }
    void SetSpaceH(TGmMeasurement unit, long double v) { SpaceH = ToIn(unit, v); }
    void SetSpaceV(TGmMeasurement unit, long double v) { SpaceV = ToIn(unit, v); }
    void SetOffsetX(TGmMeasurement unit, long double v) { OffsetX = ToIn(unit, v); }
    void SetOffsetY(TGmMeasurement unit, long double v) { OffsetY = ToIn(unit, v); }
    void SetPageSize(TGmMeasurement unit, TGmSize size)
    {
        PageWidth = ToIn(unit, size.Width);
        PageHeight = ToIn(unit, size.Height);
    }

    // A count of 0 is never stored through these.
    void SetCountH(int n);
    void SetCountV(int n);
    // A standard paper brings its size; Custom keeps the page size as it is.
    void SetPaperSize(TGmPaperSize paper);
    // A new name makes the template a custom one.
    void SetName(const QString& name);

private:
    static long double FromIn(TGmMeasurement u, long double v) { return ConvertValue(gmInches, u, v); }
    static long double ToIn(TGmMeasurement u, long double v) { return ConvertValue(u, gmInches, v); }
};

// An owning list of templates, with the built-in ones after construction.
class TGmLabelTemplateList
{
public:
    TGmLabelTemplateList();

    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }

    // hasPageSize false: no custom page size given.
    TGmLabelTemplateInfo* AddTemplate(TGmLabelTemplate id, const QString& name, int across, int down,
                                      long double width, long double height, long double cornerRadius,
                                      long double pitchH, long double pitchV, long double offsetX,
                                      long double offsetY, bool hasPageSize, TGmSize pageSize,
                                      TGmPaperSize paper, TGmOrientation orientation, TGmLabelShape shape,
                                      TGmMeasurement unit);
    TGmLabelTemplateInfo* AddCustomTemplate(const QString& name, int across, int down, long double width,
                                            long double height, long double cornerRadius, long double pitchH,
                                            long double pitchV, long double offsetX, long double offsetY,
                                            bool hasPageSize, TGmSize pageSize, TGmPaperSize paper,
                                            TGmLabelShape shape, TGmMeasurement unit);
    void AddBuiltInTemplates();

    // -1 gives none; any other index outside the list throws std::out_of_range.
    TGmLabelTemplateInfo* GetTemplate(int index) const;
    // ASCII letters compared without case, every other character exactly; the last match wins.
    TGmLabelTemplateInfo* FindByName(const QString& name) const;
    TGmLabelTemplateInfo* FindById(TGmLabelTemplate id) const;
    void GetTemplateNames(QStringList& names) const;
    // The same into the class library's string list, as one update of it.
    void GetTemplateNames(TStrings& strings) const;

    void LoadFromIniFile(const QString& fileName);
    void SaveToIniFile(const QString& fileName) const;

    // A handle on a template of the list that lapses when the list lets go of it.
    std::weak_ptr<TGmLabelTemplateInfo> Watch(const TGmLabelTemplateInfo* info) const;

private:
    std::vector<std::shared_ptr<TGmLabelTemplateInfo>> m_items;
};

// Places cards on the preview's pages: an outline for the preview only, an
// optional clip to the outline, and OnDrawLabel for the owner to draw the card.
class TGmLabelPrinter : public QObject
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TGmDrawLabelEvent =
        std::function<void(QObject* sender, int labelNum, const TGmValueRect& rect, TGmCanvas* canvas)>;
    using TGmGetLabelHeightEvent = std::function<void(QObject* sender, int labelNum, int col, int row,
                                                      TGmValue& height, TGmValue& vertSpacing)>;

    explicit TGmLabelPrinter(QObject* parent = nullptr);
    ~TGmLabelPrinter() override;

    bool ClipLabels = true;
    TGmLabelDrawOrder DrawOrder = gmRows;
    TGmBrush LabelBrush; // solid
    TGmPen LabelPen;
    int StartLabel = 1;
    TNotifyEvent BeforeDrawLabels;
    TGmDrawLabelEvent OnDrawLabel;
    TGmGetLabelHeightEvent OnGetLabelHeight;

    // Cleared by itself when the preview goes away.
    TGmPreview* Preview() const { return m_preview; }
    void SetPreview(TGmPreview* preview) { m_preview = preview; }

    TGmLabelTemplate Template() const { return m_template; }
    // The built-in template of that id, or none (Custom_Template, Avery_8160_Address).
    void SetTemplate(TGmLabelTemplate value);
    // The printer does not take ownership; none is ignored.
    void SetTemplateInfo(TGmLabelTemplateInfo* info);
    // None once a template of the printer's own list is cleared away.
    TGmLabelTemplateInfo* TemplateInfo() const;
    TGmLabelTemplateList* Templates() const { return m_templates.get(); }

    // 0 without a current template.
    int LabelsPerPage() const;
    // Starts a new page after the card being drawn (call from OnDrawLabel).
    void RequestNewPage() { m_newPageRequested = true; }

    void DrawLabels(int count);

private:
    std::unique_ptr<TGmLabelTemplateList> m_templates;
    // The current template is either one of the list's, watched so that clearing or reloading the list
    // leaves no dangling pointer, or one from outside that the printer does not own.
    std::weak_ptr<TGmLabelTemplateInfo> m_listCurrent;
    TGmLabelTemplateInfo* m_outsideCurrent = nullptr;
    TGmLabelTemplate m_template = L7159_Address;
    QPointer<TGmPreview> m_preview;
    bool m_newPageRequested = false;
};
