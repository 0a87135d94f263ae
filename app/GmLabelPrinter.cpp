/*
 * Keeps a list of label sheet templates and draws label outlines onto a preview with a printer
 * component. The list starts with built-in templates, can be replaced from an ini file and written
 * back with all lengths in inches, and is searched by index, name or id. The printer tracks its
 * current template either as a weak reference into its own list or as a raw pointer to a template
 * held elsewhere. DrawLabels sets up the page from that template, then walks its cells by rows or
 * by columns. For each cell it draws the outline, clips if asked and calls the per-label handler,
 * starting new pages until the requested count is drawn.
 */
#include "app/GmLabelPrinter.h"

#include "platform/preview/GmMessages.h"
#include "platform/rtl/IniFiles.h"
#include "platform/vcl/Classes.h"

#include <stdexcept>

long double ConvertValue(TGmMeasurement from, TGmMeasurement to, long double value)
{
    // Forwards to GmConvertValue unchanged.
    return GmConvertValue(from, to, value);
}

TGmSize GetPaperDimensions(TGmPaperSize paper)
{
    TGmSize size;
    // GmPaperSizeInches fills both sides in inches, which is why callers pass gmInches with the
    // result.
    GmPaperSizeInches(paper, size.Width, size.Height);
    return size;
}

QString ComponentErrorText(const QObject* component, const QString& message)
{
    // The class name comes from the Qt meta-object; a null component gives "TComponent Error!",
    // then two CRs and the message.
    const QString className =
        component ? QString::fromLatin1(component->metaObject()->className()) : QStringLiteral("TComponent");
    return className + QStringLiteral(" Error!\r\r") + message;
}

void ShowComponentError(const QObject* component, const QString& message)
{
    // A lone CR breaks a line in a Windows message box but not in a Qt one: the
    // box shows the breaks, the text keeps its CRs.
    QString shown = ComponentErrorText(component, message);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    GmShowMessage(QString(), shown);
}

