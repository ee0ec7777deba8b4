// CXEdit: the in-place cell editor of the multi-column list. It is opened over a cell
// with SetText and SetRule, limits the text to the rule's maxLength, and checks the
// entry when it loses the focus:
//   valid (no range check, an empty text, or a number of the rule's type inside
//   [minValue, maxValue]): WM_XEDIT_KILL_FOCUS to the parent when the text differs
//   from the initial text, then the editor hides;
//   invalid: the editor stays open, takes the focus back and shows its error balloon
//   with the rule's two templates expanded (ExpandTemplate).
// Either way WM_XEDIT_ERROR (1 invalid, 0 valid) then goes to the parent. Enter gives
// the focus to the parent (which ends the edit); Escape sends WM_XEDIT_VK_ESCAPE.
// The balloon and the refocus come from a message the editor posts to itself, so the
// focus-loss handling has finished before they happen. The editor is a child of the
// list, which owns it; the balloon is the editor's child. UI thread only.
#pragma once

#include <string>

#include <QLineEdit>

#include "termdesk/controls/CellEditRule.h"
#include "termdesk/controls/TermdeskExport.h"

class CEditBalloon;

class TERMDESK_API CXEdit : public QLineEdit {
public:
    CXEdit(QWidget* parent, const wchar_t* initialText);

    // Stores the text as the initial text, shows it all selected and takes the focus.
    void SetText(const std::wstring& text);
    void SetRule(const CellEditRule& rule);
    const CellEditRule& Rule() const { return m_rule; }
    const std::wstring& InitialText() const { return m_strInitText; }

    // The entry against the rule: true when it passes (see above).
    static bool IsValidEntry(const std::wstring& text, const CellEditRule& rule);
    // The balloon template with its placeholders ([MAX], [NMAX], [FMAX], [MIN], [NMIN],
    // [FMIN], [CHECK], [LIMIT], [TYPE], [VALUE]) replaced; value is the entry.
    static std::wstring ExpandTemplate(const std::wstring& text, const CellEditRule& rule, const std::wstring& value);
    // "%lf" without its trailing zeros and a trailing ".": 90, -12.5, 0.
    static std::wstring FormatDecimal(double value);

    // The error balloon, null until it was first shown.
    CEditBalloon* Balloon() const { return m_balloon; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowErrorBalloon();

    std::wstring m_strInitText;
    CellEditRule m_rule;
    CEditBalloon* m_balloon = nullptr;
};
