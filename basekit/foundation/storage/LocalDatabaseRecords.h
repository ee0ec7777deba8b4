// Records that cross the local database's entry points.
//   _tagCaptureImage_S       2592 bytes: one capture of TableClientImage (host arrays).
//   _tagAlarmBaseAction      112 bytes: one alarm linkage row (plug-ins and host).
//   _tagQueryJTSendTextTask_S one history entry of texts sent to terminals. In-process
//                            only: its texts are std::wstring, so it is not the 36-byte
//                            32-bit layout.
//   _tagGPSAddressInfoEx_S   one entry of an address-cache batch (in-process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/foundation/core/TimeUtils.h"

#include "basekit/foundation/records/GPSRecords.h"

#pragma pack(push, 1)
struct _tagCaptureImage_S {
    int32_t VehiID;       // 0
    int32_t Channel;      // 4
    int32_t MediaType;    // 8: searches return only type 0
    int32_t Union_Type;   // 12: searches filter on the low 16 bits
    int32_t AlarmInfo;    // 16
    _tagGPSTime Time;     // 20
    char16_t Path[260];   // 24, UTF-16, zero-terminated
    char16_t NOTE[1024];  // 544, UTF-16, zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(_tagCaptureImage_S) == 2592);
static_assert(offsetof(_tagCaptureImage_S, Time) == 20);
static_assert(offsetof(_tagCaptureImage_S, Path) == 24);
static_assert(offsetof(_tagCaptureImage_S, NOTE) == 544);

// Bits of _tagAlarmBaseAction::ActionFlags.
enum enumAlarmActionBit : uint8_t {
    ALARM_ACTION_PREVIEW = 0x01,
    ALARM_ACTION_SOUND = 0x02,
    ALARM_ACTION_OTHER1 = 0x04,
    ALARM_ACTION_OTHER2 = 0x08,
    ALARM_ACTION_RECORD = 0x10,
    ALARM_ACTION_PREVIEW2 = 0x20,
    ALARM_ACTION_SNAPSHOT = 0x40,
    ALARM_ACTION_OTHER3 = 0x80,
};

struct _tagAlarmBaseAction {
    int32_t VehiID;          // 0: -1 is the default row of the alarm type
    int32_t AlarmType;       // 4
    int32_t AlarmInfo;       // 8: 1 after LAL_FindData found the row; stored as 0
    int32_t BegTime;         // 12: seconds of the day
    int32_t EndTime;         // 16: seconds of the day (86399 = end of day)
    int32_t Reserved1;       // 20: not stored
    int32_t PreviewValue2;   // 24
    int8_t PreviewValue1;    // 28
    char SoundFile[32];      // 29: ANSI, zero-terminated, 31 characters at most
    uint8_t Pad61[3];        // 61
    int32_t SoundValue;      // 64
    int16_t RecordValue2;    // 68
    uint8_t Pad70[2];        // 70
    int16_t PreviewValue3;   // 72
    uint8_t Pad74[2];        // 74
    int32_t SnapshotValue1;  // 76
    int16_t SnapshotValue3;  // 80
    int16_t SnapshotValue2;  // 82
    uint8_t ActionFlags;     // 84: enumAlarmActionBit
    uint8_t Pad85[3];        // 85
    int32_t RecordValue1;    // 88
    uint8_t Reserved2[20];   // 92: not stored
};
static_assert(sizeof(_tagAlarmBaseAction) == 112);
static_assert(offsetof(_tagAlarmBaseAction, PreviewValue2) == 24);
static_assert(offsetof(_tagAlarmBaseAction, PreviewValue1) == 28);
static_assert(offsetof(_tagAlarmBaseAction, SoundFile) == 29);
static_assert(offsetof(_tagAlarmBaseAction, SoundValue) == 64);
static_assert(offsetof(_tagAlarmBaseAction, RecordValue2) == 68);
static_assert(offsetof(_tagAlarmBaseAction, PreviewValue3) == 72);
static_assert(offsetof(_tagAlarmBaseAction, SnapshotValue1) == 76);
static_assert(offsetof(_tagAlarmBaseAction, SnapshotValue3) == 80);
static_assert(offsetof(_tagAlarmBaseAction, SnapshotValue2) == 82);
static_assert(offsetof(_tagAlarmBaseAction, ActionFlags) == 84);
static_assert(offsetof(_tagAlarmBaseAction, RecordValue1) == 88);
static_assert(offsetof(_tagAlarmBaseAction, Reserved2) == 92);

struct _tagQueryJTSendTextTask_S {
    SYSTEMTIME Time;  // stored as "%04d-%02d-%02d %02d:%02d:%02d"
    int32_t Lable;
    std::wstring Text;     // the message sent
    std::wstring DevIDNO;  // target devices as the host lists them
    std::wstring Success;  // devices that accepted it
    std::wstring Fail;     // devices that did not
};
static_assert(sizeof(SYSTEMTIME) == 16);

struct _tagGPSAddressInfoEx_S {
    int32_t nJingDu;  // longitude, millionths of a degree
    int32_t nWeiDu;   // latitude
    std::wstring strAddress;
    std::wstring strCity;
};