bool SamePoint(const QPoint& a, const QPoint& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// --- TGmLabelTemplateInfo ---------------------------------------------------

void TGmLabelTemplateInfo::SetCountH(int n)
{
    // Zero is ignored, so this setter never empties a row; the same value is a no-op.
    if (n != 0 && n != CountH)
        CountH = n;
}

void TGmLabelTemplateInfo::SetCountV(int n)
{
    // As with SetCountH, zero is ignored.
    if (n != 0 && n != CountV)
        CountV = n;
}

void TGmLabelTemplateInfo::SetPaperSize(TGmPaperSize paper)
{
    PaperSize = paper;
    // Named sizes overwrite page width and height with the paper's inches; Custom keeps whatever
    // page size is already set.
    if (paper != TGmPaperSize::Custom) {
        const TGmSize size = GetPaperDimensions(paper);
        PageWidth = size.Width;
        PageHeight = size.Height;
    }
}

void TGmLabelTemplateInfo::SetName(const QString& name)
{
    // Setting the same name keeps the Id; any other name turns the template into Custom_Template.
    if (name == Name)
        return;
    Name = name;
    Id = Custom_Template;
}

// --- TGmLabelTemplateList ---------------------------------------------------

TGmLabelTemplateList::TGmLabelTemplateList()
{
    // The list is never empty after construction, which the printer constructor needs when it
    // takes template 0, since GetTemplate throws on a bad index.
    AddBuiltInTemplates();
}

TGmLabelTemplateInfo*
TGmLabelTemplateList::AddTemplate(TGmLabelTemplate id, const QString& name, int across, int down,
                                  long double width, long double height, long double cornerRadius,
                                  long double pitchH, long double pitchV, long double offsetX,
                                  long double offsetY, bool hasPageSize, TGmSize pageSize, TGmPaperSize paper,
                                  TGmOrientation orientation, TGmLabelShape shape, TGmMeasurement unit)
{
    // Held by shared_ptr so Watch can give out weak references; the raw pointer returned stays
    // valid while the list keeps the item.
    auto t = std::make_shared<TGmLabelTemplateInfo>();
    t->Id = id;
    t->Name = name;
    t->CountH = across;
    t->CountV = down;
    // Each setter takes the caller's unit and does its own conversion.
    t->SetLabelWidth(unit, width);
    t->SetLabelHeight(unit, height);
    t->SetCornerRadius(unit, cornerRadius);
    t->SetSpaceH(unit, pitchH);
    t->SetSpaceV(unit, pitchV);
    t->SetOffsetX(unit, offsetX);
    t->SetOffsetY(unit, offsetY);
    t->PaperSize = paper;
    // Page size precedence: a named paper, then an explicit page size in the caller's unit, else
    // A4.
    if (paper != TGmPaperSize::Custom) {
        t->SetPageSize(gmInches, GetPaperDimensions(paper));
    } else if (hasPageSize) {
        t->SetPageSize(unit, pageSize);
    } else {
        t->SetPageSize(gmInches, GetPaperDimensions(TGmPaperSize::A4));
    }
    t->Orientation = orientation;
    t->LabelShape = shape;
    m_items.push_back(std::move(t));
    return m_items.back().get();
}

TGmLabelTemplateInfo* TGmLabelTemplateList::AddCustomTemplate(const QString& name, int across, int down,
                                                              long double width, long double height,
                                                              long double cornerRadius, long double pitchH,
                                                              long double pitchV, long double offsetX,
                                                              long double offsetY, bool hasPageSize,
                                                              TGmSize pageSize, TGmPaperSize paper,
                                                              TGmLabelShape shape, TGmMeasurement unit)
{
    // Custom templates always get the Custom_Template id and portrait orientation.
    return AddTemplate(Custom_Template, name, across, down, width, height, cornerRadius, pitchH, pitchV,
                       offsetX, offsetY, hasPageSize, pageSize, paper, gmPortrait, shape, unit);
}

void TGmLabelTemplateList::AddBuiltInTemplates()
{
    // Row lists its lengths in a different order from AddTemplate's parameters, with the radius
    // last; the loop below maps them by field name.
    struct Row
    {
        TGmLabelTemplate id;
        const char* name;
        TGmMeasurement unit;
        TGmPaperSize paper;
        TGmOrientation orientation;
        int across, down;
        long double w, h, ph, pv, ox, oy, r;
    };
    using P = TGmPaperSize;
    // Each row's lengths are in that row's own unit.
    static const Row rows[] = {
        {L7159_Address, "L7159_Address", gmInches, P::A4, gmPortrait, 3, 8, 2.52L, 1.33L, 2.63L, 1.33L, 0.25L,
         0.54L, 0.1L},
        {L7160_Address, "L7160_Address", gmInches, P::A4, gmPortrait, 3, 7, 2.5L, 1.5L, 2.6L, 1.5L, 0.28L,
         0.63L, 0.1L},
        {L7161_Address, "L7161_Address", gmInches, P::A4, gmPortrait, 3, 6, 2.5L, 1.83L, 2.6L, 1.83L, 0.28L,
         0.38L, 0.1L},
        {L7162_Address, "L7162_Address", gmInches, P::A4, gmPortrait, 2, 8, 3.9L, 1.33L, 4.0L, 1.33L, 0.18L,
         0.54L, 0.1L},
        {L7163_Address, "L7163_Address", gmInches, P::A4, gmPortrait, 2, 7, 3.9L, 1.5L, 4.0L, 1.5L, 0.18L,
         0.63L, 0.1L},
        {L7164_Address, "L7164_Address", gmInches, P::A4, gmPortrait, 3, 4, 2.5L, 2.83L, 2.6L, 2.83L, 0.28L,
         0.21L, 0.1L},
        {L7165_Parcel, "L7165_Parcel", gmInches, P::A4, gmPortrait, 2, 4, 3.9L, 2.67L, 4.0L, 2.67L, 0.18L,
         0.54L, 0.1L},
        {L7166_Parcel, "L7166_Parcel", gmInches, P::A4, gmPortrait, 2, 3, 3.9L, 3.67L, 4.0L, 3.67L, 0.18L,
         0.38L, 0.1L},
        {L7167_Shipping, "L7167_Shipping", gmInches, P::A4, gmPortrait, 1, 1, 7.86L, 11.38L, 7.86L, 11.38L,
         0.2L, 0.18L, 0.1L},
        {L7168_Shipping, "L7168_Shipping", gmInches, P::A4, gmPortrait, 1, 2, 7.86L, 5.65L, 7.86L, 5.65L,
         0.18L, 0.22L, 0.1L},
        {L7169_Parcel, "L7169_Parcel", gmInches, P::A4, gmLandscape, 2, 2, 5.47L, 3.9L, 5.47L, 4.0L, 0.4L,
         0.18L, 0.1L},
        {L7170_Eurofolio, "L7170_Eurofolio", gmInches, P::A4, gmPortrait, 1, 24, 5.28L, 0.43L, 5.28L, 0.43L,
         1.5L, 0.68L, 0.1L},
        {L7171_LeverArch, "L7171_LeverArch", gmInches, P::A4, gmLandscape, 4, 1, 2.36L, 7.88L, 2.36L, 7.88L,
         1.15L, 0.2L, 0.1L},
        {L7172_RingBinder, "L7172_RingBinder", gmInches, P::A4, gmPortrait, 2, 9, 3.94L, 1.18L, 4.04L, 1.18L,
         0.15L, 0.56L, 0.1L},
        {L7173_Shipping, "L7173_Shipping", gmInches, P::A4, gmPortrait, 2, 5, 3.9L, 2.24L, 4.0L, 2.24L, 0.18L,
         0.26L, 0.1L},
        {L7263_Address, "L7263_Address", gmInches, P::A4, gmPortrait, 2, 7, 3.9L, 1.5L, 4.0L, 1.5L, 0.18L,
         0.63L, 0.1L},
        {J8660_Diskette, "J8660_Diskette", gmInches, P::A4, gmPortrait, 2, 5, 2.76L, 2.05L, 3.67L, 2.05L,
         0.92L, 0.76L, 0.1L},
        {Avery_5160_Address, "Avery_5160_Address", gmInches, P::Letter, gmPortrait, 3, 10, 2.63L, 1.0L, 2.75L,
         1.0L, 0.19L, 0.5L, 0.1L},
        {Herma_4209, "Herma_4209", gmMillimeters, P::A4, gmPortrait, 2, 16, 96, 16.9L, 98, 16.9L, 8, 12,
         2.54L},
    };
    // Every built-in is a rounded rectangle, and passing false for hasPageSize makes its page size
    // come from its paper.
    for (const Row& r : rows)
        AddTemplate(r.id, QString::fromLatin1(r.name), r.across, r.down, r.w, r.h, r.r, r.ph, r.pv, r.ox,
                    r.oy, false, TGmSize{}, r.paper, r.orientation, gmLabelRoundRect, r.unit);
}

TGmLabelTemplateInfo* TGmLabelTemplateList::GetTemplate(int index) const
{
    // -1 means no template and gives null. Any other index outside 0..Count()-1 throws
    // std::out_of_range: index 25 in a list of 19 gives "List index out of bounds (25)".
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<size_t>(index)].get();
}

