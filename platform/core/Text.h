// String helpers with Windows/MFC semantics, independent of the process locale.
//
// Format / FormatV: printf-style formatting as MFC CString::Format does it, always
// in the C locale (Qt sets the process locale; numbers must not follow it).
//   wide format:   %s  takes const wchar_t*   %S takes const char* (ANSI code page)
//                  %c  takes wchar_t          %C takes char
//   narrow format: %s  takes const char*      %S takes const wchar_t*
//   both: %d %i %u %x %X %o %e %E %f %g %G %a %p %%, flags "-+ #0", width and
//   precision (also "*"), length h hh l ll z j t L, and I64 / I32 / I (pointer size):
//   "%I64d" reads a 64-bit value. %n is never written (ignored). A null string
//   argument prints "(null)".
//
// AppendFormatAscii: the same formatting for the plain cases only, appended to an
// 8-bit string without temporaries: text below 0x80, %%, and %d %i %u %x %X (length
// none, l, ll or I64), %s %S (a null string prints "(null)") and %c %C without
// flags, width or precision, where every character printed is below 0x80 (so any
// code page gives the same bytes). Anything else returns false with `out` as it
// was and `args` partly read (pass a copy, then fall back to FormatV).
//
// Parsing like _wtoi/_wtol/_wtoi64/_wtof/atoi/atof: leading blanks, an optional
// sign, then digits; 0 when there are none; integers clamp at the type's range.
// The float parse is strtod in the C locale.
//
// Left/Mid/Right clamp every index and count and never throw. Trim* remove
// blanks (space, tab, CR, LF, VT, FF) or the given characters. CompareNoCase /
// EqualsNoCase fold ASCII letters only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Export.h"

namespace platform {

PLATFORM_CORE_API std::wstring Format(const wchar_t* fmt, ...);
PLATFORM_CORE_API std::wstring FormatV(const wchar_t* fmt, va_list args);
PLATFORM_CORE_API std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
PLATFORM_CORE_API std::string FormatV(const char* fmt, va_list args);
// Appends what Format(fmt, ...) gives to `out` (no temporary text).
PLATFORM_CORE_API void AppendFormat(std::wstring& out, const wchar_t* fmt, ...);
// Appends what Format(L"%.<precision>f", value) gives, without reading a format.
PLATFORM_CORE_API void AppendFixed(std::wstring& out, double value, int precision);
PLATFORM_CORE_API bool AppendFormatAscii(std::string& out, const wchar_t* fmt, va_list args);
PLATFORM_CORE_API bool AppendFormatAscii(std::string& out, const char* fmt, va_list args);

PLATFORM_CORE_API int ParseInt(std::wstring_view s);
PLATFORM_CORE_API int ParseInt(std::string_view s);
PLATFORM_CORE_API int64_t ParseInt64(std::wstring_view s);
PLATFORM_CORE_API int64_t ParseInt64(std::string_view s);
PLATFORM_CORE_API double ParseDouble(std::wstring_view s);
PLATFORM_CORE_API double ParseDouble(std::string_view s);
// Null-safe forms with the CRT names' behaviour.
inline int WToI(const wchar_t* s) { return s ? ParseInt(std::wstring_view(s)) : 0; }
inline double WToF(const wchar_t* s) { return s ? ParseDouble(std::wstring_view(s)) : 0.0; }
inline int AToI(const char* s) { return s ? ParseInt(std::string_view(s)) : 0; }
inline double AToF(const char* s) { return s ? ParseDouble(std::string_view(s)) : 0.0; }

template <class S>
S Left(const S& s, long long count) {
    if (count <= 0) return S();
    return s.substr(0, static_cast<size_t>(count) < s.size() ? static_cast<size_t>(count) : s.size());
}
template <class S>
S Right(const S& s, long long count) {
    if (count <= 0) return S();
    size_t n = static_cast<size_t>(count) < s.size() ? static_cast<size_t>(count) : s.size();
    return s.substr(s.size() - n);
}
template <class S>
S Mid(const S& s, long long first) {
    if (first < 0) first = 0;
    if (static_cast<unsigned long long>(first) >= s.size()) return S();
    return s.substr(static_cast<size_t>(first));
}
template <class S>
S Mid(const S& s, long long first, long long count) {
    if (first < 0) first = 0;
    if (count <= 0 || static_cast<unsigned long long>(first) >= s.size()) return S();
    return s.substr(static_cast<size_t>(first), static_cast<size_t>(count));
}

PLATFORM_CORE_API std::wstring TrimLeft(std::wstring_view s);
PLATFORM_CORE_API std::wstring TrimRight(std::wstring_view s);
PLATFORM_CORE_API std::wstring Trim(std::wstring_view s);
PLATFORM_CORE_API std::wstring Trim(std::wstring_view s, std::wstring_view chars);
PLATFORM_CORE_API std::string TrimLeft(std::string_view s);
PLATFORM_CORE_API std::string TrimRight(std::string_view s);
PLATFORM_CORE_API std::string Trim(std::string_view s);
PLATFORM_CORE_API std::string Trim(std::string_view s, std::string_view chars);

PLATFORM_CORE_API int CompareNoCase(std::wstring_view a, std::wstring_view b);
PLATFORM_CORE_API int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return CompareNoCase(a, b) == 0; }
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
PLATFORM_CORE_API std::wstring ToLowerAscii(std::wstring_view s);
PLATFORM_CORE_API std::string ToLowerAscii(std::string_view s);
PLATFORM_CORE_API std::wstring ToUpperAscii(std::wstring_view s);
PLATFORM_CORE_API std::string ToUpperAscii(std::string_view s);

// Replaces every occurrence of `from` (non-empty) with `to`; returns the count.
PLATFORM_CORE_API int ReplaceAll(std::wstring& s, std::wstring_view from, std::wstring_view to);
PLATFORM_CORE_API int ReplaceAll(std::string& s, std::string_view from, std::string_view to);

}  // namespace platform
