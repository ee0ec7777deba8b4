// Texts of request result codes through the language table.
//   GETErrorString(code)  the text whose id the code table gives (10534 for every
//                         code not listed, 0 included).
//   IDIRErrorString(code) text 10525 directly followed by GETErrorString(code).
//   ErrorTextId(code)     the id alone.
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

BASEKIT_API int ErrorTextId(int code);
BASEKIT_API std::wstring GETErrorString(int code);
BASEKIT_API std::wstring IDIRErrorString(int code);