namespace {

char16_t AsciiLower(char16_t c)
{
    // Shifts only A to Z down to lowercase; every other code unit passes unchanged.
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Only A-Z and a-z are folded: "Ä" and "ä" are different names.
bool SameTextAscii(const QString& a, const QString& b)
{
    // Different lengths can never match, since folding keeps one code unit per character.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a.at(i).unicode()) != AsciiLower(b.at(i).unicode()))
            return false;
    return true;
}

} // namespace

TGmLabelTemplateInfo* TGmLabelTemplateList::FindByName(const QString& name) const
{
    // The scan runs to the end, so with duplicate names the last match is returned; null when none
    // matches.
    TGmLabelTemplateInfo* found = nullptr;
    for (const auto& t : m_items)
        if (SameTextAscii(t->Name, name))
            found = t.get();
    return found;
}

std::weak_ptr<TGmLabelTemplateInfo> TGmLabelTemplateList::Watch(const TGmLabelTemplateInfo* info) const
{
    // Gives a live weak reference only to an item this list owns. Any other pointer, null
    // included, gives an expired one, which SetTemplateInfo uses to tell its own templates from
    // outside ones.
    for (const auto& t : m_items)
        if (t.get() == info)
            return t;
    return {};
}

TGmLabelTemplateInfo* TGmLabelTemplateList::FindById(TGmLabelTemplate id) const
{
    // Also returns the last match; several custom templates can share Custom_Template.
    TGmLabelTemplateInfo* found = nullptr;
    for (const auto& t : m_items)
        if (t->Id == id)
            found = t.get();
    return found;
}

void TGmLabelTemplateList::GetTemplateNames(QStringList& names) const
{
    // The target is cleared first, so it ends up holding only this list's names, in list order.
    names.clear();
    for (const auto& t : m_items)
        names.append(t->Name);
}

void TGmLabelTemplateList::GetTemplateNames(TStrings& strings) const
{
    strings.Clear();
    // BeginUpdate and EndUpdate bracket the adds so the strings take them as one batch.
    strings.BeginUpdate();
    for (const auto& t : m_items)
        strings.Add(t->Name);
    strings.EndUpdate();
}

void TGmLabelTemplateList::LoadFromIniFile(const QString& fileName)
{
    Clear();
    const TIniFile ini(fileName);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& section : sections) {
        // A section whose name matches one already loaded, ignoring ASCII case, is skipped, so the
        // first such section wins.
        if (FindByName(section))
            continue;
        auto t = std::make_shared<TGmLabelTemplateInfo>();
        t->SetName(section);
        // Set after SetName, so the stored id replaces the Custom_Template that SetName gave. The
        // integer keeps only its low byte: 257 becomes 1.
        t->Id = static_cast<TGmLabelTemplate>(static_cast<unsigned char>(ini.ReadInteger(section, "id", 0)));
        t->Name = section;
        t->CountH = ini.ReadInteger(section, "nh", 0);
        t->CountV = ini.ReadInteger(section, "nv", 0);
        // Lengths go straight into the fields without unit conversion, as the inches SaveToIniFile
        // writes; a missing key gives 0.
        t->LabelHeight = ini.ReadFloat(section, "lh", 0);
        t->LabelWidth = ini.ReadFloat(section, "lw", 0);
        t->SpaceH = ini.ReadFloat(section, "sh", 0);
        t->SpaceV = ini.ReadFloat(section, "sv", 0);
        t->OffsetX = ini.ReadFloat(section, "ox", 0);
        t->OffsetY = ini.ReadFloat(section, "oy", 0);
        t->PageWidth = ini.ReadFloat(section, "pw", 0);
        t->PageHeight = ini.ReadFloat(section, "ph", 0);
        TGmPaperSize paper = TGmPaperSize::Custom;
        // A missing key reads as A4; a name GmPaperSizeFromName does not know gives Custom.
        if (!GmPaperSizeFromName(ini.ReadString(section, "ps", "A4"), paper))
            paper = TGmPaperSize::Custom;
        t->PaperSize = paper;
        t->Orientation = static_cast<TGmOrientation>(ini.ReadInteger(section, "o", 0));
        t->LabelShape = static_cast<TGmLabelShape>(ini.ReadInteger(section, "ls", 0));
        // The corner radius alone defaults to 0.1 rather than 0.
        t->CornerRadius = ini.ReadFloat(section, "cr", 0.1);
        m_items.push_back(std::move(t));
    }
}

