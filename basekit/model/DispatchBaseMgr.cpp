/*
 * Keeps the Ptt groups and their members in memory and answers lookups by group id, member id or
 * device number. The manager owns the groups; each group indexes its members by id and maps device
 * numbers to those ids. Vehicles and devices are not stored here but looked up in the vehicle
 * manager by the member's device number. Manager methods take the manager's lock before a group's
 * lock, and they call one another while holding it, so that lock must allow re-entry by the same
 * thread.
 */
#include "basekit/model/DispatchBaseMgr.h"

#include <cstring>
#include <string_view>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/core/Text.h"

template <>
CDispatchBaseMgr* CStaticObject<CDispatchBaseMgr>::GetInstance() {
    return &m_Instance;
}

namespace {

const wchar_t kTempGroup[] = L"临时小组";
const wchar_t kCreator[] = L"创建者";

// A terminated text of a fixed field (the field's end stops an unterminated one).
std::string_view Field(const char* field, size_t width) { return std::string_view(field, strnlen(field, width)); }

std::string DevIdnoOf(const _tagKVOPttGroupMember& m) { return std::string(Field(m.szDevIDNO, sizeof(m.szDevIDNO))); }

// Hands a list to the caller as one allocated array. An empty list allocates nothing and leaves
// *out as it was; a failed allocation reports count 0. The bytes are copied raw, so T must be
// trivially copyable.
template <class T>
void CopyOut(const std::vector<T>& items, T** out, int& count) {
    count = static_cast<int>(items.size());
    if (count == 0 || !out) return;
    auto* array = static_cast<T*>(BasekitAllocArray(sizeof(T) * items.size()));
    if (!array) {
        count = 0;
        return;
    }
    std::memcpy(array, items.data(), sizeof(T) * items.size());
    *out = array;
}

}  // namespace

// ---- one group ------------------------------------------------------------------

CDispatchBase::CDispatchBase(const _tagKVOPttGroupInfo& info) : m_info(info) {}

// A record for another group is dropped, and the first record of a member id stands. To replace a
// member, remove it or clear the group first.
void CDispatchBase::AddMember(const _tagKVOPttGroupMember& member) {
    if (member.nGroupID != m_info.nGroupID) return;
    CAutoLock lock(&m_lock);
    // A refused second record of a member adds nothing, not even its device number.
    if (!m_members.emplace(member.nMemberID, member).second) return;
    m_byDevIDNO.emplace(DevIdnoOf(member), member.nMemberID);
}

// The device index entry is found through the number in the record passed in, not the stored one,
// so the caller must pass a record that carries the member's device number.
void CDispatchBase::RemoveMember(const _tagKVOPttGroupMember& member) {
    if (member.nGroupID != m_info.nGroupID) return;
    CAutoLock lock(&m_lock);
    m_members.erase(member.nMemberID);
    m_byDevIDNO.erase(DevIdnoOf(member));
}

void CDispatchBase::ClearMembers() {
    CAutoLock lock(&m_lock);
    m_members.clear();
    m_byDevIDNO.clear();
}

// The returned pointer outlives the lock taken here and is good until the member is erased. The
// manager's copying lookups therefore read it while still holding the manager's lock.
const _tagKVOPttGroupMember* CDispatchBase::FindMember(int memberId) const {
    CAutoLock lock(&m_lock);
    auto it = m_members.find(memberId);
    return it == m_members.end() ? nullptr : &it->second;
}

std::vector<_tagKVOPttGroupMember> CDispatchBase::GetAllMembers() const {
    CAutoLock lock(&m_lock);
    std::vector<_tagKVOPttGroupMember> all;
    all.reserve(m_members.size());
    for (const auto& [id, m] : m_members) all.push_back(m);
    return all;
}

int CDispatchBase::FindMemberIDFromDevIDNO(const char* devIdno) const {
    if (!devIdno) return 0;
    CAutoLock lock(&m_lock);
    auto it = m_byDevIDNO.find(devIdno);
    return it == m_byDevIDNO.end() ? 0 : it->second;
}

// Goes from device number to member id and then to the record, copying it under the lock; out is
// untouched when either step fails.
int CDispatchBase::FindMemberFromDevIDNO(const char* devIdno, _tagKVOPttGroupMember& out) const {
    if (!devIdno) return 0;
    CAutoLock lock(&m_lock);
    auto it = m_byDevIDNO.find(devIdno);
    if (it == m_byDevIDNO.end()) return 0;
    auto m = m_members.find(it->second);
    if (m == m_members.end()) return 0;
    out = m->second;
    return 1;
}

