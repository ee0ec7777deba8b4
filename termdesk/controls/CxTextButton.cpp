/*
 * Falls back to the window caption whenever the base class has no text to draw.
 */
#include "termdesk/controls/CxTextButton.h"

QString CCxTextButton::DisplayText(int state) const {
    const QString own = CCxButton::DisplayText(state);
    return own.isEmpty() ? text() : own;
}
