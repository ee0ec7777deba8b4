// CAdvComboBox: a combo box drawn and run by the library: its own item list, a
// classic sunken face with the drop button, its own drop-down (CDropWnd), and the
// combo-box notifications to its owner: WM_COMMAND with wParam = (code << 16) |
// control id and lParam = the combo's window handle, sent at once. Codes:
// CBN_SELCHANGE 1, CBN_SETFOCUS 3, CBN_DROPDOWN 7, CBN_CLOSEUP 8, CBN_SELENDOK 9,
// CBN_SELENDCANCEL 10. It answers the usual combo messages (CB_ADDSTRING ..
// CB_SETTOPINDEX) and the private ones below, sent or posted as window messages.
// Only the drop-down-list style is built (the system never makes an editable combo).
//
// Keys: F4 and Alt+Up/Down toggle the drop-down; Up/Down/Page Up/Page Down move the
// selection (in the open list while dropped); Enter accepts the list's selection;
// Escape closes the drop-down, or calls OnComboEscape when closed. The wheel moves the
// selection (closed) or scrolls the list by 3 rows (dropped), one step per 120.
// The combo owns its drop-down while it is open. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "termdesk/controls/AdvComboItem.h"
#include "termdesk/controls/TermdeskExport.h"

class CDropWnd;
class QKeyEvent;

// Window messages the combo answers.
constexpr uint32_t WM_COMMAND_MSG = 0x0111;
constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_GETLBTEXT = 0x0148;
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SELECTSTRING = 0x014D;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_GETTOPINDEX = 0x015B;
constexpr uint32_t CB_SETTOPINDEX = 0x015C;
constexpr uint32_t WM_COMBO_SELECT_ITEM = 0x0400 + 1;
constexpr uint32_t WM_COMBO_CLOSE_DROPDOWN = 0x0400 + 2;
constexpr uint32_t WM_COMBO_TOGGLE_DROPDOWN = 0x0400 + 101;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_SETFOCUS = 3;
constexpr int CBN_DROPDOWN = 7;
constexpr int CBN_CLOSEUP = 8;
constexpr int CBN_SELENDOK = 9;
constexpr int CBN_SELENDCANCEL = 10;

class TERMDESK_API CAdvComboBox : public QWidget {
public:
    // owner receives the notifications; null: the parent window.
    explicit CAdvComboBox(QWidget* parent = nullptr, QWidget* owner = nullptr);
    ~CAdvComboBox() override;

    int AddString(const std::wstring& text);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int FindStringExact(int start, const std::wstring& text) const;
    int SetCurSel(int index);
    int GetCurSel() const;
    std::wstring GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    void SetDropHeight(int rows) { m_nDropHeight = rows; }
    int GetDropHeight() const { return m_nDropHeight; }
    int GetMinDropRows() const { return m_nMinVisRows; }
    int GetTopIndex() const;
    int SetTopIndex(int index);
    void ResetContent();
    // The items of a language text of the plug-in (textId 0: the text whose id
    // is the combo's control id): when the text exists, every item is removed
    // and each piece of the text between line feeds becomes an item, in order.
    // A language file holds one line per text, so a "\n" written in it counts
    // as a line feed. False, and nothing changed, when there is no such text.
    bool LoadItemsFromResource(int textId = 0);
    // Places the combo in parent at rect with control id id, takes the items of
    // the language text id (LoadItemsFromResource) and shows it with an empty
    // title. Only the drop-down-list style is built, so there is no style.
    bool Create(const QRect& rect, QWidget* parent, int id);
    const std::wstring& CurrentText() const { return m_strEdit; }

    bool IsDropped() const { return m_bDropped; }
    CDropWnd* DropWnd() const { return m_pDropWnd.get(); }
    void ToggleDropDown();
    void CloseDropDown();
    void SelectDropItem(int index);

    virtual void OnComboEscape() {}
    virtual void OnComboComplete() {}

    // Key and wheel handling, also reached from the open drop-down.
    bool HandleKey(QKeyEvent* event);
    void HandleWheel(int delta);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void Notify(int code);

private:
    void OpenDropDown();
    void MoveSelection(int key);
    void MoveDropSelection(int key);
    void ChooseItem(int index);

    QWidget* m_pOwner;
    int m_nCurSel = -1;
    std::wstring m_strEdit;
    unsigned m_dwOptions = 2;
    std::unique_ptr<CDropWnd> m_pDropWnd;
    bool m_bDropped = false;
    std::vector<AdvComboItem> m_items;
    int m_nWheelAccum = 0;
    bool m_bFocused = false;
    bool m_bSelAccepted = false;
    int m_nMinVisRows = 5;
    int m_nDropHeight = -1;
};