void CDispatchBase::SetMemberStatus(int memberId, int value) {
    CAutoLock lock(&m_lock);
    auto it = m_members.find(memberId);
    // Just the low 8 bits are kept, so 256 would be stored as 0.
    if (it != m_members.end()) it->second.nStatus = static_cast<uint8_t>(value);
}

// A zero flag or a null name leaves the old name. Otherwise the field is cleared and at most its
// size minus one byte is copied, so the name stays terminated.
void CDispatchBase::SetGroupName(const char* name, int flag) {
    if (!flag || !name) return;
    std::memset(m_info.szName, 0, sizeof(m_info.szName));
    std::memcpy(m_info.szName, name, strnlen(name, sizeof(m_info.szName) - 1));
}

// ---- the manager ----------------------------------------------------------------

CDispatchBaseMgr::~CDispatchBaseMgr() { ReleaseAllGroup(); }

// Members whose group is unknown are skipped, so the groups have to be entered before this runs.
void CDispatchBaseMgr::AddMembers(const _tagKVOPttGroupMember* members, int memberCount) {
    for (int i = 0; members && i < memberCount; ++i)
        if (CDispatchBase* g = FindGroupBase(members[i].nGroupID)) g->AddMember(members[i]);
}

// Replaces the whole list. Holding the lock from release to the last member keeps other lookups
// from seeing a half-built list. When a group id occurs twice, the first record stands.
void CDispatchBaseMgr::InitGroupInfo(const _tagKVOPttGroupInfo* groups, int groupCount,
                                     const _tagKVOPttGroupMember* members, int memberCount) {
    CAutoLock lock(&m_lock);
    ReleaseAllGroup();
    for (int i = 0; groups && i < groupCount; ++i)
        if (!m_groups.count(groups[i].nGroupID))
            m_groups.emplace(groups[i].nGroupID, std::make_unique<CDispatchBase>(groups[i]));
    AddMembers(members, memberCount);
}

// Merges into the list: groups not named here keep their members, while a known group that is
// named takes the new info and starts again empty. The call must therefore bring the full member
// list of such a group.
void CDispatchBaseMgr::AppendGroupInfo(const _tagKVOPttGroupInfo* groups, int groupCount,
                                       const _tagKVOPttGroupMember* members, int memberCount) {
    CAutoLock lock(&m_lock);
    for (int i = 0; groups && i < groupCount; ++i) {
        auto it = m_groups.find(groups[i].nGroupID);
        if (it != m_groups.end()) {
            it->second->SetGroupInfo(groups[i]);
            // AddMember refuses an id already present, so without this the old records would win
            // over the new ones.
            it->second->ClearMembers();
        } else {
            m_groups.emplace(groups[i].nGroupID, std::make_unique<CDispatchBase>(groups[i]));
        }
    }
    AddMembers(members, memberCount);
}

void CDispatchBaseMgr::ReleaseAllGroup() {
    CAutoLock lock(&m_lock);
    m_groups.clear();
}

// The map keeps ownership, and the pointer dies when the group is released or deleted. Callers in
// this class hold the lock for as long as they use it.
CDispatchBase* CDispatchBaseMgr::FindGroupBase(int groupId) {
    CAutoLock lock(&m_lock);
    auto it = m_groups.find(groupId);
    return it == m_groups.end() ? nullptr : it->second.get();
}

int CDispatchBaseMgr::FindGroupInfo(int groupId, _tagKVOPttGroupInfo& out) {
    CAutoLock lock(&m_lock);
    CDispatchBase* g = FindGroupBase(groupId);
    if (!g) return 0;
    out = g->GetGroupInfo();
    return 1;
}

void CDispatchBaseMgr::GetAllGroupInfo(_tagKVOPttGroupInfo** out, int& count) {
    std::vector<_tagKVOPttGroupInfo> all;
    {
        // The lock covers just the snapshot; the allocation for the caller happens after it is
        // released.
        CAutoLock lock(&m_lock);
        for (const auto& [id, g] : m_groups) all.push_back(g->GetGroupInfo());
    }
    CopyOut(all, out, count);
}

const _tagKVOPttGroupMember* CDispatchBaseMgr::FindGroupMember(int groupId, int memberId) {
    CAutoLock lock(&m_lock);
    CDispatchBase* g = FindGroupBase(groupId);
    return g ? g->FindMember(memberId) : nullptr;
}

