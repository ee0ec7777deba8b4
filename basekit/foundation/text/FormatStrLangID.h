// FormatStrLangID: replaces every "[LANGID=<number>]" placeholder of a text (the
// word in any letter case) by the language text of that id. Other bracketed texts
// and "[]" stay; a "]" without "[" stays; a later "[" forgets an earlier open one;
// an unclosed "[" is dropped with everything after it.
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

BASEKIT_API std::wstring FormatStrLangID(const std::wstring& text);