void TGmLabelTemplateList::SaveToIniFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    ini.BeginUpdate(); // the whole list in one write
    // Every length is written in inches and narrowed from long double to double, under the same
    // keys LoadFromIniFile reads.
    auto f = [](long double v) { return static_cast<double>(v); };
    for (const auto& t : m_items) {
        const QString& s = t->Name;
        ini.WriteInteger(s, "id", t->Id);
        ini.WriteInteger(s, "nh", t->CountH);
        ini.WriteInteger(s, "nv", t->CountV);
        ini.WriteFloat(s, "lh", f(t->GetLabelHeight(gmInches)));
        ini.WriteFloat(s, "lw", f(t->GetLabelWidth(gmInches)));
        ini.WriteFloat(s, "sh", f(t->GetSpaceH(gmInches)));
        ini.WriteFloat(s, "sv", f(t->GetSpaceV(gmInches)));
        ini.WriteFloat(s, "ox", f(t->GetOffsetX(gmInches)));
        ini.WriteFloat(s, "oy", f(t->GetOffsetY(gmInches)));
        const TGmSize page = t->GetPageSize(gmInches);
        ini.WriteFloat(s, "pw", f(page.Width));
        ini.WriteFloat(s, "ph", f(page.Height));
        // Paper size is stored by name, which LoadFromIniFile turns back through
        // GmPaperSizeFromName.
        ini.WriteString(s, "ps", GmPaperSizeName(t->PaperSize));
        ini.WriteInteger(s, "o", t->Orientation);
        ini.WriteInteger(s, "ls", t->LabelShape);
        ini.WriteFloat(s, "cr", f(t->GetCornerRadius(gmInches)));
    }
    ini.EndUpdate();
}

