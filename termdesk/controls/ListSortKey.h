// The sort keys of the result list. CompareListTexts is the list's comparison of
// two cell texts (the kind chosen from the first text alone, as the list always
// compared); ListSortKey orders the same texts strictly: a kind rank (number, then
// date-time, then text), then the value. Over texts of one kind the two agree.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QCollatorSortKey>

#include "termdesk/controls/TermdeskExport.h"

enum class ListTextKind { Number = 0, DateTime = 1, Text = 2 };

TERMDESK_API ListTextKind ClassifyListText(const std::wstring& text);
// _wtof and _wtoi of the desktop: the leading number, 0 when there is none.
TERMDESK_API double LeadingDouble(const std::wstring& text);
TERMDESK_API int LeadingInt(const std::wstring& text);
// -1, 0 or 1; ascending false exchanges the operands (the kind still comes from a).
TERMDESK_API int CompareListTexts(const std::wstring& a, const std::wstring& b, bool ascending = true);

struct ListSortKey {
    ListTextKind kind = ListTextKind::Text;
    double number = 0;
    int fields[6] = {};
    std::optional<QCollatorSortKey> text;
};

// Keys for the texts (each cut to 255 characters, as the list reads a cell).
TERMDESK_API std::vector<ListSortKey> MakeListSortKeys(const std::vector<std::wstring>& texts);
TERMDESK_API int CompareListKeys(const ListSortKey& a, const ListSortKey& b);
// The stable order of the indices 0..n-1 by the keys, ascending or descending.
TERMDESK_API std::vector<int> StableOrderByKeys(const std::vector<ListSortKey>& keys, bool ascending);
