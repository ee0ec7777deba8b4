// The window messages that cross the parts of the plug-in (command dialogs,
// main window, vehicle tree, search box) and the desktop's WM_COMMAND form of a
// button click. wParam and lParam keep their desktop meanings; see each user.
#pragma once

#include <cstdint>

// A control's command: wParam = (notification << 16) | control id, lParam =
// the control's window handle.
constexpr uint32_t WM_COMMAND_MSG = 0x0111;
// Command dialog -> main window: the dialog has finished; the main window asks
// the host's container to close (WM_CLOSE).
constexpr uint32_t WM_CLOSE_COMMAND_WINDOW = 0x3100;
// Vehicle tree -> its notify window (sent): wParam the tree control, lParam the item.
constexpr uint32_t WM_TREE_ITEM_PICKED = 0x3101;
// Search box -> tree (sent): wParam the vehicle id (-1 none); 0x3400 a changed
// selection, 0x3401 a confirmed one. The tree handles both alike.
constexpr uint32_t WM_TREE_CHECK_VEHICLE = 0x3400;
constexpr uint32_t WM_TREE_CHECK_VEHICLE_OK = 0x3401;
// Alarm-handling dialog -> main window -> host container, unchanged.
constexpr uint32_t WM_ALARM_HANDLED = 0x3406;
// Check-post dialog -> main window -> host container, unchanged (wParam a text
// valid during the call).
constexpr uint32_t WM_CHECKPOST_ANSWERED = 0x3417;
// Posted to the tree when the host shows the window: wParam the main window,
// lParam the host's value (not used).
constexpr uint32_t WM_TREE_RELOAD = 0x3500;

// The result list's context menu.
constexpr int ID_RESULT_EXPORT = 32771;
constexpr int ID_RESULT_CLEAR = 32772;

constexpr int LowWord(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
constexpr int HighWord(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }
