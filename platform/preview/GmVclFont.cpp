#include "platform/preview/GmVclFont.h"

#include "platform/vcl/Graphics.h"

TGmFont GmFontFromTFont(const TFont& font)
{
    TGmFont f;
    f.Name = font.Name();
    // Height is exact where Size is rounded: a negative height is the
    // character height in pixels at 96 per inch.
    f.Size = font.Height() < 0 ? -font.Height() * 72.0 / TFont::PixelsPerInch : font.Size();
    f.Style = static_cast<unsigned>(font.Style()) & (gmFsBold | gmFsItalic | gmFsUnderline | gmFsStrikeOut);
    f.Color = ColorToQColor(font.Color());
    f.Charset = font.Charset();
    return f;
}