int CDispatchBaseMgr::FindGroupMember(int groupId, int memberId, _tagKVOPttGroupMember& out) {
    CAutoLock lock(&m_lock);
    const _tagKVOPttGroupMember* m = FindGroupMember(groupId, memberId);
    if (!m) return 0;
    out = *m;
    return 1;
}

// Searches across groups and copies the first match. A member may be in several groups, so the
// group id and status in out belong to whichever group was met first.
int CDispatchBaseMgr::FindExistMember(int memberId, _tagKVOPttGroupMember& out) {
    CAutoLock lock(&m_lock);
    for (const auto& [id, g] : m_groups)
        if (const _tagKVOPttGroupMember* m = g->FindMember(memberId)) {
            out = *m;
            return 1;
        }
    return 0;
}

// The default group is the first one found in which the member's status is not 0; being a member
// alone is not enough.
int CDispatchBaseMgr::FindDefaultGroupInfo(int memberId, _tagKVOPttGroupInfo& out) {
    CAutoLock lock(&m_lock);
    for (const auto& [id, g] : m_groups) {
        const _tagKVOPttGroupMember* m = g->FindMember(memberId);
        if (m && m->nStatus != 0) {
            out = g->GetGroupInfo();
            return 1;
        }
    }
    return 0;
}

void CDispatchBaseMgr::GetAllGroupMember(int groupId, _tagKVOPttGroupMember** out, int& count) {
    std::vector<_tagKVOPttGroupMember> all;
    {
        CAutoLock lock(&m_lock);
        if (CDispatchBase* g = FindGroupBase(groupId)) all = g->GetAllMembers();
    }
    CopyOut(all, out, count);
}

// Members whose device number leads to no vehicle are left out, so count can be smaller than the
// group's member count.
void CDispatchBaseMgr::GetGroupAllVehicle(int groupId, CVehicleBase*** out, int& count) {
    std::vector<CVehicleBase*> all;
    {
        CAutoLock lock(&m_lock);
        if (CDispatchBase* g = FindGroupBase(groupId))
            for (const _tagKVOPttGroupMember& m : g->GetAllMembers()) {
                CVehicleFunc v = GetVehicle(&m);
                if (v.IsValid()) all.push_back(v.GetData());
            }
    }
    CopyOut(all, out, count);
}

// 0 means not found, so a member with id 0 cannot be reported and the search goes on past it.
int CDispatchBaseMgr::FindMemberIDFromDevIDNO(const char* devIdno) {
    CAutoLock lock(&m_lock);
    for (const auto& [id, g] : m_groups)
        if (int member = g->FindMemberIDFromDevIDNO(devIdno)) return member;
    return 0;
}

int CDispatchBaseMgr::FindMemberInfoFromDevIDNO(const char* devIdno, _tagKVOPttGroupMember& out) {
    CAutoLock lock(&m_lock);
    for (const auto& [id, g] : m_groups)
        if (g->FindMemberFromDevIDNO(devIdno, out)) return 1;
    return 0;
}

std::wstring CDispatchBaseMgr::GetPttGroupName(int groupId) {
    // Group id -2 gets the fixed temporary-group text without a lookup, so it needs no entry in
    // the map.
    if (groupId == -2) return kTempGroup;
    _tagKVOPttGroupInfo info;
    if (!FindGroupInfo(groupId, info)) return std::wstring();
    return GetPttGroupName(&info);
}

std::wstring CDispatchBaseMgr::GetPttGroupName(const _tagKVOPttGroupInfo* info) {
    if (!info) return std::wstring();
    // Type 2 ignores the stored name and shows the temporary-group text with the creator's name in
    // brackets. If the creator is in no group, the part after the colon stays empty.
    if (info->nType == 2) {
        _tagKVOPttGroupMember creator;
        std::wstring name;
        if (FindExistMember(info->nCreatorID, creator)) name = GetPttMemberName(&creator);
        return platform::Format(L"%s(%s:%s)", kTempGroup, kCreator, name.c_str());
    }
    return model::Utf8ToWide(Field(info->szName, sizeof(info->szName)));
}

std::wstring CDispatchBaseMgr::GetPttMemberName(int groupId, int memberId) {
    _tagKVOPttGroupMember m;
    return FindGroupMember(groupId, memberId, m) ? GetPttMemberName(&m) : std::wstring();
}

std::wstring CDispatchBaseMgr::GetPttMemberName(int memberId) {
    _tagKVOPttGroupMember m;
    return FindExistMember(memberId, m) ? GetPttMemberName(&m) : std::wstring();
}

