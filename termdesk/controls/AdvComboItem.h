// AdvComboItem: one item of the advanced combo box and of its drop-down list. Items
// are added with the three integers 0 and nothing changes them, so every item is
// selectable; the disabled flag is still honoured by the selection moves.
#pragma once

#include <string>

struct AdvComboItem {
    std::wstring text;
    int disabled = 0;  // non-zero: skipped when the selection moves
    int data1 = 0;     // copied with the item; nothing reads it
    int data2 = 0;     // as above
};
