// CEditCheck: a text field for ASCII only. Typed characters of code 128 or more are
// dropped; a paste (keyboard, context menu or Paste()) is taken as the platform
// pastes it, and then the whole text is cut before its first character of code 128
// or more. UI thread only.
#pragma once

#include <QLineEdit>

#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CEditCheck : public QLineEdit {
public:
    explicit CEditCheck(QWidget* parent = nullptr);

    // The WM_PASTE handling: paste the clipboard, then keep the ASCII head of the text.
    void Paste();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
