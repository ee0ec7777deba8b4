/*
 * Sorts cell texts by what they look like: a number, a date-time of fixed layout, or plain text in
 * the locale's order. There are two ways in. CompareListTexts parses both texts on each call,
 * while MakeListSortKeys parses each text once and StableOrderByKeys then sorts indices by those
 * keys. Both cut a text to kCellRead characters and share the classifier, the parsers and the
 * collator of the thread.
 */
#include "termdesk/controls/ListSortKey.h"

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <numeric>

#include <QCollator>
#include <QLocale>

#include "platform/ui/Text.h"

namespace {

constexpr size_t kCellRead = 255;

// One collator a thread, built on first use with the default locale of that moment; a later change
// of the default locale does not reach it.
QCollator& Collator() {
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Digits with at most one dot, no sign and no exponent. Empty text and a lone "." pass too and
// count as 0, while "-5" is sorted as text.
bool IsNumberText(const std::wstring& t) {
    int dots = 0;
    for (wchar_t c : t) {
        if (c == L'.') {
            if (++dots > 1) return false;
        } else if (!IsDigit(c)) {
            return false;
        }
    }
    return true;
}

// Checks the layout "dd-dd-dd dd:dd:dd" only, not the ranges: "99-99-99 99:99:99" passes.
bool IsDateTimeText(const std::wstring& t) {
    if (t.size() != 17) return false;
    for (size_t i = 0; i < 17; ++i) {
        const wchar_t c = t[i];
        switch (i) {
            case 2: case 5: if (c != L'-') return false; break;
            case 8: if (c != L' ') return false; break;
            case 11: case 14: if (c != L':') return false; break;
            default: if (!IsDigit(c)) return false;
        }
    }
    return true;
}

// The fields start at 0, 3, 6, 9, 12 and 15: "24-01-05 10:20:30" gives 24, 1, 5, 10, 20, 30. A
// short text gives 0 for the fields it lacks; the size test keeps substr from throwing.
void DateFields(const std::wstring& t, int out[6]) {
    for (int f = 0; f < 6; ++f) {
        const size_t at = static_cast<size_t>(f) * 3;
        out[f] = at < t.size() ? LeadingInt(t.substr(at, 2)) : 0;
    }
}

template <typename T>
int Sign(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Reads both texts as the given kind, even if b is of another one. Date-times are decided by the
// leftmost field that differs.
int CompareKinded(ListTextKind kind, const std::wstring& a, const std::wstring& b) {
    switch (kind) {
        case ListTextKind::Number: return Sign(LeadingDouble(a), LeadingDouble(b));
        case ListTextKind::DateTime: {
            int fa[6], fb[6];
            DateFields(a, fa);
            DateFields(b, fb);
            for (int f = 0; f < 6; ++f)
                if (fa[f] != fb[f]) return fa[f] < fb[f] ? -1 : 1;
            return 0;
        }
        case ListTextKind::Text: break;
    }
    const int r = Collator().compare(platform::ui::ToQString(a), platform::ui::ToQString(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

ListTextKind ClassifyListText(const std::wstring& text) {
    if (IsNumberText(text)) return ListTextKind::Number;
    if (IsDateTimeText(text)) return ListTextKind::DateTime;
    return ListTextKind::Text;
}

double LeadingDouble(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    std::string ascii;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ascii += static_cast<char>(text[i++]);
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ascii += static_cast<char>(text[i++]), ++digits;
    if (i < text.size() && text[i] == L'.') {
        ascii += '.';
        ++i;
        while (i < text.size() && IsDigit(text[i])) ascii += static_cast<char>(text[i++]), ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only with a digit behind it: "12e3" is 12000, but "12e" and "12e+" stay
    // 12.
    if (i + 1 < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) exp += static_cast<char>(text[j++]);
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) exp += static_cast<char>(text[j++]);
            ascii += exp;
        }
    }
    double value = 0;
    const char* begin = ascii.data();
    // from_chars accepts a leading minus but no plus, so the plus is skipped.
    if (*begin == '+') ++begin;
    std::from_chars(begin, ascii.data() + ascii.size(), value);
    return value;
}

int LeadingInt(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + (text[i++] - L'0');
        // The cap is one above the largest int so that -2147483648 can still be reached; the clamp
        // below brings the positive side down to 2147483647.
        if (value > 2147483648LL) value = 2147483648LL;  // saturates instead of overflowing
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL));
}

int CompareListTexts(const std::wstring& a, const std::wstring& b, bool ascending) {
    const std::wstring ta = a.substr(0, kCellRead);
    const std::wstring tb = b.substr(0, kCellRead);
    // "10" against "abc" compares as numbers, 10 with 0, but "abc" against "10" compares as text.
    // Over mixed kinds this is no strict order, so such a list is sorted by keys instead.
    const ListTextKind kind = ClassifyListText(ta);
    return ascending ? CompareKinded(kind, ta, tb) : CompareKinded(kind, tb, ta);
}

std::vector<ListSortKey> MakeListSortKeys(const std::vector<std::wstring>& texts) {
    std::vector<ListSortKey> keys(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::wstring t = texts[i].substr(0, kCellRead);
        ListSortKey& k = keys[i];
        // Only the member that belongs to the kind is filled; CompareListKeys reads no other.
        k.kind = ClassifyListText(t);
        if (k.kind == ListTextKind::Number)
            k.number = LeadingDouble(t);
        else if (k.kind == ListTextKind::DateTime)
            DateFields(t, k.fields);
        else
            k.text = Collator().sortKey(platform::ui::ToQString(t));
    }
    return keys;
}

int CompareListKeys(const ListSortKey& a, const ListSortKey& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
        case ListTextKind::Number: return Sign(a.number, b.number);
        case ListTextKind::DateTime:
            for (int f = 0; f < 6; ++f)
                if (a.fields[f] != b.fields[f]) return a.fields[f] < b.fields[f] ? -1 : 1;
            return 0;
        case ListTextKind::Text: break;
    }
    // Both keys must come from MakeListSortKeys: a default ListSortKey is of kind Text with no
    // sort key, and reading it here would be undefined.
    const int r = a.text->compare(*b.text);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::vector<int> StableOrderByKeys(const std::vector<ListSortKey>& keys, bool ascending) {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending exchanges the operands instead of reversing the result, so equal rows keep their
    // order both ways: numbers 5, 7, 5 give 0, 2, 1 ascending and 1, 0, 2 descending.
    if (ascending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return CompareListKeys(keys[size_t(x)], keys[size_t(y)]) < 0; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return CompareListKeys(keys[size_t(y)], keys[size_t(x)]) < 0; });
    return order;
}
