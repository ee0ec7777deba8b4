// One vehicle (or person): the server's 856-byte vehicle record, its own running
// state, the ordered list of its devices, address and city, host texts, the
// long-text table and the bookkeeping of disk alarm, month-online state and
// installation flags.
//
// Locks: the vehicle lock (recursive) guards the device list, the running-state
// updates and record replacement; the text lock guards the long-text table, the
// five host texts and the address and city. Order: vehicle lock before text lock.
// Devices have no locks of their own and are reached under the vehicle lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basekit/model/DevBase.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/DevStatus.h"
#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/RefCount.h"
#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/MutexLock.h"

class BASEKIT_API CVehicleBase : public CModelObject, public CRefCount {
public:
    CVehicleBase();
    ~CVehicleBase() override;
    const CModelRuntimeClass* GetRuntimeClass() const override;

    // Slots 5-128 in their published order.
    virtual _tagGPSDevInfo* GetDeviceInfo();
    virtual void SetDevInfo(const _tagGPSDevInfo* info);
    virtual void UpdateDevInfo(const _tagGPSDEVDevInfo* info);
    virtual int IsOnline();
    virtual int IsActiveToday();
    virtual void SetOnline(int online);
    virtual std::wstring GetOnlineText();
    virtual std::wstring GetStateText();
    virtual std::wstring GetVehiName();
    virtual std::wstring GetMainDevIDNOText();
    virtual const char* GetVehicleIDNOForChar() const;
    virtual int GetID() const;
    virtual int GetChnCount() const;
    virtual std::wstring GetChnName(unsigned index);
    virtual std::wstring GetMainDevSim();
    virtual int GetLayoutKind() const;
    virtual int GetInfoWord88() const;
    virtual int GetInfoByte105() const;
    virtual int GetMainDevLoginType();
    virtual int GetGroup() const;
    virtual void SetGroup(int id);
    virtual std::wstring GetInfoText68();
    virtual std::wstring GetIOName(unsigned index);
    virtual int GetIOCount() const;
    virtual std::wstring GetSensorName(unsigned index);
    virtual std::wstring GetLongText54();
    virtual std::wstring GetLongText55();
    virtual int GetMainDevProtocol();
    virtual int GetMainDevFactoryType();
    virtual int IsMainDevFactory1();
    virtual int IsMainDevFactory2();
    virtual int IsMainDevFactory3();
    virtual int IsMainDevFactory4();
    virtual int IsMainDevFactory5();
    virtual int IsMainDevFactory6();
    virtual int IsMainDevFactory7();
    virtual int IsMainDevFactory8();
    virtual int IsMainDevFactory9();
    virtual int IsMainDevFactory10();
    virtual int IsMainDevFactory11();
    virtual int IsMainDevFactory12();
    virtual int IsMainDevFactory13();
    virtual int IsMainDevFactory14();
    virtual int IsMainDevJT808Factory();
    virtual void SetProtocol(int protocol);
    virtual int UpdateVehiRunning(const _GPSVehicleState* state, int checkTime);
    virtual const _GPSVehicleState* GetVehiRunning();
    virtual const _tagGPSVehicleGps& GetVehiGps();
    virtual const _tagGPSVehicleGpsNew& GetVehiGpsNew();
    virtual int GetVehiMapRunning(_GPSVehicleState* out);
    virtual _tagGPSTime GetVehiTime();
    virtual std::wstring GetVehiTimeText();
    virtual int HasVehiTime();
    virtual int IsUpdateVehiRunning();
    virtual void SetUpdateVehiRunning(int unused);
    virtual int HasVehiRunning();
    virtual const _GPSVehicleState* GetVehiInitialStatus() const;
    virtual void SetVehiFixGPS(int a, int b, int c, int d);
    virtual void SetAlarm(int alarm);
    virtual int GetAlarm() const;
    virtual void SetGPSAddress(const std::wstring& address);
    virtual void SetGPSCity(const std::wstring& city);
    virtual std::wstring GetGPSAddress();
    virtual std::wstring GetGPSCity();
    virtual int GetParseAddressState() const;
    virtual void SetParseAddressState(int state);
    virtual void SetParseAddressSuc(int success);
    virtual int IsDiskAlarm(std::wstring& alarm);
    virtual int HasLostDevice();
    virtual int GetLostInfo(_tagGPSTime& time, int& seconds);
    virtual int GetServiceStatus() const;
    virtual void GetConstsStatus(int& status, int& days) const;
    virtual int IsServiceEnded() const;
    virtual int IsNoRecord(std::wstring& alarm);
    virtual std::wstring GetLongText49();
    virtual std::wstring GetLongText50();
    virtual std::wstring GetLongText51();
    virtual std::wstring GetLongText52();
    virtual std::wstring GetLongText53();
    virtual std::wstring GetEleDeclaration();
    virtual void SetEleDeclaration(const std::wstring& text);
    virtual std::wstring GetDriverNameEx();
    virtual void SetDriverNameEx(const std::wstring& text);
    virtual std::wstring GetDriverID();
    virtual void SetDriverID(const std::wstring& text);
    virtual std::wstring GetLicense();
    virtual void SetLicense(const std::wstring& text);
    virtual std::wstring GetOrgName();
    virtual void SetOrgName(const std::wstring& text);
    virtual _tagGPSVehicleStateExDataAlarm GetGPSVehicleStateExData();
    // The first word of that data (which of its parts are set): read without
    // copying the whole block, so a text can skip what the record does not hold.
    int32_t GetGPSVehicleStateExFlags();
    virtual void SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data);
    virtual std::wstring GetColorText();
    virtual std::wstring GetNameWithColor();
    virtual std::wstring GetNameWithDevices();
    virtual std::wstring GetNameWithDevice(CDevBase* dev);
    virtual void SetDevList(std::vector<CDevBase*> devices);
    virtual int HasDevWithCap0();
    virtual int HasChannels() const;
    virtual int HasDevWithCap6();
    virtual int HasDevWithCap8();
    virtual int HasDevWithCap3();
    virtual int HasDevWithCap1();
    virtual int HasDevWithCap2();
    virtual int HasDevWithCap4();
    virtual int HasDevWithCap7();
    virtual int IsExistMoudleChn(unsigned n);
    virtual int IsExistMoudleIOIn(unsigned n);
    virtual int IsExistMoudleIOOut(unsigned n);
    virtual int HasDevWithCap9();
    virtual int HasDevWithCap10();
    virtual int HasDevWithCap14();
    virtual CDevFunc GetDevWithCap0();
    virtual CDevFunc GetDevWithCap5();
    virtual CDevFunc GetDevWithCap6();
    virtual CDevFunc GetDevWithCap8();
    virtual CDevFunc GetDevWithCap3();
    virtual CDevFunc GetDevWithCap1();
    virtual CDevFunc GetDevWithCap2();
    virtual CDevFunc GetDevWithCap4();
    virtual CDevFunc GetDevWithCap7();
    virtual CDevFunc GetDevWithCap9();
    virtual CDevFunc GetDevWithCap10();
    virtual CDevFunc GetDevWithCap14();
    virtual int IsEnableOpenVedio(int& reason);

    // Device list.
    void AddDevice(CDevBase* dev);
    void ClearDevice();
    std::vector<CDevBase*> GetDevList();
    // The devices as handles: each holds its own reference (safe outside the lock).
    std::vector<CDevFunc> GetDevHandles();
    int GetDevCount();
    CDevFunc GetMainDevice();
    char* GetMainDevIDNO();
    int GetMainDevID();
    CDevFunc GetDevice(const char* idno);
    CDevFunc GetDeviceByID(int id);
    CDevFunc GetDevByIndex(int n);
    CDevFunc GetOtherInTwoDev(CDevBase* dev);
    CDevFunc GetDevWithoutCap0();
    CDevFunc GetDevWithoutCap0OrFirst();
    CDevFunc GetDevWithChn(int index);
    CDevFunc GetDevWithIOIn(int n);
    CDevFunc GetDevWithIOOut(int n);
    CDevFunc GetJT808Dev();
    CDevFunc GetNonJT808Dev();
    CDevFunc GetDevWithCap(int k);
    int HasDevKind1();
    int HasDevKind3();
    int HasDevKind2Type2();
    int HasDevKind1Or2();
    int HasDevKind4();
    int HasJT808Dev();
    int HasJT808DevType3();
    int IsAllDevSameCap0();
    int HasCap0DevProperty70();
    std::vector<CDevBase*> GetDevTTS();
    // count = number of devices; with out not null, *out = count x 32 bytes (array
    // new, freed with BASEKIT_Release), each number cut to 31 bytes.
    void GetAllDevIDNO(char** out, int& count);
    int IsChannelStatus(int n);
    int IsChannelPTZStatus(int n);

    int IsPeople() const;
    int IsPeopleType5() const;
    int IsPeopleFlag65();
    int GetRecorderSpeed();
    void SetParseAddressGps(int lng, int lat);
    bool IsParseAddressGpsSame(int lng, int lat) const;
    int IsParseAddressOk() const;
    int IsDiskAlarmDue();
    int IsServiceExpired();
    std::wstring GetServiceStateText();
    void FormatCostsStatus(std::wstring& text);
    int GetMonthOnlineStatus();
    // IsOnline, IsActiveToday, GetMonthOnlineStatus and HasLostDevice of one
    // statistics pass in a single walk of the devices under the vehicle lock, with
    // the clock and the lost-hours item read once by the caller. When online, the
    // running state of the media device (the one IsDiskAlarm and IsNoRecord parse)
    // is copied under the same lock.
    struct StatisticsFlags {
        bool online = false;
        bool activeToday = false;
        bool monthOnline = false;
        bool lost = false;
        bool hasMedia = false;
        _tagGPSVehicleGps mediaGps{};
    };
    StatisticsFlags GetStatisticsFlags(const model::LocalTime& now, int lostHours);
    // Asks the cache for the lines a statistics walk reads first (a pass over a
    // large fleet misses on every vehicle otherwise). Reads nothing.
    void PrefetchStatistics() const {
        __builtin_prefetch(&m_lock);
        __builtin_prefetch(&m_devices);
        __builtin_prefetch(&m_monthOnline);
    }
    void SetMonthOnlineStatus(int status) { m_monthOnline = status; }
    void SetVehiState(int state) { m_vehiState = state; }
    int GetVehiState() const { return m_vehiState; }
    // Written by whichever thread formats the latest record, read by others.
    void SetIOStatusAlarm(int alarm) { std::atomic_ref<int32_t>(m_ioStatusAlarm).store(alarm, std::memory_order_relaxed); }
    int GetIOStatusAlarm() const {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_ioStatusAlarm)).load(std::memory_order_relaxed);
    }
    void SetInstallFlag(int flag) {
        m_installFlag = flag;
        NoteTextChange(m_textRev);
    }
    int GetInstallFlag() const { return m_installFlag; }
    // Copy of the best running state, taken under the vehicle lock.
    void GetVehiRunningCopy(_GPSVehicleState& out);
    // Copy of the running state of one of this vehicle's devices, under the vehicle
    // lock (the registry's merge carries it to the device's replacement).
    bool GetDevRunningCopy(const CDevBase* dev, _GPSVehicleState& out);
    // What the registry's merge gives a device it keeps, under the vehicle lock:
    // the list's online flag, the list's running state when later (check-time 1;
    // a state without a time is skipped) and, when not null, the vehicle record
    // its service state follows. False when the device is not listed.
    bool UpdateListedDevice(CDevBase* dev, int online, const _GPSVehicleState* state, const _tagGPSDevInfo* record);

    std::wstring GetRecordText(std::size_t offset, std::size_t width);
    std::wstring GetAllDevIDNOText();
    std::wstring GetCompanyName();
    std::wstring GetGroupName();
    std::wstring GetSpeedDirectionText();
    std::wstring GetSensorUnit(unsigned index);
    std::wstring FormatTemperatureText(unsigned index, int value);
    std::wstring GetLinesOperation();
    std::wstring GetLongText56();
    std::wstring GetInstallTextsA();
    std::wstring GetInstallTextsB();

    // The revision of what the registry's search texts are made of: the record,
    // the long texts, the installation flag and the devices (their list and their
    // records). Every change of them stamps the vehicle or device with the next
    // value of one process-wide counter, and the revision is the newest stamp of
    // the vehicle and its listed devices, so it grows on any change (a device
    // leaving stamps the vehicle). Read under the vehicle lock.
    uint64_t GetTextRevision();
    // Moves after every stamp is in place (process-wide): a search index with
    // nothing to redo learns it with one read, and one that read it before
    // checking revisions sees every stamp given before that read.
    static uint64_t GetTextEpoch();
    // A change of what a device or vehicle shows: its new stamp, then the epoch.
    static void NoteTextChange(std::atomic<uint64_t>& revision);
    // The newest stamp given so far: a vehicle whose revision is above a value read
    // here was changed after the read.
    static uint64_t GetTextStamp();

    void SetVehicleLongStr(int id, const char* text);
    std::wstring GetVehicleLongStr(int id);
    void ClearVehicleLongStr();
    bool HasVehicleLongStr();
    void UpdateMergedIDNO();
    void CopyFrom(CVehicleBase* other);
    int IsMatchFilter(int onlineMask, int kindMask, int serviceMask);

    uint32_t GetDiskRunStart() const { return m_diskRunStart; }
    int GetDiskRunCount() const { return m_diskRunCount; }

