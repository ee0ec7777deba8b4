/*
 * Converts colours to and from comma-separated decimal text.
 */
#include "basekit/foundation/theme/ColorText.h"

#include "platform/core/Text.h"

COLORREF DecodeColorText(const std::wstring& text) {
    int parts[3] = {0, 0, 0};
    int n = 0;
    size_t start = 0;
    while (n < 3 && start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos) comma = text.size();
        if (comma > start) {
            const int64_t v = platform::ParseInt64(std::wstring_view(text).substr(start, comma - start));
            // Masking as unsigned also wraps negative numbers: -1 becomes 255.
            parts[n++] = static_cast<int>(static_cast<uint64_t>(v) & 0xFF);
        }
        // After the last piece start is size + 1, which ends the loop; an empty text passes once
        // without storing anything.
        start = comma + 1;
    }
    return RGB(parts[0], parts[1], parts[2]);
}

std::wstring EncodeColorText(COLORREF color) {
    return platform::Format(L"%d,%d,%d", GetRValue(color), GetGValue(color), GetBValue(color));
}
