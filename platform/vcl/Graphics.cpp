/*
 * Converts the class library's colors and fonts to Qt and back. A TColor is either packed RGB with
 * red in the low byte or, when its top byte is 0xFF, a palette index resolved by SystemColor;
 * clNone and clDefault are handled before both. Names and "$"-prefixed hex text convert through
 * kNamedColors, with decimal as a last resort. TFont keeps a negative pixel height, converts it to
 * points through PixelsPerInch, and emits Changed on each effective change; ToQFont and
 * AssignQFont bridge to QFont, and ApplyFontToWidget puts both font and color on a widget.
 */
#include "platform/vcl/Graphics.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <array>
#include <cmath>

namespace {

struct NamedColor
{
    TColor color;
    const char* name;
};

// Searched in order, and the first match wins, so if two names share a value ColorToIdent returns
// the earlier one.
constexpr std::array<NamedColor, 43> kNamedColors{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

QPalette AppPalette()
{
    // Without a QApplication a default-constructed QPalette is used, so conversions still return a
    // color before the application exists.
    return qApp ? QApplication::palette() : QPalette();
}

// Maps the low byte of a system color to a palette role; indices 10 and 11 share Mid, and any
// index past 24 gives black.
QColor SystemColor(int index)
{
    const QPalette pal = AppPalette();
    switch (index) {
    case 0:
        return pal.color(QPalette::Button); // scroll bar
    case 1:
        return pal.color(QPalette::Dark); // desktop
    case 2:
        return pal.color(QPalette::Active, QPalette::Highlight);
    case 3:
        return pal.color(QPalette::Inactive, QPalette::Highlight);
    case 4:
        return pal.color(QPalette::Window);
    case 5:
        return pal.color(QPalette::Base);
    case 6:
        return pal.color(QPalette::Shadow);
    case 7:
        return pal.color(QPalette::WindowText);
    case 8:
        return pal.color(QPalette::Text);
    case 9:
        return pal.color(QPalette::Active, QPalette::HighlightedText);
    case 10:
    case 11:
        return pal.color(QPalette::Mid);
    case 12:
        return pal.color(QPalette::Dark);
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button);
    case 16:
        return pal.color(QPalette::Dark);
    case 17:
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return pal.color(QPalette::ButtonText);
    case 19:
        return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20:
        return pal.color(QPalette::Light);
    case 21:
        return pal.color(QPalette::Shadow);
    case 22:
        return pal.color(QPalette::Midlight);
    case 23:
        return pal.color(QPalette::ToolTipText);
    case 24:
        return pal.color(QPalette::ToolTipBase);
    default:
        return QColor(Qt::black);
    }
}

} // namespace

