// The plug-in's exported window interface, the one header a host includes.
//
// A host, on its UI thread:
//   1. Dll_SetLangPath once, before any window (the texts are read when windows
//      initialise);
//   2. CP808_Msg(CP808_SET_HOST_CALLBACK, user, callback) and
//      CP808_Msg(CP808_SET_CALLNAME_CALLBACK, callback, user), any time;
//   3. per command window: Dll_GetWindowWidth / Dll_GetWindowHeight to size its
//      container, Dll_CreateWindow with the container as parent, Dll_MoveWindow
//      (again after every resize of the container), optionally DLL_WindowMsg,
//      then CP808_Msg(CP808_SHOW_WINDOW, window, 0): the host-state callback
//      with 0 tells that the window's vehicle tree is ready;
//   4. Dll_DestroyWindow when the window asks its container to close (a
//      WM_CLOSE window message to the container) or the host closes it.
// DLL808_CallName may be called at any time, without a window.
//
// Results: the window exports give 0 for success and 1 for failure;
// Dll_SetLangPath, CP808_Msg and Dll_SetCTreeCtrl always give 1. A window is
// the CDlgMain the plug-in made, opaque to the host; the plug-in owns it until
// Dll_DestroyWindow. Pointers that name no live window are refused (1, or
// nothing for CP808_SHOW_WINDOW).
#pragma once

#include <cstdint>

#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/frame/CommandContext.h"

class CDlgMain;
class QWidget;

// Host messages of CP808_Msg.
constexpr int CP808_SET_HOST_CALLBACK = 0x3411;      // wParam user value, lParam HostStateCallback
constexpr int CP808_SHOW_WINDOW = 0x3414;            // wParam window
constexpr int CP808_SET_CALLNAME_CALLBACK = 0x3416;  // wParam CallNameCallback, lParam user value

extern "C" {
// Loads the language file at path (full file name) into the plug-in's own
// language table.
TERMDESK_API int Dll_SetLangPath(const wchar_t* path);
// Makes the window of a kind as a child of the container and shows it; *out
// is left alone on failure.
TERMDESK_API int Dll_CreateWindow(QWidget* parent, CDlgMain** out, int kind);
TERMDESK_API int Dll_DestroyWindow(CDlgMain* window);
// Fits the window into its container and lays out tree, dialog and list.
TERMDESK_API int Dll_MoveWindow(CDlgMain* window);
// The container size of a kind in pixels (null: the size of kind 11).
TERMDESK_API int Dll_GetWindowWidth(const int* kind);
TERMDESK_API int Dll_GetWindowHeight(const int* kind);
TERMDESK_API int CP808_Msg(int code, uintptr_t wParam, intptr_t lParam);
// Host data and requests to a window (the WNDMSG_* codes of CDlgMain).
TERMDESK_API int DLL_WindowMsg(CDlgMain* window, unsigned msg, uintptr_t wParam, intptr_t lParam);
// Roll call of one device: 0 queued, 1 failed.
TERMDESK_API int DLL808_CallName(const char* devIdno);
// Does nothing.
TERMDESK_API int Dll_SetCTreeCtrl(void* unused);
}
