// The synchronous transparent configuration as the command dialogs see it: the
// records a caller passes and receives, and the window that runs the request
// (the command window holding the dialog; CBaseDlg::SendTransparent finds it
// among the dialog's parents).
//
//   TransparentRecord    1,028 bytes: int32 data length, 1,024 data bytes.
//   TransparentRecordEx  2,052 bytes: int32 data length, 2,048 data bytes; the
//                        form sent to servers whose extension level is 6 or more.
// Little-endian, as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "termdesk/controls/TermdeskExport.h"

#pragma pack(push, 1)
struct TransparentRecord {
    int32_t nLength;
    uint8_t data[1024];
};
struct TransparentRecordEx {
    int32_t nLength;
    uint8_t data[2048];
};
#pragma pack(pop)
static_assert(sizeof(TransparentRecord) == 1028);
static_assert(sizeof(TransparentRecordEx) == 2052);
// The setting dialogs' name for the caller's record.
using TransparentData = TransparentRecord;

// Results besides 0 (the reply record holds the device's answer), the server
// client's refusal and a reply's error code.
constexpr int kTransparentBadTarget = 1;     // no device, or one the vehicle model does not know: nothing sent
constexpr int kTransparentNoReply = 101;     // no answer within the time-out
constexpr int kTransparentSuperseded = 120;  // a later request of the window ended this one's wait

class TERMDESK_API CTransparentHost {
public:
    virtual ~CTransparentHost() = default;
    // One request for one device; waits (processing events) for the answer.
    virtual int TransparentConfig(const char* deviceIDNO, int kind, const TransparentRecord& request,
                                  TransparentRecord& reply) = 0;
};
