// The registered window messages of the control library, fetched once when
// libtermdesk.so loads (platform::ui::RegisterWindowMessage, by their names) and
// the same for every window of the process.
//   WM_XEDIT_KILL_FOCUS      CXEdit -> parent (0, 0): left with a valid, changed text
//   WM_XEDIT_VK_ESCAPE       CXEdit -> parent (0, 0): Escape
//   WM_XEDIT_ERROR           CXEdit -> parent (1 invalid / 0 valid, 0): every focus loss
//   WM_XLISTCTRL_COMBO_SELECTION, WM_XLISTCTRL_EDIT_END, WM_XLISTCTRL_CHECKBOX_CLICKED
//                            the multi-column list -> its parent
//   WM_XCOMBOLIST_COMPLETE, WM_XCOMBOLIST_VK_ESCAPE   the in-cell combo -> its list
//   WM_XCOMBOLIST_VK_RETURN, WM_XCOMBOLIST_KEYDOWN, WM_XCOMBOLIST_LBUTTONUP
//                            registered only; nobody sends them
#pragma once

#include <cstdint>

#include "termdesk/controls/TermdeskExport.h"

TERMDESK_API extern const uint32_t WM_XEDIT_KILL_FOCUS;
TERMDESK_API extern const uint32_t WM_XEDIT_VK_ESCAPE;
TERMDESK_API extern const uint32_t WM_XEDIT_ERROR;
TERMDESK_API extern const uint32_t WM_XLISTCTRL_COMBO_SELECTION;
TERMDESK_API extern const uint32_t WM_XLISTCTRL_EDIT_END;
TERMDESK_API extern const uint32_t WM_XLISTCTRL_CHECKBOX_CLICKED;
TERMDESK_API extern const uint32_t WM_XCOMBOLIST_COMPLETE;
TERMDESK_API extern const uint32_t WM_XCOMBOLIST_VK_ESCAPE;
TERMDESK_API extern const uint32_t WM_XCOMBOLIST_VK_RETURN;
TERMDESK_API extern const uint32_t WM_XCOMBOLIST_KEYDOWN;
TERMDESK_API extern const uint32_t WM_XCOMBOLIST_LBUTTONUP;
