// CUserPrivilegeManger: what the logged-in user may do (load-order object 24).
// The server flag is 0 for an administrator (every privilege), otherwise the
// privilege set applies; it is -1 until the first SetUserPrivilege. The shield set
// switches features off whatever the rights are: it comes from item 128, the
// variant bits, the server's mode and the host.
//   SetUserPrivilege(record)   record: int32 server flag, then the ids as an ANSI
//                              text ("613,662"), NUL-terminated. Null does nothing.
//   SetUserPrivilege(flag, ids) the same from parts (bounded text).
//   IsPrivilege(id)            0 when shielded; 1 for an administrator; 613 with
//                              variant bit 13; else membership, inverted for 662
//                              and 680.
//   IsPrivilegeShield(id)      membership of the shield set.
//   IsAdmin()                  1 when the server flag is 0.
//   InitLocalShield()          rebuilds the shield set from item 128 and the bits.
//   InitServerShield()         adds the server-mode shields, clears cached items.
//   SetPrivilege / SetShieldPrivilege(ids, n)  replace the privilege set / local
//                              shields plus the given ids.
//   GetPrivilege / GetShieldPrivilege(&array, &n)  ascending copies; the array is
//                              freed with BASEKIT_Release; an empty set gives n = 0
//                              and leaves the pointer unwritten.
// Every operation takes the manager's recursive lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

// The privilege ids this system tests (ids run from 500 to 680).
enum enumPrivilegeID {
    PRIVILEGE_SHIELD_DEV_STATUS = 500,
    PRIVILEGE_SHIELD_COLOR = 502,
    PRIVILEGE_SHIELD_MULTI_PICTURE = 508,
    PRIVILEGE_SHIELD_RUN_STATUS = 509,
    PRIVILEGE_MAP = 613,
    PRIVILEGE_LIVE_VIDEO = 621,
    PRIVILEGE_TALKBACK = 623,
    PRIVILEGE_MONITOR = 624,
    PRIVILEGE_PTZ = 626,
    PRIVILEGE_TRACK = 631,
    PRIVILEGE_PLAYBACK = 641,
    PRIVILEGE_ALARM_SHIELD = 662,  // inverted: listing it hides the feature
    PRIVILEGE_INVERTED_680 = 680,  // inverted as well
};

// The host's record: flag, then the NUL-terminated id text.
struct _tagUserPrivilege {
    int32_t nServer;
    char szPrivilege[1];
};

class BASEKIT_API CUserPrivilegeManger : public CStaticObject<CUserPrivilegeManger> {
    friend class CStaticObject<CUserPrivilegeManger>;

public:
    void SetUserPrivilege(const void* record);
    void SetUserPrivilege(int serverFlag, std::string_view ansiIds);
    int IsPrivilege(int id);
    int IsPrivilegeShield(int id);
    int IsAdmin();
    void InitLocalShield();
    void InitServerShield();
    void SetPrivilege(const int* ids, int count);
    void GetPrivilege(int** ids, int* count);
    void SetShieldPrivilege(const int* ids, int count);
    void GetShieldPrivilege(int** ids, int* count);
    // Back to the state at load (flag -1, empty sets): a log-out.
    void Reset();

    struct Record;

private:
    CUserPrivilegeManger();
    virtual ~CUserPrivilegeManger();

    std::unique_ptr<Record> m_pRecord;
};
template <> CUserPrivilegeManger CStaticObject<CUserPrivilegeManger>::m_Instance;
