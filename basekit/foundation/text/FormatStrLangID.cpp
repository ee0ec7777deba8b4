/*
 * Copies a text in one pass and swaps bracketed language ids for their texts; a fetched text goes
 * straight to the output and is not scanned for further placeholders.
 */
#include "basekit/foundation/text/FormatStrLangID.h"

#include "basekit/foundation/text/Language.h"
#include "platform/core/Text.h"

std::wstring FormatStrLangID(const std::wstring& text) {
    static const std::wstring_view kWord = L"LANGID=";
    std::wstring out;
    out.reserve(text.size());
    bool open = false;
    size_t start = 0;  // first character after the open bracket
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'[') {
            open = true;
            // In "[a[LANGID=5]" the second bracket moves start, so "[a" is lost but id 5 is still
            // found.
            start = i + 1;
        } else if (c == L']') {
            if (!open) {
                out += c;
                continue;
            }
            open = false;
            std::wstring_view inner(text.data() + start, i - start);
            if (inner.empty()) {
                out += L"[]";
            } else if (inner.size() >= kWord.size() && platform::EqualsNoCase(inner.substr(0, kWord.size()), kWord)) {
                out += CLanguage::GetInstance()->GetString(platform::ParseInt(inner.substr(kWord.size())));
            } else {
                out += L'[';
                out += inner;
                out += L']';
            }
        } else if (!open) {
            // Characters after an open bracket are held back until its "]" decides what becomes of
            // them.
            out += c;
        }
    }
    return out;
}
