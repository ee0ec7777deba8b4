/*
 * Keeps characters beyond ASCII out of the field. Typed keys and input method commits are checked
 * before QLineEdit sees them, while a paste goes in first and is cut afterwards; refusals on these
 * paths end in NotifyRefused.
 */
#include "termdesk/controls/EditCheck.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "platform/ui/Message.h"

namespace {
bool HasNonAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 128) return true;
    return false;
}
}  // namespace

CEditCheck::CEditCheck(QWidget* parent) : QLineEdit(parent) {}

void CEditCheck::SetNotify(QWidget* owner, uint32_t message) {
    m_hNotifyWnd = owner ? platform::ui::HandleOf(owner) : 0;
    m_nNotifyMsg = message;
}

void CEditCheck::NotifyRefused() {
    if (m_hNotifyWnd == 0) return;
    platform::ui::PostWindowMessage(m_hNotifyWnd, m_nNotifyMsg, 0, intptr_t(platform::ui::HandleOf(this)));
}

void CEditCheck::Paste() {
    paste();
    // The cut covers the whole text, not just the pasted part: pasting "é" between "ab" and "cd"
    // leaves "ab".
    const QString whole = text();
    qsizetype keep = 0;
    while (keep < whole.size() && whole.at(keep).unicode() < 128) ++keep;
    if (keep < whole.size()) {
        setText(whole.left(keep));
        NotifyRefused();
    }
}

void CEditCheck::keyPressEvent(QKeyEvent* event) {
    // Tested first, because QLineEdit's own handling of the shortcut would paste without the cut.
    if (event == QKeySequence::Paste) {
        Paste();
        event->accept();
        return;
    }
    if (HasNonAscii(event->text())) {
        event->accept();
        NotifyRefused();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CEditCheck::inputMethodEvent(QInputMethodEvent* event) {
    // One such character drops the entire commit, its ASCII part included.
    if (HasNonAscii(event->commitString())) {
        event->accept();
        NotifyRefused();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void CEditCheck::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste")) continue;
        // Removes QLineEdit's own paste slot, which would otherwise run beside Paste().
        action->disconnect();
        connect(action, &QAction::triggered, this, &CEditCheck::Paste);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
