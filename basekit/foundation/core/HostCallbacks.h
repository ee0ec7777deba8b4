// The host program's callbacks and basekit's plain exports.
//   SetRegistryCB(read, write), SetShowMsgTipCB(byText, byId), SetFormatAlarmString(f)
//   register (null unsets). The use functions call the entry on the caller's thread
//   and return its result; when it is unset they give the fixed fall-back:
//     GetProfileStringEx -> "" (not the default)   WriteProfileStringEx -> 0
//     ShowMsgTipEx (both forms) -> 2 (Cancel)      FormatAlarmString -> ""
//   Tip flags: 0 an OK button, 1 OK and Cancel; results 1 OK, 2 Cancel.
//   BASEKIT_Initialize does nothing; BASEKIT_UnInitialize releases the language
//   table; BASEKIT_Release frees an array basekit handed out (allocated with
//   BasekitAllocArray), null is ignored.
//   The COMMONGROUP_* wrappers live beside the model's CDevGroup (DevGroup.h).
//   FillCtrlVehicleInfo / SortDevTreeCtrl are the model's tree filler; they are
//   declared here with the other plain exports and defined beside the filler
//   (basekit/model/FillTreeMgr.cpp). A null parameter or tree does nothing (0).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"

class QTreeWidgetItem;
namespace platform::ui {
class TreeCtrl;  // platform/ui/TreeCtrl.h
}
struct _tagFillTreeParamEx_S;  // device-tree fill parameters (basekit/model/FillTreeMgr.h)

typedef std::wstring (*PFN_GetProfileString)(const wchar_t* section, const wchar_t* key, const wchar_t* def);
typedef int (*PFN_WriteProfileString)(const wchar_t* section, const wchar_t* key, const wchar_t* value);
typedef int (*PFN_ShowMsgTip)(const wchar_t* text, const wchar_t* caption, unsigned int flags);
typedef int (*PFN_ShowMsgTipID)(int textId, const wchar_t* text, unsigned int flags);
typedef std::wstring (*PFN_FormatAlarmString)(int value, int alarmCode, int extra);

// The table (load-order object 26). Entries are single pointer-sized atomics.
class CHostCallbacks {
public:
    CHostCallbacks() = default;
    std::atomic<PFN_GetProfileString> m_pfnReadProfile{nullptr};
    std::atomic<PFN_WriteProfileString> m_pfnWriteProfile{nullptr};
    std::atomic<PFN_ShowMsgTip> m_pfnShowMsgTip{nullptr};
    std::atomic<PFN_ShowMsgTipID> m_pfnShowMsgTipID{nullptr};
    std::atomic<PFN_FormatAlarmString> m_pfnFormatAlarm{nullptr};
};
CHostCallbacks* GetHostCallbacks();

BASEKIT_API void SetRegistryCB(PFN_GetProfileString read, PFN_WriteProfileString write);
BASEKIT_API void SetShowMsgTipCB(PFN_ShowMsgTip byText, PFN_ShowMsgTipID byId);
BASEKIT_API void SetFormatAlarmString(PFN_FormatAlarmString formatter);

BASEKIT_API std::wstring GetProfileStringEx(const wchar_t* section, const wchar_t* key, const wchar_t* def);
BASEKIT_API int WriteProfileStringEx(const wchar_t* section, const wchar_t* key, const wchar_t* value);
BASEKIT_API int ShowMsgTipEx(const wchar_t* text, const wchar_t* caption, unsigned int flags);
BASEKIT_API int ShowMsgTipEx(int textId, const wchar_t* text, unsigned int flags);
BASEKIT_API std::wstring FormatAlarmString(int value, int alarmCode, int extra);

extern "C" {
BASEKIT_API int BASEKIT_Initialize();
BASEKIT_API int BASEKIT_UnInitialize();
BASEKIT_API void BASEKIT_Release(void* array);
}
// Zero-filled bytes for an array handed to a caller (freed by BASEKIT_Release);
// trivially destructible element types only. Null when bytes is 0 or memory is short.
BASEKIT_API void* BasekitAllocArray(size_t bytes);

BASEKIT_API void FillCtrlVehicleInfo(_tagFillTreeParamEx_S* param);
BASEKIT_API int SortDevTreeCtrl(platform::ui::TreeCtrl* tree, QTreeWidgetItem* parent);
