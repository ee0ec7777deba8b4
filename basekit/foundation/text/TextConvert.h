// Text conversions between wide text (UTF-16 in the system's terms), UTF-8 and the
// ANSI code page (GBK unless platform::SetAnsiCodePage names another). Null input
// gives empty results (or 0); invalid sequences are replaced, never thrown. A length
// of -1 means up to the NUL.
//   Utf8ToWideBuf / WideToAnsi / WideToUtf8Buf (text, buffer, size): characters or
//     bytes written including the NUL (the text is cut to the buffer); 0 for null.
//   Utf8ToAnsiBuf (text, buffer, bytes): at most bytes-1 bytes (never half a
//     character) and a NUL; returns the full length of the converted text.
//   UrlEncodeUtf8: application/x-www-form-urlencoded over UTF-8 (letters, digits and
//     "*-._" kept, blank -> '+', every other byte -> %XX upper case).
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

BASEKIT_API int Utf8ToWideBuf(const char* text, wchar_t* buffer, int chars);
BASEKIT_API int WideToAnsi(const wchar_t* text, char* buffer, int bytes);
BASEKIT_API int WideToUtf8Buf(const wchar_t* text, char* buffer, int bytes);
BASEKIT_API std::wstring AnsiToWide(const char* text, int length = -1);
BASEKIT_API std::wstring Utf8ToWide(const char* text, int length = -1);
BASEKIT_API std::string WideToAnsiStr(const wchar_t* text, int length = -1);
BASEKIT_API std::string WideToUtf8(const wchar_t* text, int length = -1);
BASEKIT_API std::string Utf8ToAnsi(const char* text, int length = -1);
BASEKIT_API int Utf8ToAnsiBuf(const char* text, char* buffer, int bytes);
BASEKIT_API std::wstring UrlEncodeUtf8(const std::wstring& text);
