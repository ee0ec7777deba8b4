// What the JSON command bodies of the setting dialogs share: the refusal a
// dialog's input check gives (the message shown and the control that gets the
// focus), the texts by language id, the "label:value;\r\n" description lines and
// the number checks of the fields whose range the terminal's field fixes.
// Pure functions over termdesk's language table, UI thread (the table is locked,
// so any thread would do).
#pragma once

#include <optional>
#include <string>

#include "termdesk/controls/TermdeskExport.h"

// A refused input: the text for ShowMsgTipEx (empty caption, flags 0) and the
// control that gets the focus (0: the focus stays where it is).
struct InputRefusal {
    std::wstring text;
    int focusId = 0;
    bool operator==(const InputRefusal& other) const = default;
};
using InputCheck = std::optional<InputRefusal>;

// The text of a language id of termdesk's table (empty when it has none).
TERMDESK_API std::wstring BodyText(int id);
// "<label text><text 12703>": the message of an empty field.
TERMDESK_API InputRefusal EmptyFieldRefusal(int labelId, int focusId = 0);
// "<label text><text 12702><min>~<max>": a number outside the field's range.
TERMDESK_API InputRefusal RangeRefusal(int labelId, long long minimum, long long maximum, int focusId = 0);
// True when text is digits only (at least one) and their value lies in
// minimum..maximum (maximum below 10^17); leading zeros are allowed ("042").
TERMDESK_API bool IsDecimalInRange(const std::wstring& text, long long minimum, long long maximum);
// For a number sent as a JSON integer: the text read the _wtoi way ("12x" is
// 12) must lie in minimum..maximum, else RangeRefusal of the label.
TERMDESK_API InputCheck CheckBounds(const std::wstring& text, long long minimum, long long maximum, int labelId);
// "%s:%s;\r\n" of label and value.
TERMDESK_API std::wstring DescribeLine(const std::wstring& label, const std::wstring& value);