std::wstring CDispatchBaseMgr::GetPttMemberName(const _tagKVOPttGroupMember* member) {
    if (!member) return std::wstring();
    return model::Utf8ToWide(Field(member->szName, sizeof(member->szName)));
}

CVehicleFunc CDispatchBaseMgr::GetVehicle(int groupId, int memberId) {
    _tagKVOPttGroupMember m;
    return FindGroupMember(groupId, memberId, m) ? GetVehicle(&m) : CVehicleFunc();
}

CVehicleFunc CDispatchBaseMgr::GetVehicle(int memberId) {
    _tagKVOPttGroupMember m;
    return FindExistMember(memberId, m) ? GetVehicle(&m) : CVehicleFunc();
}

// The forms taking ids end up here with a copied member, after the manager's lock has been
// released.
CVehicleFunc CDispatchBaseMgr::GetVehicle(const _tagKVOPttGroupMember* member) {
    if (!member) return CVehicleFunc();
    const std::string idno = DevIdnoOf(*member);
    return CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(idno.c_str());
}

CDevFunc CDispatchBaseMgr::GetDevice(int groupId, int memberId) {
    _tagKVOPttGroupMember m;
    return FindGroupMember(groupId, memberId, m) ? GetDevice(&m) : CDevFunc();
}

CDevFunc CDispatchBaseMgr::GetDevice(int memberId) {
    _tagKVOPttGroupMember m;
    return FindExistMember(memberId, m) ? GetDevice(&m) : CDevFunc();
}

CDevFunc CDispatchBaseMgr::GetDevice(const _tagKVOPttGroupMember* member) {
    if (!member) return CDevFunc();
    const std::string idno = DevIdnoOf(*member);
    return CVehicleBaseMgr::GetInstance()->FindDvsDeviceByIDNO(idno.c_str());
}

// Being online comes first: an unknown or offline device gives 102 even if the member's status is
// set. For an online device a non-zero status gives 101 and zero gives 100.
int CDispatchBaseMgr::GetPttMemberStatus(const _tagKVOPttGroupMember& member) {
    CDevFunc dev = GetDevice(&member);
    if (!dev.IsValid() || !dev.GetData()->IsOnline()) return 102;
    return member.nStatus ? 101 : 100;
}

// Terminal type 4 is drawn from its vehicle's state, keeping 12, 0 and 3 when no vehicle is found.
// Other types choose the image group by login type: 2 or 4 gives 14, 3 gives 10, and anything
// else, including an unknown device, gives 11. Their state is the 100 to 102 from
// GetPttMemberStatus.
int CDispatchBaseMgr::GetPttMemberImg(const _tagKVOPttGroupMember& member) {
    int group = 12, state = 0, third = 3;
    if (member.nTerminalType == 4) {
        CVehicleFunc v = GetVehicle(&member);
        if (v.IsValid()) {
            state = CMgrDevImg::GetInstance()->GetVehiCurState(v.GetData());
            third = v.GetData()->GetInfoByte105();
        }
    } else {
        CDevFunc dev = GetDevice(&member);
        const int login = dev.IsValid() ? dev.GetData()->GetLoginType() : 0;
        group = login == 2 || login == 4 ? 14 : login == 3 ? 10 : 11;
        state = GetPttMemberStatus(member);
    }
    return CMgrDevImg::GetInstance()->GetDispatchImg(group, state, third);
}

int CDispatchBaseMgr::ChangeDefaultGroup(int memberId, int groupId, int value) {
    CAutoLock lock(&m_lock);
    for (auto& [id, g] : m_groups) {
        const _tagKVOPttGroupMember* m = g->FindMember(memberId);
        // Just the record in groupId is written; the member's status in other groups stays. Value
        // 0 on a status already 0 is skipped because there is nothing to clear. The method returns
        // 0 in every case.
        if (!m || m->nGroupID != groupId || !(value != 0 || m->nStatus != 0)) continue;
        g->SetMemberStatus(memberId, value);
    }
    return 0;
}

// The map key is groupId, but AddMember checks records against info.nGroupID. The two must be
// equal, or members added later through AddMemberToTempGroup are dropped.
int CDispatchBaseMgr::CreateTempGroup(int groupId, const _tagKVOPttGroupInfo& info) {
    CAutoLock lock(&m_lock);
    if (m_groups.count(groupId)) return 0;
    m_groups.emplace(groupId, std::make_unique<CDispatchBase>(info));
    return 1;
}

