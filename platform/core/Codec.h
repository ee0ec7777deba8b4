// Text conversions. Wide text is std::wstring (UTF-32 wchar_t on Linux); 8-bit
// text is std::string, either UTF-8 or the ANSI code page. The ANSI code page is
// GBK (CP936) unless SetAnsiCodePage() names another iconv encoding.
// Invalid input never throws: a bad UTF-8 or ANSI sequence becomes U+FFFD in wide
// text, and a character the target 8-bit encoding lacks becomes '?'.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Export.h"

namespace platform {

PLATFORM_CORE_API std::wstring Utf8ToWide(std::string_view s);
PLATFORM_CORE_API std::string WideToUtf8(std::wstring_view s);
// WideToUtf8 appended to `out` (a caller that builds a line reuses its buffer).
PLATFORM_CORE_API void AppendWideAsUtf8(std::string& out, std::wstring_view s);
PLATFORM_CORE_API std::wstring AnsiToWide(std::string_view s);
PLATFORM_CORE_API std::string WideToAnsi(std::wstring_view s);
PLATFORM_CORE_API std::string Utf8ToAnsi(std::string_view s);
PLATFORM_CORE_API std::string AnsiToUtf8(std::string_view s);
PLATFORM_CORE_API std::wstring Utf16ToWide(std::u16string_view s);
PLATFORM_CORE_API std::u16string WideToUtf16(std::wstring_view s);
// Any iconv encoding name to and from wide text.
PLATFORM_CORE_API std::wstring DecodeText(std::string_view s, const char* encoding);
PLATFORM_CORE_API std::string EncodeText(std::wstring_view s, const char* encoding);

// True when the bytes are well-formed UTF-8.
PLATFORM_CORE_API bool IsValidUtf8(std::string_view s);

// The ANSI code page (iconv name); "GBK" by default.
PLATFORM_CORE_API void SetAnsiCodePage(const char* iconvName);
PLATFORM_CORE_API std::string GetAnsiCodePage();

}  // namespace platform
