/*
 * Wraps the platform code conversions for callers that pass raw pointers, optional lengths or
 * fixed buffers. The string-returning functions that take a length first turn it and the pointer
 * into a view; the buffer functions convert the whole text, then cut it to leave room for the
 * terminating zero. For ANSI and UTF-8 output the cut falls on a character boundary.
 */
#include "basekit/foundation/text/TextConvert.h"

#include <cstring>
#include <cwchar>

#include "platform/core/Codec.h"

namespace {

// A given length is an upper bound: a NUL before it ends the text early, so "ab" with length 5
// gives two bytes.
std::string_view Bytes(const char* text, int length) {
    if (!text) return {};
    return length < 0 ? std::string_view(text) : std::string_view(text, strnlen(text, static_cast<size_t>(length)));
}
std::wstring_view Wide(const wchar_t* text, int length) {
    if (!text) return {};
    return length < 0 ? std::wstring_view(text) : std::wstring_view(text, wcsnlen(text, static_cast<size_t>(length)));
}

// Longest prefix of at most `limit` bytes that ends on a character boundary.
size_t AnsiCut(const std::string& s, size_t limit) {
    if (s.size() <= limit) return s.size();
    size_t i = 0;
    // Walked from the start because a GBK trail byte can look like a lead byte or an ASCII
    // character. For bytes 41 D6 D0 and limit 2 the pair would end at 3, so the cut is 1.
    while (i < limit) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c >= 0x81 && c <= 0xFE && i + 1 < s.size() ? 2 : 1;  // GBK lead byte
        if (i + n > limit) break;
        i += n;
    }
    return i;
}

size_t Utf8Cut(const std::string& s, size_t limit) {
    if (s.size() <= limit) return s.size();
    // s[i] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. For C3 A9 with limit 1, A9 moves i back to 0.
    size_t i = limit;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// The bytes cut to fit buffer (bytes long) with its terminating zero; the count
// written with the zero.
int PutCut(const std::string& s, size_t (*cut)(const std::string&, size_t), char* buffer, int bytes) {
    // bytes must be at least 1, which the callers check; with 0 the limit would wrap to a huge
    // value.
    const size_t n = cut(s, static_cast<size_t>(bytes - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n + 1);
}

}  // namespace

int Utf8ToWideBuf(const char* text, wchar_t* buffer, int chars) {
    if (!text || !buffer || chars <= 0) return 0;
    std::wstring w = platform::Utf8ToWide(text);
    size_t n = w.size() < static_cast<size_t>(chars - 1) ? w.size() : static_cast<size_t>(chars - 1);
    std::wmemcpy(buffer, w.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n + 1);
}

int WideToAnsi(const wchar_t* text, char* buffer, int bytes) {
    if (!text || !buffer || bytes <= 0) return 0;
    return PutCut(platform::WideToAnsi(text), AnsiCut, buffer, bytes);
}

int WideToUtf8Buf(const wchar_t* text, char* buffer, int bytes) {
    if (!text || !buffer || bytes <= 0) return 0;
    return PutCut(platform::WideToUtf8(text), Utf8Cut, buffer, bytes);
}

std::wstring AnsiToWide(const char* text, int length) { return platform::AnsiToWide(Bytes(text, length)); }
std::wstring Utf8ToWide(const char* text, int length) { return platform::Utf8ToWide(Bytes(text, length)); }
std::string WideToAnsiStr(const wchar_t* text, int length) { return platform::WideToAnsi(Wide(text, length)); }
std::string WideToUtf8(const wchar_t* text, int length) { return platform::WideToUtf8(Wide(text, length)); }
std::string Utf8ToAnsi(const char* text, int length) { return platform::Utf8ToAnsi(Bytes(text, length)); }

int Utf8ToAnsiBuf(const char* text, char* buffer, int bytes) {
    if (!text || !buffer || bytes <= 0) return 0;
    std::string a = platform::Utf8ToAnsi(text);
    size_t n = AnsiCut(a, static_cast<size_t>(bytes - 1));
    std::memcpy(buffer, a.data(), n);
    buffer[n] = 0;
    // The length excludes the NUL and ignores the cut, so a result of bytes or more tells the
    // caller that text was left out.
    return static_cast<int>(a.size());
}

std::wstring UrlEncodeUtf8(const std::wstring& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string utf8 = platform::WideToUtf8(text);
    std::wstring out;
    out.reserve(utf8.size() * 3);
    // unsigned char keeps bytes from 0x80 up positive, so c >> 4 stays inside the hex table: C3
    // gives "%C3".
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<wchar_t>(c));
        } else if (c == ' ') {
            out.push_back(L'+');
        } else {
            out.push_back(L'%');
            out.push_back(static_cast<wchar_t>(hex[c >> 4]));
            out.push_back(static_cast<wchar_t>(hex[c & 15]));
        }
    }
    return out;
}