// Copies a member from an existing group into the temporary one, creating that group on first use.
// The source record is unchanged, and the result is 1 even if the member was there already.
int CDispatchBaseMgr::AddMemberToTempGroup(int tempGroupId, int fromGroupId, int memberId) {
    CAutoLock lock(&m_lock);
    _tagKVOPttGroupMember m;
    // Nothing is created for a member that is not there.
    if (!FindGroupMember(fromGroupId, memberId, m)) return 0;
    CDispatchBase* temp = FindGroupBase(tempGroupId);
    if (!temp) {
        _tagKVOPttGroupInfo info;
        std::memset(&info, 0, sizeof(info));
        info.nGroupID = tempGroupId;
        // The 8 bytes bring no NUL; what follows them is zero from the memset.
        std::memcpy(info.szName, "add_name", 8);
        temp = m_groups.emplace(tempGroupId, std::make_unique<CDispatchBase>(info)).first->second.get();
    }
    // The copy must carry the temporary group's id, or AddMember would refuse it. Status 1 makes
    // the member count as active there, so FindDefaultGroupInfo can return this group.
    m.nGroupID = tempGroupId;
    m.nStatus = 1;
    temp->AddMember(m);
    return 1;
}

// The record is fetched from the source group for its device number, so the member must still be
// there when it is taken out of the temporary group. The result is 1 even if the temporary group
// did not hold it.
int CDispatchBaseMgr::DelMemberToTempGroup(int tempGroupId, int fromGroupId, int memberId) {
    CAutoLock lock(&m_lock);
    CDispatchBase* temp = FindGroupBase(tempGroupId);
    _tagKVOPttGroupMember m;
    if (!temp || !FindGroupMember(fromGroupId, memberId, m)) return 0;
    m.nGroupID = tempGroupId;
    temp->RemoveMember(m);
    return 1;
}

// Destroys the group with its members, so pointers from FindGroupBase or FindGroupMember into it
// become invalid.
int CDispatchBaseMgr::DeleteOneGroup(int groupId) {
    CAutoLock lock(&m_lock);
    return m_groups.erase(groupId) ? 1 : 0;
}

// Returns 1 once the group is found, even when a zero flag or null name left its name as it was.
int CDispatchBaseMgr::ChangeGroupName(int groupId, const char* name, int flag) {
    CAutoLock lock(&m_lock);
    CDispatchBase* g = FindGroupBase(groupId);
    if (!g) return 0;
    g->SetGroupName(name, flag);
    return 1;
}

// Maps an error code to a language text id: 200 gives 10360, 216 gives 10376 and 10002 gives
// 10402. 217 needs its own case because its id, 10378, breaks the run. 0 shares the text of 200,
// and a code outside the ranges is shown by number.
std::wstring CDispatchBaseMgr::GetErrorString(int code) {
    int id = -1;
    if (code == 0)
        id = 10360;
    else if (code >= 200 && code <= 216)
        id = code - 200 + 10360;
    else if (code == 217)
        id = 10378;
    else if (code == 10000)
        id = 67223;
    else if (code >= 10001 && code <= 10003)
        id = code - 10000 + 10400;
    else if (code == 10004)
        id = 10400;
    if (id < 0) return platform::Format(L"ErrCode:%d", code);
    return model::LangText(id);
}

std::wstring CDispatchBaseMgr::GetEventTypeStr(int type) {
    static const std::map<int, int> kTexts = {
        {100, 10218}, {101, 10219}, {102, 10326}, {103, 10327}, {110, 10204}, {111, 10205}, {112, 10208},
        {113, 10209}, {114, 10206}, {115, 10207}, {116, 10210}, {118, 10340}, {119, 10341}, {120, 10342},
        {121, 10343}, {126, 10220}, {127, 10223}, {128, 10224}, {129, 10230}, {130, 10231}, {131, 10234},
        {132, 10239}, {133, 10235}, {134, 10236}, {135, 31016}, {136, 31017}};
    // These types borrow the text of another type and add a suffix: 122 uses 110 and so text
    // 10204. The targets are all in kTexts and none is a key here, so the recursion ends after one
    // step.
    static const std::map<int, int> kMessageForms = {{122, 110}, {123, 111}, {124, 114}, {125, 115}};
    auto form = kMessageForms.find(type);
    if (form != kMessageForms.end()) return GetEventTypeStr(form->second) + L"(Msg)";
    auto it = kTexts.find(type);
    // A type the table does not list is named by its number.
    if (it == kTexts.end()) return platform::Format(L"Event:%d", type);
    return model::LangText(it->second);
}
