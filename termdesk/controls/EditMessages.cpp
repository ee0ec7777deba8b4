/*
 * Defines the message ids that the controls and their parents share, each obtained by its name.
 * The values are computed at run time, so they cannot serve as case labels: compare them with if.
 * A static initialiser in another source file may run before these lines and would then read 0.
 */
#include "termdesk/controls/EditMessages.h"

#include "platform/ui/Message.h"

using platform::ui::RegisterWindowMessage;

const uint32_t WM_XEDIT_KILL_FOCUS = RegisterWindowMessage(L"WM_XEDIT_KILL_FOCUS");
const uint32_t WM_XEDIT_VK_ESCAPE = RegisterWindowMessage(L"WM_XEDIT_VK_ESCAPE");
const uint32_t WM_XEDIT_ERROR = RegisterWindowMessage(L"WM_XEDIT_ERROR");
const uint32_t WM_XLISTCTRL_COMBO_SELECTION = RegisterWindowMessage(L"WM_XLISTCTRL_COMBO_SELECTION");
const uint32_t WM_XLISTCTRL_EDIT_END = RegisterWindowMessage(L"WM_XLISTCTRL_EDIT_END");
const uint32_t WM_XLISTCTRL_CHECKBOX_CLICKED = RegisterWindowMessage(L"WM_XLISTCTRL_CHECKBOX_CLICKED");
const uint32_t WM_XCOMBOLIST_COMPLETE = RegisterWindowMessage(L"WM_XCOMBOLIST_COMPLETE");
const uint32_t WM_XCOMBOLIST_VK_ESCAPE = RegisterWindowMessage(L"WM_XCOMBOLIST_VK_ESCAPE");
const uint32_t WM_XCOMBOLIST_VK_RETURN = RegisterWindowMessage(L"WM_XCOMBOLIST_VK_RETURN");
const uint32_t WM_XCOMBOLIST_KEYDOWN = RegisterWindowMessage(L"WM_XCOMBOLIST_KEYDOWN");
const uint32_t WM_XCOMBOLIST_LBUTTONUP = RegisterWindowMessage(L"WM_XCOMBOLIST_LBUTTONUP");
