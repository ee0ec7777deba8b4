// Text assembly and conversion helpers (stateless).
//   AddSeparator(text, sep)        appends sep unless text is empty, already ends with
//                                  sep, or sep is empty.
//   AddStringStatus(text, item, sep) AddSeparator then item; an empty item changes nothing.
//   FormatProStatus / FormatProStatusEx  append the HTML fragments
//       "<span class =\"b\">%s:</span>%s<br/>", "<span class =\"b\">%s</span><br/>",
//       "<span class =\"b\">%s:</span>%s&nbsp&nbsp&nbsp&nbsp&nbsp".
//   FormatStringInt(fmt, n) / FormatStringInt2(fmt, a, b)  the placeholders %1 (and %2)
//       replaced by the numbers ("%d"); the format is outside text (language files),
//       so nothing else in it is interpreted.
//   SplitStringToInt(text, delims, values, count)  tokens of the first 1023 characters,
//       split at any delimiter, stored (_wtoi) into at most count entries.
//   FormatColorString2Int("RRGGBB")  red + green*256 + blue*65536; 0 unless 6 characters.
//   HexString2CharArr(hex, &data, size)  see the header of the function below.
//   ConvertGUID2Str(guid)          "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "basekit/foundation/core/BasekitExport.h"

#ifndef BASEKIT_GUID_DEFINED
#define BASEKIT_GUID_DEFINED
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
#endif

BASEKIT_API void AddSeparator(std::wstring& text, const std::wstring& separator);
BASEKIT_API void AddStringStatus(std::wstring& text, const std::wstring& item, const std::wstring& separator);
BASEKIT_API void FormatProStatus(std::wstring& html, const std::wstring& name, const std::wstring& value);
BASEKIT_API void FormatProStatus(std::wstring& html, const std::wstring& name);
BASEKIT_API void FormatProStatusEx(std::wstring& html, const std::wstring& name, const std::wstring& value);

// The pieces those lines are laid out from, for a caller that writes the value
// itself (escaped, say): the head "<span class =\"b\">name:</span>" and the tail,
// "<br/>" (endsLine) or the five "&nbsp". A text counts up to its first NUL, as a
// "%s" of it would (ProStatusText).
namespace prostatus {
inline std::wstring_view ProStatusText(const std::wstring& s) {
    return {s.c_str(), std::char_traits<wchar_t>::length(s.c_str())};
}
// Makes the text n characters longer in one step (its room doubles when it must
// grow) and returns where those characters go; the caller writes all of them.
[[gnu::always_inline]] inline wchar_t* Extend(std::wstring& html, std::size_t n) {
    const std::size_t at = html.size();
    if (html.capacity() < at + n) html.reserve(std::max(at + n, 2 * html.capacity()));
    html.resize(at + n);
    return html.data() + at;
}
// Appends the pieces in one step: the text grows once and each piece is copied.
inline void AppendPieces(std::wstring& html, std::initializer_list<std::wstring_view> pieces) {
    std::size_t n = 0;
    for (std::wstring_view p : pieces) n += p.size();
    wchar_t* out = Extend(html, n);
    for (std::wstring_view p : pieces) {
        std::memcpy(out, p.data(), p.size() * sizeof(wchar_t));
        out += p.size();
    }
}
inline constexpr std::wstring_view kOpen = L"<span class =\"b\">";
inline constexpr std::wstring_view kNameEnd = L":</span>";
inline constexpr std::wstring_view kLineEnd = L"<br/>";
inline constexpr std::wstring_view kSpaces = L"&nbsp&nbsp&nbsp&nbsp&nbsp";
inline void AppendHead(std::wstring& html, std::wstring_view name) {
    // The fixed pieces are copied with sizes known here, so they need no call.
    constexpr std::size_t open = kOpen.size(), end = kNameEnd.size();
    wchar_t* out = Extend(html, open + name.size() + end);
    std::memcpy(out, kOpen.data(), open * sizeof(wchar_t));
    std::memcpy(out + open, name.data(), name.size() * sizeof(wchar_t));
    std::memcpy(out + open + name.size(), kNameEnd.data(), end * sizeof(wchar_t));
}
inline void AppendTail(std::wstring& html, bool endsLine) { html.append(endsLine ? kLineEnd : kSpaces); }
// The whole line, value as given.
inline void AppendLine(std::wstring& html, std::wstring_view name, std::wstring_view value, bool endsLine) {
    AppendPieces(html, {kOpen, name, kNameEnd, value, endsLine ? kLineEnd : kSpaces});
}
}  // namespace prostatus
BASEKIT_API std::wstring FormatStringInt(const wchar_t* format, int number);
BASEKIT_API std::wstring FormatStringInt2(const wchar_t* format, int first, int second);
BASEKIT_API void SplitStringToInt(const wchar_t* text, const wchar_t* delimiters, uint32_t* values, int count);
BASEKIT_API int FormatColorString2Int(const std::wstring& colour);
// Blanks, CR, LF and tabs are dropped; n = half the remaining length. With a caller
// buffer (*data not null): 0 when size < n, else size = n. With *data null and n > 0:
// n + 1 bytes are allocated (freed by BASEKIT_Release), the last one 0, size = n.
// Each pair is one hex byte (a pair that is not hex gives 0). Result 1.
BASEKIT_API int HexString2CharArr(const wchar_t* hex, unsigned char** data, int& size);
BASEKIT_API std::wstring ConvertGUID2Str(const GUID& guid);
