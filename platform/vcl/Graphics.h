#pragma once

// Colours and fonts of the class library: colours are signed 32-bit numbers
// ($00BBGGRR for plain colours, the high byte $FF plus an index for the
// desktop's system colours), fonts are objects whose published properties are
// what the program's files store.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <cstdint>

using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

// System colours: the desktop's colour for a role, resolved when painted.
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// Plain colours ($00BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour as painted now: system colours come from the application palette.
QColor ColorToQColor(TColor color);
// A plain colour number for a QColor (alpha ignored).
TColor QColorToColor(const QColor& color);
// "clRed", "clInfoBk", ... for colours that have a name.
bool ColorToIdent(TColor color, QString& ident);
// The colour of a name, compared without regard to case.
bool IdentToColor(const QString& ident, TColor& color);
// The name when there is one, otherwise "$00BBGGRR" (eight hex digits).
QString ColorToString(TColor color);
// A name, "$hex" or a decimal number; false when it is none of these.
bool StringToColor(const QString& text, TColor& color);

// Font of a control or of a drawing: the class library's font object.
// Size (points) and Height (pixels at 96 per inch, negative for the character
// height) are two views of one value; setting either changes both.
class TFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

public:
    enum TFontPitch
    {
        fpDefault,
        fpVariable,
        fpFixed
    };
    Q_ENUM(TFontPitch)
    enum TFontStyle
    {
        fsBold = 0x1,
        fsItalic = 0x2,
        fsUnderline = 0x4,
        fsStrikeOut = 0x8
    };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    static constexpr int DEFAULT_CHARSET = 1;
    static constexpr int PixelsPerInch = 96;

    explicit TFont(QObject* parent = nullptr);

    int Charset() const { return charset_; }
    void SetCharset(int value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Height() const { return height_; }
    void SetHeight(int value);
    QString Name() const { return name_; }
    void SetName(const QString& value);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch value);
    int Size() const;
    void SetSize(int value);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value);

    // Copies every property from another font (one Changed signal).
    void Assign(const TFont& other);
    // The font as Qt draws it (size in points).
    QFont ToQFont() const;
    // Takes family, size and style from a Qt font; colour and charset stay.
    void AssignQFont(const QFont& font);

signals:
    void Changed();

private:
    void Change();

    int charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = -11;
    QString name_ = QStringLiteral("MS Sans Serif");
    TFontPitch pitch_ = fpDefault;
    TFontStyles style_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

// Shows a font on a widget: family, size, style and text colour.
void ApplyFontToWidget(const TFont& font, class QWidget* widget);
