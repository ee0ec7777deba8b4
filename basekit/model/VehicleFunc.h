// Handle on a vehicle: holds exactly one reference while it holds a vehicle.
#pragma once

#include <string>

#include "basekit/model/DevFunc.h"
#include "basekit/model/PropertyIds.h"
#include "basekit/model/VehicleBase.h"

// Taking and giving back a reference are inline: a lookup's handle is made and
// let go in the caller, and a reference that is not the last is given back here;
// only the last goes to the factory, which deletes the vehicle.
class BASEKIT_API CVehicleFunc {
public:
    CVehicleFunc(CVehicleBase* vehicle = nullptr) : m_pVehicle(vehicle) {
        if (m_pVehicle) m_pVehicle->AddRef();
    }
    CVehicleFunc(const CVehicleFunc& other) : CVehicleFunc(other.m_pVehicle) {}
    CVehicleFunc(CVehicleFunc&& other) noexcept : m_pVehicle(other.m_pVehicle) { other.m_pVehicle = nullptr; }
    virtual ~CVehicleFunc() { ReleaseData(); }
    CVehicleFunc& operator=(const CVehicleFunc& other) { return *this = other.m_pVehicle; }
    CVehicleFunc& operator=(CVehicleBase* vehicle) {
        if (vehicle) vehicle->AddRef();
        ReleaseData();
        m_pVehicle = vehicle;
        return *this;
    }
    CVehicleFunc& operator=(CVehicleFunc&& other) noexcept {
        if (this != &other) {
            ReleaseData();
            m_pVehicle = other.m_pVehicle;
            other.m_pVehicle = nullptr;
        }
        return *this;
    }

    virtual void GetConstsStatus(int& status, int& days) const;

    void ReleaseData() {
        if (m_pVehicle == nullptr) return;
        if (!m_pVehicle->DecRefUnlessLast()) ReleaseLast(m_pVehicle);
        m_pVehicle = nullptr;
    }
    CVehicleBase* GetData() const { return m_pVehicle; }
    int IsValid() const { return m_pVehicle != nullptr ? 1 : 0; }

    int GetID() const;
    _tagGPSDevInfo* GetDeviceInfo() const;
    void SetDevInfo(const _tagGPSDevInfo* info);
    void UpdateDevInfo(const _tagGPSDEVDevInfo* info);
    void SetOnline(int online);
    void SetGroup(int id);
    void SetProtocol(int protocol);
    int UpdateVehiRunning(const _GPSVehicleState* state, int compareTime);
    const _GPSVehicleState* GetVehiRunning() const;
    const _tagGPSVehicleGps& GetVehiGps() const;
    const _tagGPSVehicleGpsNew& GetVehiGpsNew() const { return GetVehiGps(); }
    int GetVehiMapRunning(_GPSVehicleState* out) const;
    _tagGPSTime GetVehiTime() const;
    void SetUpdateVehiRunning(int v);
    const _GPSVehicleState* GetVehiInitialStatus() const;
    void SetVehiFixGPS(int a, int b, int c, int d);
    void SetAlarm(int alarm);
    void SetGPSAddress(const std::wstring& text);
    void SetGPSCity(const std::wstring& text);
    void SetParseAddressState(int state);
    void SetParseAddressSuc(int success);
    void SetParseAddressGps(int lng, int lat);
    bool IsParseAddressGpsSame(int lng, int lat) const;
    int IsDiskAlarm(std::wstring& text) const;
    int IsNoRecord(std::wstring& text) const;
    int GetLostInfo(_tagGPSTime& time, int& seconds) const;
    void SetEleDeclaration(const std::wstring& text);
    void SetDriverNameEx(const std::wstring& text);
    void SetDriverID(const std::wstring& text);
    void SetLicense(const std::wstring& text);
    void SetOrgName(const std::wstring& text);
    _tagGPSVehicleStateExDataAlarm GetGPSVehicleStateExData() const;
    void SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data);
    char* GetVehicleIDNOForChar() const;
    const char* GetVehiIDNO() const { return GetVehicleIDNOForChar(); }
    void AddDevice(CDevBase* dev);
    void ClearDevice();
    CDevFunc GetDevice(const char* idno) const;
    CDevFunc GetOtherInTwoDev(CDevBase* dev) const;
    char* GetMainDevIDNO() const;
    int IsEnableGPS(const _GPSVehicleState&) const { return 0; }
    void SetVehiState(int state);
    void SetIOStatusAlarm(int alarm);
    int IsExistMoudleChn(unsigned n) const;
    int IsExistMoudleIOIn(unsigned n) const;
    int IsExistMoudleIOOut(unsigned n) const;
    int IsEnableOpenVedio(int& reason) const;
    void GetAllDevIDNO(_tagGPSDeviceIDNO** out, int& count) const;
    int IsChannelStatus(int n) const;
    int IsChannelPTZStatus(int n) const;
    void FormatCostsStatus(std::wstring& text) const;
    std::wstring GetLinesOperation() const;
    void SetMonthOnlineStatus(int status);
    void SetVehicleLongStr(int id, const char* text);
    int GetInstallFlag() const;
    void SetInstallFlag(int flag);

    // Copy-outs of device pointers (array new, freed with BASEKIT_Release). The
    // pointers carry no reference: they stay valid while the vehicle lists them.
    void GetDevList(CDevBase*** out, int& count) const;
    void GetDevTTS(CDevBase*** out, int& count) const;

    int IsExistStr(const wchar_t* text, int id, long index) const;
    int IsExistLowerStr(const wchar_t* text, int id, long index) const;
    int IsExistUpperStr(const wchar_t* text, int id, long index) const;
    int CheckMutliParamExistZero(const int* ids, int n) const;
    int CheckMutliParamExistNonZero(const int* ids, int n) const;

    // Property readers (enumVehicleStrID / enumVehicleIntID) and the device
    // selection (enumVehicleDevKind).
    std::wstring GetDevStr(int id, long index = 0) const;
    int GetDevInt(int id) const;
    CDevFunc GetDevInfo(int kind, long argument = 0) const;

private:
    // Gives the last reference to the factory (which deletes the vehicle).
    static void ReleaseLast(CVehicleBase* vehicle);

    CVehicleBase* m_pVehicle = nullptr;
};
