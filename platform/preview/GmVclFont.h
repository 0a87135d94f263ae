#pragma once

#include "platform/preview/GmCanvas.h"

class TFont;

// The canvas font for a class-library font (a memo's, a font dialog's):
// name, size in points, style bits, colour (system colours resolved) and charset.
TGmFont GmFontFromTFont(const TFont& font);
