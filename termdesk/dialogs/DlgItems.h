// The dialog layer of the setting dialogs: controls are found by their template
// id (platform::ui::SetControlId / GetDlgItem, any depth below the dialog), and
// values move between controls and the dialog through these explicit exchange
// functions instead of a data-exchange map. Numbers typed into edits are read
// the way the desktop's _wtoi reads them (ParseWtoi); ReadDlgItemInt adds the
// range check a field's width asks for.
//
// The edits are QLineEdit (single line) or QPlainTextEdit (multi-line); check
// boxes CGuiCheckBox or any QAbstractButton. An id without a control reads as
// empty text, 0 and unchecked, and writes nothing. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"

class QComboBox;
class QDateTimeEdit;
class QWidget;

// _wtoi read of text: leading blanks (space, \t \n \v \f \r), one optional sign,
// then decimal digits up to the first other character (trailing text is
// ignored). value is exact while it fits in 64 bits; number is false when no
// digit came (value 0); overflow is true beyond the int range, where clamped
// holds what _wtoi gives (INT_MAX or INT_MIN).
struct WtoiResult {
    int64_t value = 0;
    int clamped = 0;
    bool number = false;
    bool overflow = false;
};
TERMDESK_API WtoiResult ParseWtoi(std::wstring_view text);
// The number of text when it lies within [min, max] (an empty or numberless text
// reads as 0, as GetDlgItemInt does); false when it does not.
TERMDESK_API bool ParseIntInRange(std::wstring_view text, int64_t min, int64_t max, int64_t* out);

TERMDESK_API QWidget* DlgItem(const QWidget* dialog, int id);
TERMDESK_API std::wstring GetDlgItemText(const QWidget* dialog, int id);
TERMDESK_API void SetDlgItemText(QWidget* dialog, int id, const std::wstring& text);
// GetDlgItemInt with the signed flag: the _wtoi value, 0 without a number.
TERMDESK_API int GetDlgItemInt(const QWidget* dialog, int id);
TERMDESK_API bool IsDlgButtonChecked(const QWidget* dialog, int id);
TERMDESK_API void CheckDlgButton(QWidget* dialog, int id, bool checked);
// At most length characters are typed into the edit (0: no limit).
TERMDESK_API void LimitDlgItemText(QWidget* dialog, int id, int length);
// Appends text to the edit, after separator when it already holds text, and
// scrolls to it.
TERMDESK_API void AppendDlgItemText(QWidget* dialog, int id, const std::wstring& text, const std::wstring& separator);

// Date and time pickers (QDateEdit, QTimeEdit): the date of the first with the
// time of day of the second (milliseconds 0); false without both pickers.
TERMDESK_API bool GetDlgPickerDateTime(const QWidget* dialog, int dateId, int timeId, SYSTEMTIME* out);
// The display formats "yyyy-MM-dd" and "HH:mm:ss".
TERMDESK_API void SetDlgPickerFormats(QWidget* dialog, int dateId, int timeId);
// Sets both pickers; a time that is no valid date and time (year 0, month 13)
// leaves them unchanged and gives false.
TERMDESK_API bool SetDlgPickerDateTime(QWidget* dialog, int dateId, int timeId, const SYSTEMTIME& time);
// The time picker set to 00:00:00 / 23:59:59 (its date picker keeps its own
// date, today unless changed).
TERMDESK_API void SetDlgPickerDayStart(QWidget* dialog, int timeId);
TERMDESK_API void SetDlgPickerDayEnd(QWidget* dialog, int timeId);
// A begin and an end pair of pickers in their display formats, set to today
// from 00:00:00 to 23:59:59.
TERMDESK_API void SetDlgPickersToday(QWidget* dialog, int beginDateId, int beginTimeId, int endDateId, int endTimeId);
// Reads the edit's number (_wtoi, 0 without one), adds delta, clamps it to
// [min, max] and writes it back as "%d" when the number changes; the new number.
TERMDESK_API int StepDlgItemNumber(QWidget* dialog, int id, int delta, int min, int max);
// Puts separator (when not empty) and then text at the start of the edit, so
// that it reads text, separator, old content; the top is scrolled into view.
TERMDESK_API void PrependDlgItemText(QWidget* dialog, int id, const std::wstring& text, const std::wstring& separator);
// Index of the first entry of a combo box (QComboBox) whose item data equals
// data, selected when select is set; -1 when none.
TERMDESK_API int SelectComboByData(QWidget* dialog, int id, int data, bool select = true);
// Fills a combo box (QComboBox) with name(code) for the codes first..last in
// order, each entry carrying its code as item data, and selects the first.
TERMDESK_API void FillDlgComboCodes(QWidget* dialog, int id, int first, int last, std::wstring (*name)(int));
// The item data of the selected entry of a combo box (0 without a selection or
// without the box).
TERMDESK_API intptr_t GetDlgComboData(const QWidget* dialog, int id);

