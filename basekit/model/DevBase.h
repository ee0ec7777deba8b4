// A device (terminal) of a vehicle: the server's 960-byte device record kept
// whole, its running state, the network address the host reports, a few status
// flags and the module sets parsed from the record. CDevMDVR (every device type
// but 3) and CDevDvs (type 3) differ in how they read the variant area.
//
// The device has no lock: it is reached under its vehicle's lock. The owner
// pointer carries no reference and is never followed: operations that need the
// owner look it up through the registry by device number.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "basekit/model/DevStatus.h"
#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/RefCount.h"

class CVehicleBase;
class CVehicleFunc;
namespace model {
struct LocalTime;
}

class BASEKIT_API CDevBase : public CModelObject, public CRefCount {
public:
    CDevBase();
    ~CDevBase() override;
    const CModelRuntimeClass* GetRuntimeClass() const override;

    // Slots 5-101 in their published order.
    virtual std::wstring GetVehicleName();
    virtual std::wstring GetDevIDNO() const;
    virtual const char* GetDevIDNOForChar() const;
    virtual int GetID() const;
    virtual int GetChnCount() const;
    virtual std::wstring GetChnName(int index);
    virtual std::wstring GetSim() const;
    virtual int GetDevKind() const;
    virtual int GetDevWord252() const;
    virtual std::wstring GetIOName(int index);
    virtual int GetIOInCount() const;
    virtual int GetIOInCount2() const;
    virtual std::wstring GetRecordIOName(int index) const;
    virtual std::wstring GetSensorName(int index) const;
    virtual std::wstring GetDevText7() const;
    virtual std::wstring GetDevText8() const;
    virtual std::wstring GetDevText9() const;
    virtual std::wstring GetDevText10() const;
    virtual std::wstring GetDevText11() const;
    virtual std::wstring GetDevText900() const;
    virtual int UpdateVehiRunning(const _GPSVehicleState* state, int compareTime);
    virtual const _GPSVehicleState* GetVehiRunning() const;
    virtual int IsUpdateVehiRunning() const;
    virtual void SetUpdateVehiRunning(int unused);
    virtual int IsRealRunning() const;
    virtual const _GPSVehicleState* GetVehiInitialStatus() const;
    virtual void SetVehiFixGPS(int a, int b, int c, int d);
    virtual std::wstring GetGPSAddress();
    virtual int IsOnline() const;
    virtual std::wstring GetOnlineText() const;
    virtual int IsGpsToday() const;
    virtual int IsGpsThisMonth() const;
    virtual void SetOnline(int online);
    virtual int IsDiskAlarm(std::wstring& text) const;
    virtual int IsLost() const;
    // IsGpsToday and IsLost against a clock and lost-hours item read once by the
    // caller (a statistics pass asks every device of the fleet).
    int IsGpsTodayAt(const model::LocalTime& now) const;
    int IsLostAt(const model::LocalTime& now, int lostHours) const;
    virtual int GetLostInfo(_tagGPSTime& time, int& seconds) const;
    virtual int GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) const;
    virtual int GetConstsStatus() const;
    virtual void GetConstsStatus(int& status, int& days) const;
    virtual int IsConstsEnd() const;
    virtual void SetAlarm(int alarm);
    virtual int GetAlarm() const;
    virtual int GetProtocol() const;
    virtual int IsProtocol1() const;
    virtual int IsProtocol6() const;
    virtual int GetFactoryType() const;
    virtual void SetFactoryType(char type);
    virtual int GetFactoryDevType() const;
    virtual void SetFactoryDevType(char type);
    // Slots 54-74: protocol 1 and factory type 1..14, 16, 17, 18, 20, 21, 22, 24.
    virtual int IsFactory1() const;
    virtual int IsFactory2() const;
    virtual int IsFactory3() const;
    virtual int IsFactory4() const;
    virtual int IsFactory5() const;
    virtual int IsFactory6() const;
    virtual int IsFactory7() const;
    virtual int IsFactory8() const;
    virtual int IsFactory9() const;
    virtual int IsFactory10() const;
    virtual int IsFactory11() const;
    virtual int IsFactory12() const;
    virtual int IsFactory13() const;
    virtual int IsFactory14() const;
    virtual int IsFactory16() const;
    virtual int IsFactory17() const;
    virtual int IsFactory18() const;
    virtual int IsFactory20() const;
    virtual int IsFactory21() const;
    virtual int IsFactory22() const;
    virtual int IsFactory24() const;
    virtual int IsJT808Factory() const;       // 75: protocol 6, factory 6, 21, 23, 26, 27
    virtual int IsJT808DevType3() const;      // 76: protocol 6, factory device type 3
    virtual int IsJT808Factory23() const;     // 77: protocol 6, factory 23
    virtual int IsJT808Like() const;          // 78
    virtual int IsOwnerPeopleType5();         // 79
    virtual int IsProtocol1OrMediaJT808() const;  // 80
    virtual void SetProtocol(int protocol);
    virtual const char* GetIDNOForChar() const;
    virtual const char* GetSimForChar() const;
    virtual int IsMainDevice() const;
    // Capability tests (slots 85-93, 97-99).
    virtual int IsCap0() const;   // V7: bit 0 (media); otherwise 1
    virtual int IsCap5() const;
    virtual int IsCap6() const;
    virtual int IsCap8() const;
    virtual int IsCap3() const;
    virtual int IsCap1() const;
    virtual int IsCap2() const;
    virtual int IsCap4() const;
    virtual int IsCap7() const;   // V7: bit 7 (fuel); otherwise bit 0
    virtual int IsExistMoudleChn(unsigned n) const;
    virtual int IsExistMoudleIOIn(unsigned n) const;
    virtual int IsExistMoudleIOOut(unsigned n) const;
    virtual int IsCap9() const;
    virtual int IsCap10() const;
    virtual int IsExistMoudleOilExpand100() const;  // bit 14
    virtual std::wstring GetExtraTextA() const;
    virtual std::wstring GetExtraTextB() const;

    // Capability test k (0-10, 14) by its number.
    int CapTest(int k) const;

    void SetDevRelationInfo(const _tagGPSVehiDevRelation* info);
    // Moves on every record replacement (the device number, SIM and main flag the
    // vehicle's search texts read); see CVehicleBase::GetTextRevision.
    uint64_t GetTextRevision() const { return m_textRev.load(std::memory_order_acquire); }
    _tagGPSVehiDevRelation* GetDevRelationInfo() { return &m_info; }
    const _tagGPSVehiDevRelation* GetDevRelationInfo() const { return &m_info; }
    void SetIPPort(int address, int port);
    std::wstring GetIPText() const { return m_ipText; }
    int GetPort() const { return m_port; }
    void SetPTZStatus(int kind, int bit);
    int GetPTZStatus(int which, int bit) const;
    void SetDevVehicleHandle(CVehicleBase* vehicle) { m_owner = vehicle; }
    CVehicleBase* GetDevVehicleHandle() const { return m_owner; }
    void UpdateDevInfo(const _tagGPSDEVDevInfo*) {}
    void SetDiskType(char type) { m_info.DiskType = static_cast<int8_t>(type); }
    int GetDiskType() const { return m_info.DiskType; }
    int GetDevByte258() const { return m_info.DevByte258; }
    void SetExtendedProtocol(int v) { m_info.ExtProtocol = static_cast<int8_t>(v); }
    int GetExtendedProtocol() const { return m_info.ExtProtocol; }
    void SetLoginType(int v) { m_info.LoginType = static_cast<int8_t>(v); }
    int GetLoginType() const { return m_info.LoginType; }
    int IsDevByte955Set() const { return m_info.DevByte955 == 1 ? 1 : 0; }
    // Written by whichever thread formats the latest record, read by others.
    void SetFlowStatus(int status) { std::atomic_ref<int32_t>(m_flowStatus).store(status, std::memory_order_relaxed); }
    int GetFlowStatus() const {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_flowStatus)).load(std::memory_order_relaxed);
    }
    void UpdateConstsStatus(const _tagGPSDevInfo* vehicle) { m_status.UpdateConstsStatus(vehicle); }
    int IsChannelStatus(int n) const;
    int IsChannelPTZStatus(int n) const;
    int IsEnableOpenVedio(int& reason) const;
    int IsFlowOverLimit() const;
    int GetRealChn(int n) const { return IsExistMoudleChn(static_cast<unsigned>(n)) ? n : -1; }
    std::wstring GetGpsTimeText() const;
    CVehicleFunc FindOwnerVehicle() const;
    // The registry's memo of the vehicle that holds this device's number: valid
    // while its epoch is the registry store's current one. Read and written by the
    // registry under its device lock only; a new relation record forgets it.
    struct OwnerMemo {
        CVehicleBase* vehicle = nullptr;
        uint64_t epoch = 0;
    };
    OwnerMemo& RegistryOwnerMemo() const { return m_ownerMemo; }
    int IsMatchOnline(int flags) const;
    int IsMatchDevKind(int flags) const;
    int IsMatchConstsStatus(int mask) const;
    int IsMatchFilter(int online, int kind, int consts) const;
    std::wstring GetMobileStateAText() const;
    std::wstring GetMobileText1() const;
    std::wstring GetMobileText2() const;
    std::wstring GetMobileText3() const;
    std::wstring GetMobileStateBText() const;
    std::wstring GetMobileEmptyText() const { return {}; }
    const std::set<int>& GetChnSet() const { return m_chnSet; }

    // Parses a comma list: every item (also empty ones) through atoi.
    static void ParseModuleList(const char* list, std::size_t width, std::set<int>& out);

