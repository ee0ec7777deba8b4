// Records that hubwire hands to its callers.
//
// _tagMngCmdMsg is the message of a management-command callback. Its six value
// fields carry numbers or pointers into the command (texts, records, the
// free-preset answer), so on x86-64 they are pointer-sized: the record is 64
// bytes here, where the 32-bit layout was 36. The order of the fields is kept.
//
// The live records of the vehicle model are only passed through; hubwire
// reads nothing inside them and knows only their sizes.
#pragma once

#include <cstddef>
#include <cstdint>

class CIMngCmd;

#pragma pack(push, 4)
struct _tagMngCmdMsg {
    uint32_t nCmdType;   // command kind
    uint32_t nMsgCode;   // result byte of the reply (0 = done), 101 when no reply came
    uintptr_t nValue1;
    uintptr_t nValue2;
    uintptr_t nValue3;
    uintptr_t nValue4;
    uintptr_t nValue5;
    uintptr_t nValue6;
    CIMngCmd* pCmd;      // the command, the same value as the handle the export gave
};
#pragma pack(pop)
static_assert(sizeof(void*) == 8, "hubwire's records are laid out for x86-64");
static_assert(sizeof(_tagMngCmdMsg) == 64);
static_assert(offsetof(_tagMngCmdMsg, nMsgCode) == 4);
static_assert(offsetof(_tagMngCmdMsg, nValue1) == 8);
static_assert(offsetof(_tagMngCmdMsg, nValue6) == 48);
static_assert(offsetof(_tagMngCmdMsg, pCmd) == 56);

// The vehicle model's records (defined by basekit); hubwire passes them on.
struct _GPSVehicleState;
struct _GPSVehicleAlarm;

namespace hubwire {
constexpr int kRunningStateSize = 104;    // _GPSVehicleState
constexpr int kRunningStateExSize = 552;  // extended running state
constexpr int kAlarmItemMinSize = 748;    // _GPSVehicleAlarm
constexpr int kDevIdnoSize = 32;          // device number field
}  // namespace hubwire