// The same operations on the controls themselves, for dialogs that hold their
// controls as members. Each does nothing and gives false (or 0) when a control
// is null or of another kind. Edits are QLineEdit or QPlainTextEdit, pickers
// QDateTimeEdit (QDateEdit, QTimeEdit).

// Index of the first entry of the combo box whose item data equals data,
// selected when select is set; -1 when none (or without a combo box).
TERMDESK_API int SelectComboByData(QComboBox* combo, int data, bool select = true);
// out = the date picker's date with the hour, minute and second of the time
// picker (milliseconds 0).
TERMDESK_API bool GetPickerDateTime(const QDateTimeEdit* date, const QDateTimeEdit* time, SYSTEMTIME* out);
// The display formats of a date and a time picker (Qt's format texts).
struct PickerFormats {
    std::wstring date;
    std::wstring time;
};
// The plug-in's display formats: "yyyy-MM-dd" and "HH:mm:ss".
TERMDESK_API const PickerFormats& PickerDisplayFormats();
// Each picker takes its format when that text is not empty (it keeps its own
// otherwise); true only when both were set.
TERMDESK_API bool SetPickerFormats(const PickerFormats& formats, QDateTimeEdit* date, QDateTimeEdit* time);
TERMDESK_API bool SetPickerDefaultFormats(QDateTimeEdit* date, QDateTimeEdit* time);
// Today at 00:00:00 / 23:59:59 (a time-only picker takes the time of day).
TERMDESK_API bool SetPickerDayStart(QDateTimeEdit* picker);
TERMDESK_API bool SetPickerDayEnd(QDateTimeEdit* picker);
// At most max characters are typed into the edit (0 or less: no limit).
TERMDESK_API bool LimitEditText(QWidget* edit, int max);
// Appends text at the end, after separator when both the edit and separator
// are not empty; the caret follows and the view scrolls to it.
TERMDESK_API void AppendEditText(QWidget* edit, const std::wstring& text, const std::wstring& separator);
// Puts separator (when not empty) and then text at the start, so that the edit
// reads text, separator, old content; the top is scrolled into view.
TERMDESK_API void PrependEditText(QWidget* edit, const std::wstring& text, const std::wstring& separator);
// v = the edit's number (_wtoi); n = v + delta clamped to [min, max]; the edit
// shows "%d" of n only when n differs from v. Returns n (0 without an edit).
TERMDESK_API int StepEditNumber(QWidget* edit, int delta, int min, int max);
// dx, dy = b's top-left corner minus a's, both on the screen.
TERMDESK_API bool GetCtrlOffset(const QWidget* a, const QWidget* b, int* dx, int* dy);
TERMDESK_API bool GetDlgItemOffset(const QWidget* dialog, int idA, int idB, int* dx, int* dy);
// Moves each control of ids found below parent by (dx, dy), keeping its size,
// and repaints it; nothing when both are 0.
TERMDESK_API void MoveControls(QWidget* parent, const int* ids, int count, int dx, int dy);
