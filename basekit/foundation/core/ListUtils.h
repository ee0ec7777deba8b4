// Splitting of separated lists (each rule differs on empty pieces).
//   SplitToIntVector(text, sep, out)  appends every non-empty piece as an integer
//                                      (_wtoi rule: 0 when no digits).
//   SplitToIntSet(text, sep, out)     the same into a set (8-bit form: ANSI text).
//   SplitString(text, sep, out)       8-bit: every piece, empty ones and the last one
//                                      included.
//   SplitStringW(text, sep, out)      wide: every piece, empty ones included, the last
//                                      only when it is not empty.
//   ConcatTextFields(count, text1, width1, ...)  each text up to its NUL, at most width
//                                      characters (width -1: up to the NUL).
// An empty separator yields the whole text as one piece.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "basekit/foundation/core/BasekitExport.h"

BASEKIT_API void SplitToIntVector(std::wstring_view text, std::wstring_view separator, std::vector<int>& out);
BASEKIT_API void SplitToIntSet(std::wstring_view text, std::wstring_view separator, std::set<int>& out);
BASEKIT_API void SplitToIntSet(std::string_view ansiText, std::string_view separator, std::set<int>& out);
BASEKIT_API void SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& out);
BASEKIT_API void SplitStringW(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& out);
BASEKIT_API std::string ConcatTextFields(int count, ...);
