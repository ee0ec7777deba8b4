// CEditCheck: a text field for ASCII only. Typed characters of code 128 or more are
// dropped; a paste (keyboard, context menu or Paste()) is taken as the platform
// pastes it, and then the whole text is cut before its first character of code 128
// or more. When such characters were refused (typed, committed by an input method
// or cut from a paste) the field posts the owner's notification message to the
// window SetNotify named, with lParam = the field's window handle, so that the
// owner can tell the user why nothing came. UI thread only.
#pragma once

#include <QLineEdit>

#include <cstdint>

#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CEditCheck : public QLineEdit {
public:
    explicit CEditCheck(QWidget* parent = nullptr);

    // The WM_PASTE handling: paste the clipboard, then keep the ASCII head of the text.
    void Paste();
    // The window (and message id) told of refused characters; null: none.
    void SetNotify(QWidget* owner, uint32_t message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void NotifyRefused();

    uint64_t m_hNotifyWnd = 0;
    uint32_t m_nNotifyMsg = 0;
};
