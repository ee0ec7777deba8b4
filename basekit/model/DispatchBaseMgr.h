// Push-to-talk dispatch groups: the talk groups the host hands over, each with its
// members (terminals and vehicles), kept so that the device tree can show them and
// the host can find a member's group, name, vehicle, device, status and icon.
// Temporary groups are formed and changed locally as the dispatcher works.
//
// CDispatchBaseMgr (one instance, CStaticObject<CDispatchBaseMgr>::m_Instance) owns
// every group; CDispatchBase is one group with its members. Adding a record never
// replaces an existing one: a member id already present keeps its first record, a
// device number already present its first member id.
//
// Any thread may call. Every public method takes the group table's lock (recursive)
// for its whole run; a group's lock is taken only inside it. Arrays handed out are
// allocated with BasekitAllocArray and freed by the caller with BASEKIT_Release;
// vehicle pointers in them carry no reference (like the registry's own lists).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/ModelExport.h"
#include "basekit/model/VehicleFunc.h"

#pragma pack(push, 1)
// A talk group (144 bytes, little-endian).
struct _tagKVOPttGroupInfo {
    int32_t nGroupID;       // 0
    char szName[64];        // 4: UTF-8, terminated
    int32_t nCompanyID;     // 68
    int8_t nType;           // 72: 2 temporary group, else a normal group
    uint8_t reserved[3];    // 73
    int32_t nCreatorID;     // 76: member id of the creator of a temporary group
    char szRemarks[64];     // 80
};
// A member of one group (148 bytes, little-endian).
struct _tagKVOPttGroupMember {
    int32_t nGroupID;       // 0
    int32_t nMemberID;      // 4: unique within a group
    char szDevIDNO[64];     // 8: device number, 8-bit, terminated
    char szName[64];        // 72: UTF-8, terminated
    uint8_t nStatus;        // 136: non-zero when this group is the member's default group
    uint8_t nLevel;         // 137
    uint8_t nTerminalType;  // 138: 4 a vehicle, else a stand-alone device
    uint8_t reserved[9];    // 139
};
#pragma pack(pop)
static_assert(sizeof(_tagKVOPttGroupInfo) == 144);
static_assert(sizeof(_tagKVOPttGroupMember) == 148);

class CDispatchBase {
public:
    explicit CDispatchBase(const _tagKVOPttGroupInfo& info);

    void SetGroupInfo(const _tagKVOPttGroupInfo& info) { m_info = info; }
    const _tagKVOPttGroupInfo& GetGroupInfo() const { return m_info; }
    void AddMember(const _tagKVOPttGroupMember& member);
    void RemoveMember(const _tagKVOPttGroupMember& member);
    void ClearMembers();
    const _tagKVOPttGroupMember* FindMember(int memberId) const;
    std::vector<_tagKVOPttGroupMember> GetAllMembers() const;
    int FindMemberIDFromDevIDNO(const char* devIdno) const;
    int FindMemberFromDevIDNO(const char* devIdno, _tagKVOPttGroupMember& out) const;
    void SetGroupName(const char* name, int flag);
    void SetMemberStatus(int memberId, int value);

private:
    _tagKVOPttGroupInfo m_info;
    mutable CMutexLock m_lock;
    std::map<int, _tagKVOPttGroupMember> m_members;
    std::map<std::string, int> m_byDevIDNO;
};

class BASEKIT_API CDispatchBaseMgr : public CStaticObject<CDispatchBaseMgr> {
    friend class CStaticObject<CDispatchBaseMgr>;

public:
    using CStaticObject<CDispatchBaseMgr>::GetInstance;
    ~CDispatchBaseMgr();

    void InitGroupInfo(const _tagKVOPttGroupInfo* groups, int groupCount, const _tagKVOPttGroupMember* members,
                       int memberCount);
    void AppendGroupInfo(const _tagKVOPttGroupInfo* groups, int groupCount, const _tagKVOPttGroupMember* members,
                         int memberCount);
    void ReleaseAllGroup();

    int FindGroupInfo(int groupId, _tagKVOPttGroupInfo& out);
    void GetAllGroupInfo(_tagKVOPttGroupInfo** out, int& count);
    int FindGroupMember(int groupId, int memberId, _tagKVOPttGroupMember& out);
    int FindExistMember(int memberId, _tagKVOPttGroupMember& out);
    int FindDefaultGroupInfo(int memberId, _tagKVOPttGroupInfo& out);
    void GetAllGroupMember(int groupId, _tagKVOPttGroupMember** out, int& count);
    void GetGroupAllVehicle(int groupId, CVehicleBase*** out, int& count);
    int FindMemberIDFromDevIDNO(const char* devIdno);
    int FindMemberInfoFromDevIDNO(const char* devIdno, _tagKVOPttGroupMember& out);

    std::wstring GetPttGroupName(int groupId);
    std::wstring GetPttGroupName(const _tagKVOPttGroupInfo* info);
    std::wstring GetPttGroupName(const _tagKVOPttGroupInfo& info) { return GetPttGroupName(&info); }
    std::wstring GetPttMemberName(int groupId, int memberId);
    std::wstring GetPttMemberName(int memberId);
    std::wstring GetPttMemberName(const _tagKVOPttGroupMember* member);
    std::wstring GetPttMemberName(const _tagKVOPttGroupMember& member) { return GetPttMemberName(&member); }
    CVehicleFunc GetVehicle(int groupId, int memberId);
    CVehicleFunc GetVehicle(int memberId);
    CVehicleFunc GetVehicle(const _tagKVOPttGroupMember* member);
    CVehicleFunc GetVehicle(const _tagKVOPttGroupMember& member) { return GetVehicle(&member); }
    CDevFunc GetDevice(int groupId, int memberId);
    CDevFunc GetDevice(int memberId);
    CDevFunc GetDevice(const _tagKVOPttGroupMember* member);
    CDevFunc GetDevice(const _tagKVOPttGroupMember& member) { return GetDevice(&member); }
    int GetPttMemberStatus(const _tagKVOPttGroupMember& member);
    int GetPttMemberImg(const _tagKVOPttGroupMember& member);

    int ChangeDefaultGroup(int memberId, int groupId, int value);
    int CreateTempGroup(int groupId, const _tagKVOPttGroupInfo& info);
    int AddMemberToTempGroup(int tempGroupId, int fromGroupId, int memberId);
    int DelMemberToTempGroup(int tempGroupId, int fromGroupId, int memberId);
    int DeleteOneGroup(int groupId);
    int ChangeGroupName(int groupId, const char* name, int flag);

    std::wstring GetErrorString(int code);
    std::wstring GetEventTypeStr(int type);

protected:
    CDispatchBase* FindGroupBase(int groupId);
    const _tagKVOPttGroupMember* FindGroupMember(int groupId, int memberId);

private:
    CDispatchBaseMgr() = default;
    void AddMembers(const _tagKVOPttGroupMember* members, int memberCount);

    CMutexLock m_lock;
    std::map<int, std::unique_ptr<CDispatchBase>> m_groups;
};

template <>
BASEKIT_API CDispatchBaseMgr CStaticObject<CDispatchBaseMgr>::m_Instance;
template <>
BASEKIT_API CDispatchBaseMgr* CStaticObject<CDispatchBaseMgr>::GetInstance();
