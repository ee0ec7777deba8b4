/*
 * Decides whether a feature id is allowed by combining two id sets: rights, set by the server or
 * the host, and shields, which override the rights. SetUserPrivilege replaces the rights and then
 * adds the server shields. InitLocalShield empties the shield set before refilling it, so it
 * belongs before SetUserPrivilege; run afterwards, it drops the server shields. One recursive lock
 * covers the sets and the flag, which lets the public methods call each other while holding it.
 */
#include "basekit/foundation/switches/UserPrivilegeManger.h"

#include <cstring>
#include <map>
#include <set>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/ListUtils.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "basekit/foundation/switches/VersionsMgr.h"

struct CUserPrivilegeManger::Record {
    CMutexLock lock;
    // Only the keys carry meaning; the value repeats the id.
    std::map<int, int> privileges;  // id -> id
    // -1 is not an administrator: until rights arrive, an unshielded ordinary id gives 0, while
    // the inverted 662 and 680 give 1 because they are absent.
    int32_t server = -1;
    std::map<int, int> shields;
};

namespace {

void Add(std::map<int, int>& set, std::initializer_list<int> ids) {
    for (int id : ids) set[id] = id;
}

// Map order makes the copy ascending. The count is zeroed first and set only once the array is
// filled, so a failed allocation looks like an empty set and the caller must test the count before
// using the pointer.
void CopyOut(const std::map<int, int>& set, int** ids, int* count) {
    if (count) *count = 0;
    if (!ids || !count || set.empty()) return;
    int* out = static_cast<int*>(BasekitAllocArray(set.size() * sizeof(int)));
    if (!out) return;
    int n = 0;
    for (const auto& entry : set) out[n++] = entry.first;
    *ids = out;
    *count = n;
}

bool Bit(int bit) { return CVersionsMgr::GetInstance()->IsVersions(bit) != 0; }

}  // namespace

CUserPrivilegeManger::CUserPrivilegeManger() : m_pRecord(std::make_unique<Record>()) {}
CUserPrivilegeManger::~CUserPrivilegeManger() = default;

// The flag is copied bytewise, so the record needs no int alignment. The ids start at byte 4 and
// are read up to the NUL, which must be present.
void CUserPrivilegeManger::SetUserPrivilege(const void* record) {
    if (!record) return;
    int32_t flag = 0;
    std::memcpy(&flag, record, sizeof(flag));
    const char* text = static_cast<const char*>(record) + sizeof(flag);
    SetUserPrivilege(flag, std::string_view(text));
}

void CUserPrivilegeManger::SetUserPrivilege(int serverFlag, std::string_view ansiIds) {
    CAutoLock lock(&m_pRecord->lock);
    m_pRecord->privileges.clear();
    m_pRecord->server = serverFlag;
    // For flag 0 the set stays empty, since IsPrivilege answers for an administrator before
    // looking at it.
    if (serverFlag != 0) {
        std::set<int> ids;
        SplitToIntSet(ansiIds, std::string_view(","), ids);
        for (int id : ids) m_pRecord->privileges[id] = id;
    }
    InitServerShield();
}

int CUserPrivilegeManger::IsPrivilegeShield(int id) {
    CAutoLock lock(&m_pRecord->lock);
    return m_pRecord->shields.count(id) ? 1 : 0;
}

// The order of the tests is the rule: a shield beats even an administrator, and an administrator
// beats the set. With flag 1, ids "613,662" and no shields, 613 gives 1, 662 gives 0, and 680
// gives 1 because it is not listed.
int CUserPrivilegeManger::IsPrivilege(int id) {
    CAutoLock lock(&m_pRecord->lock);
    if (IsPrivilegeShield(id)) return 0;
    if (m_pRecord->server == 0) return 1;
    if (id == PRIVILEGE_MAP && Bit(13)) return 1;
    const int r = m_pRecord->privileges.count(id) ? 1 : 0;
    if (id == PRIVILEGE_ALARM_SHIELD || id == PRIVILEGE_INVERTED_680) return r ? 0 : 1;
    return r;
}

int CUserPrivilegeManger::IsAdmin() {
    CAutoLock lock(&m_pRecord->lock);
    return m_pRecord->server == 0 ? 1 : 0;
}