protected:
    // Record text at an offset by the text rule (ANSI on old servers, else UTF-8).
    std::wstring RecText(std::size_t offset, std::size_t width) const;
    int FactoryTest(int type) const { return m_info.Protocol == 1 && m_info.FactoryType == type ? 1 : 0; }
    int CapBit(int bit) const { return (m_info.Capability >> bit) & 1u ? 1 : 0; }

    int32_t m_alarm = 0;
    uint32_t m_statusBitsA = 0;
    uint32_t m_statusBitsB = 0;
    CDevStatus m_status;
    std::wstring m_ipText;
    int32_t m_port = 0;
    _tagGPSVehiDevRelation m_info;
    std::set<int> m_chnSet;
    std::set<int> m_ioInSet;
    std::set<int> m_ioOutSet;
    int32_t m_flowStatus = 0;
    CVehicleBase* m_owner = nullptr;
    std::atomic<uint64_t> m_textRev{0};
    mutable OwnerMemo m_ownerMemo;
};

// Recorder (every device type but 3).
class BASEKIT_API CDevMDVR : public CDevBase {
public:
    const CModelRuntimeClass* GetRuntimeClass() const override;
    std::wstring GetRecordIOName(int index) const override;
    std::wstring GetSensorName(int index) const override;
    std::wstring GetDevText7() const override;
    std::wstring GetDevText8() const override;
    std::wstring GetDevText9() const override;
    std::wstring GetDevText10() const override;
    std::wstring GetDevText11() const override;
    std::wstring GetExtraTextA() const override;
    std::wstring GetExtraTextB() const override;
};

// DVS (device type 3).
class BASEKIT_API CDevDvs : public CDevBase {
public:
    const CModelRuntimeClass* GetRuntimeClass() const override;
    std::wstring GetRecordIOName(int index) const override;
    std::wstring GetSensorName(int index) const override;
    std::wstring GetExtraTextA() const override;
    std::wstring GetExtraTextB() const override;
};
