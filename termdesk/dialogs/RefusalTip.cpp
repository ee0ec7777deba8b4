/*
 * Turns the verdict of a body check into the yes or no that CheckInput returns.
 */
#include "termdesk/dialogs/RefusalTip.h"

#include <QWidget>

#include "basekit/foundation/core/HostCallbacks.h"
#include "termdesk/dialogs/DlgItems.h"

bool PassOrShowRefusal(QWidget* dialog, const InputCheck& check) {
    if (!check) return true;
    ShowMsgTipEx(check->text.c_str(), L"", 0);
    // A focusId of 0, or one without a control, leaves the focus where it is.
    if (QWidget* w = check->focusId ? DlgItem(dialog, check->focusId) : nullptr) w->setFocus();
    return false;
}
