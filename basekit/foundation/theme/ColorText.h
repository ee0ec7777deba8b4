// Colour values written as text in the theme files: "red,green,blue" decimal numbers.
//   DecodeColorText(text)  the text is cut at commas, empty pieces skipped; the first
//                          three pieces are red, green and blue, each read as a decimal
//                          number (leading blanks and a sign allowed, the fraction and
//                          anything after the digits dropped, no digits: 0) and reduced
//                          to its low 8 bits; missing pieces count 0, further pieces
//                          are ignored. "300,0,0" is red 44, "12.9,0,0" red 12.
//   EncodeColorText(c)     "%d,%d,%d" of red, green and blue.
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/theme/DrawHelpers.h"

BASEKIT_API COLORREF DecodeColorText(const std::wstring& text);
BASEKIT_API std::wstring EncodeColorText(COLORREF color);
