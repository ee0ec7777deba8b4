#include "basekit/foundation/core/HostCallbacks.h"

#include <cstdlib>

void SetRegistryCB(PFN_GetProfileString read, PFN_WriteProfileString write) {
    GetHostCallbacks()->m_pfnReadProfile.store(read);
    GetHostCallbacks()->m_pfnWriteProfile.store(write);
}

void SetShowMsgTipCB(PFN_ShowMsgTip byText, PFN_ShowMsgTipID byId) {
    GetHostCallbacks()->m_pfnShowMsgTip.store(byText);
    GetHostCallbacks()->m_pfnShowMsgTipID.store(byId);
}

void SetFormatAlarmString(PFN_FormatAlarmString formatter) { GetHostCallbacks()->m_pfnFormatAlarm.store(formatter); }

std::wstring GetProfileStringEx(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
    PFN_GetProfileString f = GetHostCallbacks()->m_pfnReadProfile.load();
    return f ? f(section, key, def) : std::wstring();
}

int WriteProfileStringEx(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    PFN_WriteProfileString f = GetHostCallbacks()->m_pfnWriteProfile.load();
    return f ? f(section, key, value) : 0;
}

int ShowMsgTipEx(const wchar_t* text, const wchar_t* caption, unsigned int flags) {
    PFN_ShowMsgTip f = GetHostCallbacks()->m_pfnShowMsgTip.load();
    return f ? f(text, caption, flags) : 2;
}

int ShowMsgTipEx(int textId, const wchar_t* text, unsigned int flags) {
    PFN_ShowMsgTipID f = GetHostCallbacks()->m_pfnShowMsgTipID.load();
    return f ? f(textId, text, flags) : 2;
}

std::wstring FormatAlarmString(int value, int alarmCode, int extra) {
    PFN_FormatAlarmString f = GetHostCallbacks()->m_pfnFormatAlarm.load();
    return f ? f(value, alarmCode, extra) : std::wstring();
}

void* BasekitAllocArray(size_t bytes) { return bytes ? std::calloc(1, bytes) : nullptr; }

void BASEKIT_Release(void* array) { std::free(array); }