// --- TGmLabelPrinter --------------------------------------------------------

TGmLabelPrinter::TGmLabelPrinter(QObject* parent)
    : QObject(parent), m_templates(std::make_unique<TGmLabelTemplateList>())
{
    // Starts on the first built-in template, watched through the list.
    m_listCurrent = m_templates->Watch(m_templates->GetTemplate(0));
}

TGmLabelPrinter::~TGmLabelPrinter() = default;

void TGmLabelPrinter::SetTemplate(TGmLabelTemplate value)
{
    m_template = value;
    // An id the list does not hold gives no template, so LabelsPerPage is 0 and DrawLabels draws
    // nothing. Any outside template is dropped.
    m_listCurrent = m_templates->Watch(m_templates->FindById(value));
    m_outsideCurrent = nullptr;
}

void TGmLabelPrinter::SetTemplateInfo(TGmLabelTemplateInfo* info)
{
    // A null pointer leaves the current template unchanged.
    if (!info)
        return;
    // One of the printer's own templates is watched like the ones chosen by id.
    m_listCurrent = m_templates->Watch(info);
    // A template from elsewhere is kept only as a raw pointer, so its owner must keep it alive
    // while the printer uses it.
    m_outsideCurrent = m_listCurrent.expired() ? info : nullptr;
}

TGmLabelTemplateInfo* TGmLabelPrinter::TemplateInfo() const
{
    // An outside template takes precedence over the watched list one.
    if (m_outsideCurrent)
        return m_outsideCurrent;
    // The list keeps the template alive; the lock only asks whether it still does.
    return m_listCurrent.lock().get();
}

int TGmLabelPrinter::LabelsPerPage() const
{
    const TGmLabelTemplateInfo* t = TemplateInfo();
    // Cells per sheet: 3 across and 8 down give 24; 0 with no template.
    return t ? t->CountH * t->CountV : 0;
}