private:
    template <class Pred>
    CDevFunc FindDevice(Pred pred);
    template <class Pred>
    int AnyDevice(Pred pred);
    void SelectBest(_GPSVehicleState& out);
    // A copy of the media device's GPS record while the vehicle is online; false
    // when it is offline or has no media device.
    bool OnlineMediaGps(_tagGPSVehicleGps& gps);
    std::wstring LongOrRecord(int id, std::size_t offset);
    std::wstring GetHostText(const std::wstring& member);
    void SetHostText(std::wstring& member, const std::wstring& text);

    int32_t m_alarm = 0;
    _tagGPSDevInfo m_info;
    // Vehicle number merged with the long name: bytes 0-30 the base text, 31-124
    // the long name, 125 zero. Kept in place (never freed) so the text handed
    // out by GetVehicleIDNOForChar stays readable while the vehicle lives.
    char m_mergedIDNO[126];
    bool m_hasMerged = false;
    std::wstring m_address;
    std::wstring m_city;
    int32_t m_parseState = 0;
    int32_t m_parseFailures = 0;
    int32_t m_parseLng = 0;
    int32_t m_parseLat = 0;
    uint32_t m_addressStaleTick = 0;
    CDevStatus m_status;
    _GPSVehicleState m_best;  // what GetVehiRunning hands out
    CMutexLock m_lock;
    std::vector<CDevBase*> m_devices;
    int32_t m_vehiState = 2;
    std::wstring m_eleDeclaration;
    std::wstring m_driverName;
    std::wstring m_driverID;
    std::wstring m_license;
    std::wstring m_orgName;
    _tagGPSVehicleStateExDataAlarm m_exData;
    int32_t m_ioStatusAlarm = 0;
    uint32_t m_diskRunStart = 0;
    int32_t m_diskRunCount = 0;
    int32_t m_monthOnline = -1;
    int32_t m_installFlag = 0;
    std::atomic<uint64_t> m_textRev{0};

    CMutexLock m_textLock;
    std::map<int32_t, std::string> m_longTexts;
};
