/*
 * Joins texts of the language table into the refusals and description lines used by the dialog
 * bodies, and tests typed numbers against their limits.
 */
#include "termdesk/dialogs/bodies/BodyTexts.h"

#include "basekit/foundation/text/Language.h"
#include "platform/core/Text.h"

std::wstring BodyText(int id) { return CLanguage::GetInstance()->GetString(id); }

InputRefusal EmptyFieldRefusal(int labelId, int focusId) { return {BodyText(labelId) + BodyText(12703), focusId}; }

InputRefusal RangeRefusal(int labelId, long long minimum, long long maximum, int focusId) {
    return {BodyText(labelId) + BodyText(12702) + platform::Format(L"%lld~%lld", minimum, maximum), focusId};
}

bool IsDecimalInRange(const std::wstring& text, long long minimum, long long maximum) {
    if (text.empty()) return false;
    long long value = 0;  // stays <= maximum, so value * 10 cannot overflow
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
        // Tested after each digit, so a long run of digits ends early: with maximum 65535,
        // "655360" stops at 65536.
        if (value > maximum) return false;
    }
    return value >= minimum;
}

InputCheck CheckBounds(const std::wstring& text, long long minimum, long long maximum, int labelId) {
    // Unlike IsDecimalInRange this accepts trailing text, and its refusal leaves focusId at 0.
    long long value = platform::ParseInt64(std::wstring_view(text));
    if (value < minimum || value > maximum) return RangeRefusal(labelId, minimum, maximum);
    return std::nullopt;
}

std::wstring DescribeLine(const std::wstring& label, const std::wstring& value) {
    return label + L":" + value + L";\r\n";
}
