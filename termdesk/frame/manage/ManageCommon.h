// What the management-command dialogs (alarm handling, answers to the upper
// platform) share: language texts, their multi-line edits (texts with CR LF line
// ends, as the dialogs send them), the four result codes, and the check of the
// bytes a text is sent as. UI thread only.
#pragma once

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRect;
class QWidget;

namespace manage {
// A text field holds at most this many characters.
constexpr int kTextChars = 256;

std::wstring LangText(int id);
void ShowTip(const std::wstring& text);
// Controls with their id at their place: a label (wrapping: top-aligned lines),
// a drop-down list, a multi-line edit (read-only, or limited to maxChars).
QLabel* MakeLabel(QWidget* parent, int id, const QRect& rect, bool wrap = false);
QComboBox* MakeCombo(QWidget* parent, int id, const QRect& rect);
QPlainTextEdit* MakeTextEdit(QWidget* parent, int id, const QRect& rect, bool readOnly, int maxChars = 0);
// The edit's text with CR LF line ends; SetEditText takes either form.
std::wstring EditText(const QPlainTextEdit* edit);
void SetEditText(QPlainTextEdit* edit, const std::wstring& text);
// Result codes 0..3 (texts 15036..15039), the first selected.
void FillResultCombo(QComboBox* combo);
// The selected item's data, or fallback without a selection.
int SelectedData(const QComboBox* combo, int fallback);
// The text in GBK; false when GBK lacks one of its characters.
bool ToGbk(const std::wstring& text, std::string* out);
// A text that can go out: GBK bytes of at most maxBytes, none of them '|' (the
// server's field separator, also a trail byte of some characters).
bool IsSendableText(const std::string& gbk, size_t maxBytes);
}  // namespace manage
