/*
 * Collects small text builders and parsers: separated lists, status lines appended to an HTML
 * string, numbered placeholders, and decimal or hexadecimal input. The appending functions extend
 * the string they are given, so the order of calls is the order of the output. The hexadecimal
 * readers share HexPair, which turns bad digits into a value instead of reporting them.
 */
#include "basekit/foundation/text/TextHelpers.h"

#include <cwchar>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/core/Text.h"

void AddSeparator(std::wstring& text, const std::wstring& separator) {
    if (text.empty() || separator.empty()) return;
    // A separator already at the end is not doubled: "a;" with ";" stays "a;".
    if (text.size() >= separator.size() &&
        text.compare(text.size() - separator.size(), separator.size(), separator) == 0)
        return;
    text += separator;
}

void AddStringStatus(std::wstring& text, const std::wstring& item, const std::wstring& separator) {
    if (item.empty()) return;
    AddSeparator(text, separator);
    text += item;
}

// The lines are appended piece by piece; each text counts up to its first NUL, as
// a "%s" of it would.
void FormatProStatus(std::wstring& html, const std::wstring& name, const std::wstring& value) {
    using namespace prostatus;
    AppendLine(html, ProStatusText(name), ProStatusText(value), true);
}

void FormatProStatus(std::wstring& html, const std::wstring& name) {
    using namespace prostatus;
    AppendPieces(html, {kOpen, ProStatusText(name), L"</span>", kLineEnd});
}

void FormatProStatusEx(std::wstring& html, const std::wstring& name, const std::wstring& value) {
    using namespace prostatus;
    AppendLine(html, ProStatusText(name), ProStatusText(value), false);
}

namespace {
// Replaces %1 up to %count by the numbers, so "%2/%1" with 3 and 8 gives "8/3". One digit is read:
// "%12" becomes the first number followed by 2. With count 1, "%2" is copied as it stands.
std::wstring Positional(const wchar_t* format, int count, const int* numbers) {
    std::wstring out;
    if (!format) return out;
    for (const wchar_t* p = format; *p; ++p) {
        if (p[0] == L'%' && p[1] >= L'1' && p[1] < L'1' + count) {
            out += std::to_wstring(numbers[p[1] - L'1']);
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

int HexPair(wchar_t hi, wchar_t lo) {
    int h = HexDigit(hi), l = HexDigit(lo);
    // A bad first digit makes the pair 0 even when the second is good: "g7" gives 0, while "7g"
    // gives 7.
    if (h < 0) return 0;
    if (l < 0) return h;  // one hex digit reads as itself, like "%02X"
    return h * 16 + l;
}
}  // namespace

std::wstring FormatStringInt(const wchar_t* format, int number) { return Positional(format, 1, &number); }

std::wstring FormatStringInt2(const wchar_t* format, int first, int second) {
    int numbers[2] = {first, second};
    return Positional(format, 2, numbers);
}

// Runs of delimiters count as one, so "3,,5" fills two values. Entries beyond the numbers found
// keep their old content, and text after the first 1023 characters is ignored.
void SplitStringToInt(const wchar_t* text, const wchar_t* delimiters, uint32_t* values, int count) {
    if (!text || !values || count <= 0) return;
    std::wstring work(text, wcsnlen(text, 1023));
    std::wstring delims = delimiters ? delimiters : L"";
    int stored = 0;
    size_t i = 0;
    while (i < work.size() && stored < count) {
        while (i < work.size() && delims.find(work[i]) != std::wstring::npos) ++i;
        if (i >= work.size()) break;
        size_t j = i;
        while (j < work.size() && delims.find(work[j]) == std::wstring::npos) ++j;
        values[stored++] = static_cast<uint32_t>(platform::ParseInt(std::wstring_view(work).substr(i, j - i)));
        i = j;
    }
}

int FormatColorString2Int(const std::wstring& colour) {
    if (colour.size() != 6) return 0;
    int r = HexPair(colour[0], colour[1]);
    int g = HexPair(colour[2], colour[3]);
    int b = HexPair(colour[4], colour[5]);
    // Red takes the lowest byte, as in a Windows COLORREF: "FF8000" gives 255 + 128 * 256 + 0 =
    // 33023.
    return r + g * 256 + b * 65536;
}

int HexString2CharArr(const wchar_t* hex, unsigned char** data, int& size) {
    std::wstring digits;
    if (hex)
        for (const wchar_t* p = hex; *p; ++p)
            if (*p != L' ' && *p != L'\r' && *p != L'\n' && *p != L'\t') digits.push_back(*p);
    // An unpaired last digit is dropped: "0A 1B 2" gives the two bytes 10 and 27.
    int n = static_cast<int>(digits.size() / 2);
    if (!data) return 0;
    unsigned char* buffer = *data;
    if (buffer) {
        // For a caller's buffer, size comes in as its capacity and goes out as the byte count; if
        // it is too small, nothing is changed.
        if (size < n) return 0;
        size = n;
    } else if (n > 0) {
        // The extra byte holds a terminating zero that size does not count. The new buffer passes
        // to the caller through data.
        buffer = static_cast<unsigned char*>(BasekitAllocArray(static_cast<size_t>(n) + 1));
        if (!buffer) return 0;
        buffer[n] = 0;
        *data = buffer;
        size = n;
    }
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<unsigned char>(HexPair(digits[2 * i], digits[2 * i + 1]));
    return 1;
}

std::wstring ConvertGUID2Str(const GUID& g) {
    // The first two bytes of Data4 form the fourth group and the other six the last; no braces are
    // added.
    return platform::Format(L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                            g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                            g.Data4[7]);
}