void TGmLabelPrinter::DrawLabels(int count)
{
    // Without a preview an error box is shown and nothing is drawn.
    if (!m_preview) {
        ShowComponentError(this,
                           QStringLiteral("The \"Preview\" property must be set to a TGmPreview component"));
        return;
    }
    // Kept alive for the whole sheet, even if a card's handler reloads the list.
    const std::shared_ptr<TGmLabelTemplateInfo> listTemplate =
        m_outsideCurrent ? nullptr : m_listCurrent.lock();
    const TGmLabelTemplateInfo* t = m_outsideCurrent ? m_outsideCurrent : listTemplate.get();
    // A template with zero columns or rows draws nothing and leaves canvas and page untouched.
    if (!t || t->CountH == 0 || t->CountV == 0)
        return;

    TGmPreview* preview = m_preview;
    TGmCanvas* canvas = preview->Canvas();
    // Save and BeginUpdate are undone by Restore's destructor on every exit from here on. The
    // QPointer skips EndUpdate if the preview has been destroyed by then.
    canvas->Save();
    preview->BeginUpdate();
    // An exception from an event handler must not leave the preview frozen in
    // its update or the canvas in a card's state.
    struct Restore
    {
        TGmCanvas* canvas;
        QPointer<TGmPreview> preview;
        ~Restore()
        {
            canvas->Restore();
            if (preview)
                preview->EndUpdate();
        }
    } restore{canvas, preview};

    // Coordinates are taken from the page's edge, and any clip left over is removed before the
    // first label.
    canvas->SetCoordsRelativeTo(gmFromPage);
    canvas->RemoveClipRgn();
    TGmBrush scratchBrush;
    TGmPen scratchPen;

    if (BeforeDrawLabels)
        BeforeDrawLabels(this);
    // Cleared after BeforeDrawLabels, so a page request raised there has no effect.
    m_newPageRequested = false;

    // RoundRect takes the corner's diameter, twice the radius: 0.1 in gives 0.2 in.
    const long double d = 2 * t->CornerRadius;
    // Custom templates send their page size in inches and leave orientation as it is; named papers
    // set both paper and the template's orientation.
    if (t->PaperSize == TGmPaperSize::Custom) {
        preview->SetCustomPageSize(gmInches, static_cast<double>(t->PageWidth),
                                   static_cast<double>(t->PageHeight));
    } else {
        preview->SetPaperSize(t->PaperSize);
        preview->SetOrientation(t->Orientation);
    }

    const long double x0 = t->OffsetX, y0 = t->OffsetY;
    long double px = x0, py = y0;
    int column = 1, row = 1;
    const int lastColumn = t->CountH, lastRow = t->CountV;
    // slot counts cells passed, drawn counts labels drawn. The loop ends on drawn, so cells before
    // StartLabel move the position without counting: StartLabel 3 leaves the first two cells
    // empty.
    int slot = 0, drawn = 0;
    auto dbl = [](long double v) { return static_cast<double>(v); };

    while (drawn < count) {
        ++slot;
        long double h = t->LabelHeight, v = t->SpaceV;
        // Handlers may change a label's height and the spacing after it, but only when drawing by
        // columns; in row order the template's values hold.
        if (OnGetLabelHeight && DrawOrder == gmColumns) {
            TGmValue height(h), spacing(v);
            OnGetLabelHeight(this, drawn + 1, column, row, height, spacing);
            h = height.AsInches();
            v = spacing.AsInches();
        }
        const long double left = px, top = py, right = px + t->LabelWidth, bottom = py + h;

        if (slot >= StartLabel) {
            // The canvas brush and pen are swapped for the label ones only for the outline and
            // then put back, so the handler draws with the canvas's own.
            scratchBrush = canvas->Brush;
            scratchPen = canvas->Pen;
            canvas->Brush = LabelBrush;
            canvas->Pen = LabelPen;
            switch (t->LabelShape) {
            case gmLabelRoundRect:
                canvas->RoundRect(dbl(left), dbl(top), dbl(right), dbl(bottom), dbl(d), dbl(d), gmInches);
                break;
            case gmLabelEllipse:
                canvas->Ellipse(dbl(left), dbl(top), dbl(right), dbl(bottom), gmInches);
                break;
            default:
                canvas->Rectangle(dbl(left), dbl(top), dbl(right), dbl(bottom), gmInches);
                break;
            }
            canvas->Brush = scratchBrush;
            canvas->Pen = scratchPen;
            canvas->MarkLastObjectPreviewOnly();

            // Clipping to the label's shape keeps the handler's drawing inside it; the clip is
            // removed at the end of each label.
            if (ClipLabels) {
                switch (t->LabelShape) {
                case gmLabelRoundRect:
                    canvas->ClipRoundRect(dbl(left), dbl(top), dbl(right), dbl(bottom), dbl(d), dbl(d),
                                          gmInches);
                    break;
                case gmLabelEllipse:
                    canvas->ClipEllipse(dbl(left), dbl(top), dbl(right), dbl(bottom), gmInches);
                    break;
                default:
                    canvas->ClipRect(dbl(left), dbl(top), dbl(right), dbl(bottom), gmInches);
                    break;
                }
            }
            ++drawn;
            // Cleared right before the handler, so only a request made while this label is drawn
            // starts a new page.
            m_newPageRequested = false;
            if (OnDrawLabel) {
                const TGmValueRect rect(left, top, right, bottom);
                // The handler gets the 1-based count of labels drawn, not the slot number.
                OnDrawLabel(this, drawn, rect, canvas);
            }
            canvas->RemoveClipRgn();
        }

        // A new page follows the last cell or a request, but only while labels remain, so no blank
        // page trails. With 3 across, 2 down and 7 labels by rows, six cells fill, then the
        // seventh is first on page 2.
        const bool lastCell = column == lastColumn && row == lastRow;
        if ((lastCell || m_newPageRequested) && drawn < count) {
            preview->NewPage();
            px = x0;
            py = y0;
            column = 1;
            row = 1;
        } else if (DrawOrder == gmRows) {
            px += t->SpaceH;
            if (column == lastColumn) {
                px = x0;
                py += t->SpaceV;
                column = 1;
                ++row;
            } else {
                ++column;
            }
        } else {
            py += v;
            if (row == lastRow) {
                py = y0;
                px += t->SpaceH;
                ++column;
                row = 1;
            } else {
                ++row;
            }
        }
    }
}
