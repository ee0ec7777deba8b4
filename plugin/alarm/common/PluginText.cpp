/*
 * Converts text between the plug-in's wide strings and fixed-size fields. Reads stop at the
 * field's size even without a NUL, and copies cut the text to fit and always end it.
 */
#include "plugin/alarm/common/PluginText.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "basekit/foundation/text/Language.h"
#include "platform/core/Codec.h"

namespace alarmplugin {

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

std::wstring AnsiField(const char* field, std::size_t size) {
    if (!field) return L"";
    // strnlen gives the full size when no NUL is found, so a completely filled field is read
    // without running past it.
    return platform::AnsiToWide(std::string_view(field, strnlen(field, size)));
}

std::wstring Utf8Field(const char* field, std::size_t size) {
    if (!field) return L"";
    return platform::Utf8ToWide(std::string_view(field, strnlen(field, size)));
}

void CopyToUtf16(char16_t* field, int units, const std::wstring& text) {
    if (!field || units <= 0) return;
    const std::u16string u = platform::WideToUtf16(text);
    // With 4 units and the text "ab" plus one character outside the BMP, u has 4 units and n
    // starts at 3; u[2] is a high surrogate, so n drops to 2 and the field holds "ab".
    std::size_t n = std::min<std::size_t>(u.size(), static_cast<std::size_t>(units - 1));
    // A surrogate pair is never cut in half.
    if (n > 0 && n < u.size() && u[n - 1] >= 0xD800 && u[n - 1] < 0xDC00) --n;
    std::memcpy(field, u.data(), n * sizeof(char16_t));
    field[n] = 0;
}

void CopyToWide(wchar_t* buffer, int units, const std::wstring& text) {
    if (!buffer || units <= 0) return;
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(units - 1));
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

std::wstring FromUtf16(const char16_t* field, int units) {
    if (!field || units <= 0) return L"";
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(units) && field[n]) ++n;
    return platform::Utf16ToWide(std::u16string_view(field, n));
}

}  // namespace alarmplugin