QColor ColorToQColor(TColor color)
{
    // Both special values are tested before the top-byte check, so they keep their meaning
    // whatever their bits are.
    if (color == clNone)
        return QColor(Qt::transparent);
    if (color == clDefault)
        return AppPalette().color(QPalette::Text);
    const auto bits = static_cast<std::uint32_t>(color);
    // Example: 0xFF00000F has top byte 0xFF, so it is index 15, the Button role.
    if ((bits & 0xFF000000u) == 0xFF000000u)
        return SystemColor(static_cast<int>(bits & 0xFFu));
    // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

TColor QColorToColor(const QColor& color)
{
    // Non-RGB specs are converted first and alpha is dropped, so a transparent color comes back as
    // 0 and a system color comes back as plain RGB.
    const QColor rgb = color.toRgb();
    return static_cast<TColor>(static_cast<std::uint32_t>(rgb.red()) |
                               (static_cast<std::uint32_t>(rgb.green()) << 8) |
                               (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

bool ColorToIdent(TColor color, QString& ident)
{
    for (const auto& entry : kNamedColors) {
        if (entry.color == color) {
            ident = QString::fromLatin1(entry.name);
            return true;
        }
    }
    return false;
}

bool IdentToColor(const QString& ident, TColor& color)
{
    for (const auto& entry : kNamedColors) {
        // Case is ignored, so "clred" matches "clRed".
        if (ident.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            color = entry.color;
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    // Eight zero-padded hex digits in upper case: 0xABCDEF gives "$00ABCDEF".
    return QStringLiteral("$%1").arg(static_cast<std::uint32_t>(color), 8, 16, QLatin1Char('0')).toUpper();
}

bool StringToColor(const QString& text, TColor& color)
{
    if (IdentToColor(text, color))
        return true;
    bool ok = false;
    // Hex after "$" is parsed unsigned, so "$FF00000F" reaches a system color; on any failure
    // color keeps its old value.
    if (text.startsWith(QLatin1Char('$'))) {
        const quint32 value = text.mid(1).toUInt(&ok, 16);
        if (ok)
            color = static_cast<TColor>(value);
        return ok;
    }
    const int value = text.toInt(&ok, 10);
    if (ok)
        color = value;
    return ok;
}

TFont::TFont(QObject* parent) : QObject(parent) {}

void TFont::Change()
{
    emit Changed();
}

void TFont::SetCharset(int value)
{
    // Only the low byte is kept: 300 becomes 44.
    value &= 0xFF;
    if (value != charset_) {
        charset_ = value;
        Change();
    }
}

void TFont::SetColor(TColor value)
{
    if (value != color_) {
        color_ = value;
        Change();
    }
}

void TFont::SetHeight(int value)
{
    if (value != height_) {
        height_ = value;
        Change();
    }
}

void TFont::SetName(const QString& value)
{
    if (value != name_) {
        name_ = value;
        Change();
    }
}

void TFont::SetPitch(TFontPitch value)
{
    if (value != pitch_) {
        pitch_ = value;
        Change();
    }
}

// Example, if PixelsPerInch is 96: height -13 gives -9.75, rounded to -10, negated to 10 points.
int TFont::Size() const
{
    // Points from the character height, rounded like the class library does.
    return -static_cast<int>(std::lround(height_ * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int value)
{
    // At 96 pixels per inch, 10 points gives -lround(13.33) = -13; going through SetHeight,
    // Changed fires only when the height differs.
    SetHeight(-static_cast<int>(std::lround(value * static_cast<double>(PixelsPerInch) / 72.0)));
}

void TFont::SetStyle(TFontStyles value)
{
    if (value != style_) {
        style_ = value;
        Change();
    }
}

void TFont::Assign(const TFont& other)
{
    if (&other == this)
        return;
    // Fields are copied directly, so one Changed is emitted for the whole copy, even when nothing
    // differed.
    charset_ = other.charset_;
    color_ = other.color_;
    height_ = other.height_;
    name_ = other.name_;
    pitch_ = other.pitch_;
    style_ = other.style_;
    Change();
}

QFont TFont::ToQFont() const
{
    QFont font(name_);
    const int size = Size();
    // A zero or negative size (from a zero or positive height) falls back to 8 points.
    font.setPointSize(size > 0 ? size : 8);
    font.setBold(style_.testFlag(fsBold));
    font.setItalic(style_.testFlag(fsItalic));
    font.setUnderline(style_.testFlag(fsUnderline));
    font.setStrikeOut(style_.testFlag(fsStrikeOut));
    // Variable or default pitch leaves QFont's own setting alone.
    if (pitch_ == fpFixed)
        font.setFixedPitch(true);
    return font;
}

void TFont::AssignQFont(const QFont& font)
{
    name_ = font.family();
    // A pixel-sized QFont reports a point size of -1, so its pixels are turned into points
    // instead.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / PixelsPerInch;
    // Points are rounded to whole numbers first, matching SetSize: 10.5 points becomes 11 and, at
    // 96 per inch, height -15.
    height_ = -static_cast<int>(std::lround(std::lround(points) * static_cast<double>(PixelsPerInch) / 72.0));
    TFontStyles style;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    // Charset, color and pitch are not taken from the QFont and keep their values; a single
    // Changed follows.
    style_ = style;
    Change();
}

void ApplyFontToWidget(const TFont& font, QWidget* widget)
{
    if (!widget)
        return;
    widget->setFont(font.ToQFont());
    QPalette pal = widget->palette();
    const QColor color = ColorToQColor(font.Color());
    // The font color goes into the window-text, text and button-text roles, while the palette's
    // other roles stay as they were.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::ButtonText, color);
    widget->setPalette(pal);
}
