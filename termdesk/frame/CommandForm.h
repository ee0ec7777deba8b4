// The controls of the message and menu command dialogs: builders that make a
// control with its control id at a place in the dialog, and the few operations
// the dialogs do on controls by id (texts, limits, enabling), plus the input
// checks they share (the tip of a refused field, GBK fitness, the number of a
// text as _wtoi reads it). Static texts show plain text only, never markup.
// UI thread only; every control is owned by the dialog it is made in.
#pragma once

#include <string>

#include "termdesk/controls/TermdeskExport.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QRadioButton;
class QWidget;
class CEditBounds;
class CGuiCheckBox;
class CXGroupBox;
class CCxTextButton;

namespace cmdform {

// The plug-in's language text of an id.
TERMDESK_API std::wstring LangText(int id);

TERMDESK_API QLabel* Label(QWidget* dlg, int id, int x, int y, int w, int h = 20);
TERMDESK_API QLineEdit* Edit(QWidget* dlg, int id, int x, int y, int w, bool digitsOnly = false);
TERMDESK_API CEditBounds* BoundsEdit(QWidget* dlg, int id, int x, int y, int w);
// A multi-line edit whose text is cut back to limit characters as it is typed.
TERMDESK_API QPlainTextEdit* MultiEdit(QWidget* dlg, int id, int x, int y, int w, int h, int limit);
TERMDESK_API CGuiCheckBox* Check(QWidget* dlg, int id, int x, int y, int w);
TERMDESK_API QRadioButton* Radio(QWidget* dlg, int id, int x, int y, int w);
TERMDESK_API QComboBox* DropList(QWidget* dlg, int id, int x, int y, int w);
TERMDESK_API CXGroupBox* Group(QWidget* dlg, int id, int x, int y, int w, int h);
TERMDESK_API CCxTextButton* Button(QWidget* dlg, int id, int x, int y, int w = 80);

// The window text of a control (edits, labels, group boxes, buttons, lists).
TERMDESK_API std::wstring GetItemText(QWidget* dlg, int id);
TERMDESK_API void SetItemText(QWidget* dlg, int id, const std::wstring& text);
// The edit accepts at most limit characters.
TERMDESK_API void LimitItemText(QWidget* dlg, int id, int limit);
TERMDESK_API void EnableItem(QWidget* dlg, int id, bool enable);
TERMDESK_API bool IsItemChecked(QWidget* dlg, int id);
TERMDESK_API void SetItemChecked(QWidget* dlg, int id, bool checked);

// The refusal tip of a field: its label text followed by language text 12703.
TERMDESK_API void ShowFieldTip(const std::wstring& label);
// True when every character of the text has a GBK form.
TERMDESK_API bool FitsGbk(const std::wstring& text);
// The leading number of a text as _wtoi reads it.
TERMDESK_API int TextToInt(const std::wstring& text);

}  // namespace cmdform

namespace cmdform {

// A date picker (dateId) and a time picker (timeId) side by side from (x, y),
// 110 and 90 wide, at the local date and time, with the plug-in's formats.
TERMDESK_API void Pickers(QWidget* dlg, int dateId, int timeId, int x, int y);

}  // namespace cmdform

namespace cmdform {

// A static text with a language text: the text of textId when the language file
// has one, else the template's caption.
struct LangLabel {
    int id;
    int textId;
    const wchar_t* caption;
};
// Sets the language texts of the labels (and group boxes, buttons) of the table.
TERMDESK_API void SetLangTexts(QWidget* dlg, const LangLabel* labels, int count);

}  // namespace cmdform
