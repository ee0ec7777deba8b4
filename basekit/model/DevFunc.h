// Handle on a device: holds exactly one reference while it holds a device.
// Used by one thread at a time; handles on one device may live on any threads.
#pragma once

#include <string>

#include "basekit/model/DevBase.h"
#include "basekit/model/PropertyIds.h"

// Copying adds a reference and moving transfers it, so handles can be passed and returned by
// value. Only the destructor and the four module tests are virtual; a derived handle cannot
// override the other calls through a CDevFunc reference.
class BASEKIT_API CDevFunc {
public:
    // Not explicit, so a raw device pointer turns into a handle wherever one is expected, taking a
    // reference for the handle's lifetime.
    CDevFunc(CDevBase* dev = nullptr);
    CDevFunc(const CDevFunc& other);
    CDevFunc(CDevFunc&& other) noexcept;
    virtual ~CDevFunc();
    CDevFunc& operator=(const CDevFunc& other);
    CDevFunc& operator=(CDevBase* dev);
    CDevFunc& operator=(CDevFunc&& other) noexcept;

    virtual bool IsExistMoudleChn(unsigned n) const;
    virtual bool IsExistMoudleIOIn(unsigned n) const;
    virtual bool IsExistMoudleIOOut(unsigned n) const;
    virtual bool IsExistMoudleOilExpand100() const;

    void ReleaseData();
    // Lends the pointer without adding a reference. To keep the device beyond this handle's next
    // release or assignment, build another handle from it.
    CDevBase* GetData() const { return m_pDev; }
    int IsValid() const { return m_pDev != nullptr ? 1 : 0; }

    int GetID() const;
    char* GetDevIDNOForChar() const;
    char* GetIDNOForChar() const;
    char* GetSimForChar() const;
    void SetIPPort(int address, int port);
    int UpdateVehiRunning(const _GPSVehicleState* state, int compareTime);
    const _GPSVehicleState* GetVehiRunning() const;
    const _tagGPSVehicleGps& GetVehiGps() const;
    const _tagGPSVehicleGpsNew& GetVehiGpsNew() const { return GetVehiGps(); }
    void SetUpdateVehiRunning(int v);
    const _GPSVehicleState* GetVehiInitialStatus() const;
    void SetVehiFixGPS(int a, int b, int c, int d);
    void SetOnline(int online);
    int IsDiskAlarm(std::wstring& text) const;
    int GetLostInfo(_tagGPSTime& time, int& seconds) const;
    int GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) const;
    int GetConstsStatus() const;
    void SetAlarm(int alarm);
    void SetFactoryType(char type);
    void SetFactoryDevType(char type);
    void SetProtocol(int protocol);
    void SetExtendedProtocol(int v);
    void SetLoginType(int v);
    void SetPTZStatus(int kind, int bit);
    int GetPTZStatus(int which, int bit) const;
    void SetDevRelationInfo(const _tagGPSVehiDevRelation* info);
    // Points at the device's live record, so writes through it change the device directly and
    // bypass SetDevRelationInfo.
    _tagGPSVehiDevRelation* GetDevRelationInfo() const;
    void SetDevVehicleHandle(CVehicleBase* vehicle);
    CVehicleBase* GetDevVehicleHandle() const;
    void UpdateDevInfo(const _tagGPSDEVDevInfo* info);
    void SetDiskType(char type);
    void SetFlowStatus(int status);
    int IsEnableOpenVedio(int& reason) const;
    int GetRealChn(int n) const;
    int IsChannelStatus(int n) const;
    int IsChannelPTZStatus(int n) const;

    // Property readers (enumDeviceStrID / enumDeviceIntID).
    std::wstring GetDevStr(int id, long index = 0) const;
    int GetDevInt(int id) const;

private:
    // Null means empty: after default construction, ReleaseData or being moved from. Any code that
    // sets it must keep the count in step.
    CDevBase* m_pDev = nullptr;
};
