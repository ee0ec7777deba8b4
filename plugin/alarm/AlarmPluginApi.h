// The alarm plug-in interface: the PA_ exports that alertbase and alertplus both
// publish (alertplus without PA_AnalyMultiAlarm), the records that cross the
// library boundary, and the function types a host resolves with dlsym.
//
// Ownership: the alarm records, output records and buffers the host passes stay
// the host's; a record a plug-in hands to a callback is valid only during the call.
// Threads: every export runs on the caller's thread and takes no lock of its own;
// PA_Initialize must not run while another export of the same plug-in runs.
//
// On x86-64 the "32-bit values" of the interface that carry pointers (records,
// buffers, callback contexts) are pointer-sized; results and codes stay int32_t.
// Names in the records are UTF-16 (char16_t) so that the record sizes stay exact;
// texts passed as arguments are wide text (wchar_t).
#pragma once

#include <cstddef>
#include <cstdint>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/foundation/storage/LocalDatabaseRecords.h"

#ifndef PA_API
#define PA_API extern "C" __attribute__((visibility("default")))
#endif

// The alarm body: _GPSVehicleAlarm without its leading 32-byte device number, so
// that offset 112 here is offset 144 there. Only read by the plug-ins.
#pragma pack(push, 1)
struct _tagAlarmRecord {
    char Guid[36];            // 0
    uint8_t Gps0[4];          // 36
    uint32_t Status;          // 40: low 14 bits speed in 0.1 km/h
    uint8_t Gps8[64];         // 44
    _tagGPSTime AlarmTime;    // 108
    int16_t AlarmType;        // 112: GPS_ALARM_TYPE
    int16_t AlarmInfo;        // 114: first parameter (sub-type of type 113)
    int32_t Param1;           // 116
    int32_t Param2;           // 120
    int32_t Param3;           // 124
    int32_t Param4;           // 128
    char Text1[256];          // 132: 8-bit text, not always NUL-terminated
    int16_t Value;            // 388
    uint8_t Reserved390[2];   // 390
    _tagGPSTime Time2;        // 392
    char Text2[256];          // 396
    uint8_t Tail652[64];      // 652
};
#pragma pack(pop)
static_assert(sizeof(_tagAlarmRecord) == sizeof(_GPSVehicleAlarm) - kAlarmBodyOffset);
static_assert(offsetof(_tagAlarmRecord, Status) == 40);
static_assert(offsetof(_tagAlarmRecord, AlarmTime) == 108);
static_assert(offsetof(_tagAlarmRecord, AlarmType) == 112);
static_assert(offsetof(_tagAlarmRecord, AlarmInfo) == 114);
static_assert(offsetof(_tagAlarmRecord, Param1) == 116);
static_assert(offsetof(_tagAlarmRecord, Param4) == 128);
static_assert(offsetof(_tagAlarmRecord, Text1) == 132);
static_assert(offsetof(_tagAlarmRecord, Value) == 388);
static_assert(offsetof(_tagAlarmRecord, Time2) == 392);
static_assert(offsetof(_tagAlarmRecord, Text2) == 396);
static_assert(offsetof(_tagAlarmRecord, Status) + kAlarmBodyOffset == offsetof(_GPSVehicleAlarm, Gps) + 4);
static_assert(offsetof(_tagAlarmRecord, AlarmType) + kAlarmBodyOffset == offsetof(_GPSVehicleAlarm, AlarmType));
static_assert(offsetof(_tagAlarmRecord, Text2) + kAlarmBodyOffset == offsetof(_GPSVehicleAlarm, Text2));

// The body of an alarm item as the host holds it.
inline const _tagAlarmRecord* AlarmBodyOf(const _GPSVehicleAlarm* item) {
    return reinterpret_cast<const _tagAlarmRecord*>(reinterpret_cast<const char*>(item) + kAlarmBodyOffset);
}

inline constexpr int kAlarmNameUnits = 260;

// Name output of PA_FormatAlarmString (524 bytes).
struct _tagAlarmFormatOut {
    char16_t szName[kAlarmNameUnits];  // 0: NUL-terminated
    int32_t nEndFlag;                  // 520: in -1 = plain name; out 1 end code, 0 otherwise
};
static_assert(sizeof(_tagAlarmFormatOut) == 524);
static_assert(offsetof(_tagAlarmFormatOut, nEndFlag) == 520);

// One shield entry (528 bytes): what PA_GetAlarmShield hands out and
// PA_FindAlarmShield copies.
struct _tagAlarmShieldInfo {
    int32_t nAlarmType;                // 0: start code (alertplus: the custom key)
    int32_t nEndType;                  // 4: end code, -1 when none
    char16_t szName[kAlarmNameUnits];  // 8
};
static_assert(sizeof(_tagAlarmShieldInfo) == 528);
static_assert(offsetof(_tagAlarmShieldInfo, szName) == 8);