void CUserPrivilegeManger::InitLocalShield() {
    CAutoLock lock(&m_pRecord->lock);
    auto& s = m_pRecord->shields;
    s.clear();
    std::set<int> local;
    SplitToIntSet(std::wstring_view(switchcfg::ReadStr(switchcfg::kLocalPrivilege)), std::wstring_view(L","), local);
    for (int id : local) s[id] = id;
    // The groups below overlap, which does no harm because adding an id twice leaves one entry.
    if (Bit(0)) {
        Add(s, {652, 613, 631, 656, 625, 657, 662, 500, 503, 505, 507});
        if (!CVersionsMgr::GetInstance()->IsSubVersions(0)) Add(s, {651, 654, 655, 653, 623, 624});
    }
    if (Bit(17)) Add(s, {626, 623, 624, 661, 662, 653, 656, 500, 502, 505, 506});
    if (Bit(11)) Add(s, {664, 641, 505});
    if (Bit(3)) {
        Add(s, {654, 657, 641, 626});
        if (switchcfg::ReadInt(switchcfg::kClientType) != 1) Add(s, {502});
        Add(s, {500, 623, 624});
    }
    if (Bit(18)) Add(s, {504});
    if (switchcfg::ReadInt(switchcfg::kPandrelMode) != 0) Add(s, {631, 509, 510});
}

// Adds to the shields without clearing them, so the local ones survive. The configuration items
// are changed in the cache only, so the stored settings are not overwritten.
void CUserPrivilegeManger::InitServerShield() {
    CAutoLock lock(&m_pRecord->lock);
    auto& s = m_pRecord->shields;
    if (IsOnlySupportSvrPeople()) {
        Add(s, {505, 509});
        switchcfg::UpdateInt(switchcfg::kJtt1078, 0);
        switchcfg::UpdateInt(switchcfg::kChuanStandard, 0);
        switchcfg::UpdateInt(switchcfg::kEventMenu, 0);
    }
    if (switchcfg::ReadInt(switchcfg::kPandrelMode) != 0) switchcfg::UpdateInt(switchcfg::kChuanStandard, 0);
    if (switchcfg::ReadInt(switchcfg::kXinJiang) != 0) {
        switchcfg::UpdateInt(switchcfg::kChuanStandard, 0);
        switchcfg::UpdateInt(switchcfg::kScrapyardEnable, 0);
    }
    // The ranges include both ends. Of the named ids, 613 and 621 are not added here.
    if (Bit(27)) {
        for (int id = 622; id <= 628; ++id) s[id] = id;
        Add(s, {631, 641, 680});
        for (int id = 651; id <= 657; ++id) s[id] = id;
        for (int id = 661; id <= 664; ++id) s[id] = id;
        for (int id = 500; id <= 510; ++id) s[id] = id;
    }
}

// The server flag is left alone, so under flag 0 the new set does not alter what IsPrivilege
// returns.
void CUserPrivilegeManger::SetPrivilege(const int* ids, int count) {
    CAutoLock lock(&m_pRecord->lock);
    m_pRecord->privileges.clear();
    if (!ids) return;
    for (int i = 0; i < count; ++i) m_pRecord->privileges[ids[i]] = ids[i];
}

void CUserPrivilegeManger::GetPrivilege(int** ids, int* count) {
    CAutoLock lock(&m_pRecord->lock);
    CopyOut(m_pRecord->privileges, ids, count);
}

void CUserPrivilegeManger::SetShieldPrivilege(const int* ids, int count) {
    CAutoLock lock(&m_pRecord->lock);
    // Must come before the loop, as it clears the set and would wipe the given ids.
    InitLocalShield();
    if (!ids) return;
    for (int i = 0; i < count; ++i) m_pRecord->shields[ids[i]] = ids[i];
}

void CUserPrivilegeManger::GetShieldPrivilege(int** ids, int* count) {
    CAutoLock lock(&m_pRecord->lock);
    CopyOut(m_pRecord->shields, ids, count);
}

void CUserPrivilegeManger::Reset() {
    CAutoLock lock(&m_pRecord->lock);
    m_pRecord->privileges.clear();
    m_pRecord->shields.clear();
    // Back to -1 rather than 0, which would make the logged-out state an administrator.
    m_pRecord->server = -1;
}