// One linkable alarm type (1240 bytes); every byte not listed is 0.
struct _tagAlarmLinkInfo {
    char16_t szName[kAlarmNameUnits];  // 0: at most 259 units and a NUL
    int32_t nAlarmType;                // 520: code (alertplus: the sub-type)
    uint8_t Reserved524[112];          // 524
    uint16_t wAlarmType;               // 636: low 16 bits of the code (alertplus: 113)
    uint16_t wSubType;                 // 638: 0 (alertplus: the sub-type)
    uint8_t Reserved640[600];          // 640
};
static_assert(sizeof(_tagAlarmLinkInfo) == 1240);
static_assert(offsetof(_tagAlarmLinkInfo, nAlarmType) == 520);
static_assert(offsetof(_tagAlarmLinkInfo, wAlarmType) == 636);
static_assert(offsetof(_tagAlarmLinkInfo, wSubType) == 638);

static_assert(sizeof(_tagAlarmBaseAction) == 112);

// Handling kinds that PA_GetAlarmHandle returns; the host gives them meaning.
enum ALARM_HANDLE : int32_t {
    ALARM_HANDLE_SHIELDED = 0,
    ALARM_HANDLE_SHOW_PICTURE = 12,
};

// Callbacks: (context, record), called before the export returns.
typedef void (*PA_ShieldCallback)(void* context, const _tagAlarmShieldInfo* info);
typedef void (*PA_LinkInfoCallback)(void* context, const _tagAlarmLinkInfo* info);

PA_API int32_t PA_SetModule(void* module);
PA_API int32_t PA_SetLangPath(const wchar_t* languageName);
PA_API int32_t PA_Initialize();
PA_API int32_t PA_UnInitialize();
PA_API int32_t PA_SendMsg(int32_t a, int32_t b, int32_t c);
PA_API int32_t PA_IsShowAlarm(const _tagAlarmRecord* record);
PA_API int32_t PA_FormatAlarmString(const _tagAlarmRecord* record, int32_t devId, _tagAlarmFormatOut* out,
                                    wchar_t* detail, int32_t detailUnits);
PA_API int32_t PA_GetAlarmLinkInfo(int32_t vehicleId, void* context, PA_LinkInfoCallback callback);
PA_API int32_t PA_SetAlarmActionFilePath(const wchar_t* path);
PA_API int32_t PA_GetDevAction(_tagAlarmBaseAction* action);
PA_API int32_t PA_SetDevAction(int32_t count, const _tagAlarmBaseAction* actions);
PA_API int32_t PA_GetDefultAction(_tagAlarmBaseAction* action);
PA_API int32_t PA_SetDefultAction(const _tagAlarmBaseAction* action);
PA_API int32_t PA_UpdateAction(const _tagAlarmBaseAction* action);
PA_API int32_t PA_GetAlarmShield(void* context, PA_ShieldCallback callback);
PA_API int32_t PA_FindAlarmShield(int32_t code, _tagAlarmShieldInfo* info);
PA_API int32_t PA_GetAlarmHandle(const _GPSVehicleAlarm* item);
PA_API int32_t PA_AnalyMultiAlarm(const _GPSVehicleAlarm* a, const _GPSVehicleAlarm* b,
                                  const _GPSVehicleAlarm** chosen);

// Function types for a host that resolves the exports by name.
using PA_SetModuleFn = decltype(&PA_SetModule);
using PA_SetLangPathFn = decltype(&PA_SetLangPath);
using PA_InitializeFn = decltype(&PA_Initialize);
using PA_UnInitializeFn = decltype(&PA_UnInitialize);
using PA_SendMsgFn = decltype(&PA_SendMsg);
using PA_IsShowAlarmFn = decltype(&PA_IsShowAlarm);
using PA_FormatAlarmStringFn = decltype(&PA_FormatAlarmString);
using PA_GetAlarmLinkInfoFn = decltype(&PA_GetAlarmLinkInfo);
using PA_SetAlarmActionFilePathFn = decltype(&PA_SetAlarmActionFilePath);
using PA_GetDevActionFn = decltype(&PA_GetDevAction);
using PA_SetDevActionFn = decltype(&PA_SetDevAction);
using PA_GetDefultActionFn = decltype(&PA_GetDefultAction);
using PA_SetDefultActionFn = decltype(&PA_SetDefultAction);
using PA_UpdateActionFn = decltype(&PA_UpdateAction);
using PA_GetAlarmShieldFn = decltype(&PA_GetAlarmShield);
using PA_FindAlarmShieldFn = decltype(&PA_FindAlarmShield);
using PA_GetAlarmHandleFn = decltype(&PA_GetAlarmHandle);
using PA_AnalyMultiAlarmFn = decltype(&PA_AnalyMultiAlarm);
