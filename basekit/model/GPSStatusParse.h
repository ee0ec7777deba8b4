// CGPSStatusParse: turns one live GPS record of a device into the texts the host
// shows: the status text (plain state items), the alarm text (names of active
// alarms with details) and the extra text (height, satellites, IO inputs on,
// video-lost and recording channels); decides whether a device is in alarm; and
// builds the running-status markup and the single value texts of the record.
//
// A light wrapper around one record that it neither copies nor changes: the
// record must outlive the parser and stay unchanged during a call. Every
// operation appends to the caller's texts. Bits and fields are read at their
// byte offsets of the 72-byte record (GPSRecords.h); the extension block (bytes
// 56-71) is read by its kind (extension word bits 12-15).
#pragma once

#include <cstdint>
#include <string>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

class CDevBase;
class CDevMDVR;
class CDevDvs;
class CVehicleBase;
using CDevMoblie = CDevBase;

class BASEKIT_API CGPSStatusParse {
public:
    explicit CGPSStatusParse(const _tagGPSVehicleGps& gps);
    explicit CGPSStatusParse(const _tagGPSVehicleGps* gps);

    // Status texts. Each entry takes the vehicle that holds the device (its owner)
    // as the caller already holds it, or null for a device without one; the caller
    // keeps it for the call. Nothing is looked up again for the record's texts.
    void FormatStatus2String(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                             std::wstring& extra, int temperature, int alarmOnly);
    void FormatDevStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                             std::wstring& extra);
    void FormatMDVRStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                              std::wstring& extra, int temperature, int alarmOnly);
    void FormatPeopleStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                std::wstring& extra, int temperature, int alarmOnly);
    void FormatMDVRStatus2StrEx(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                std::wstring& extra);
    void FormatMobileStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm);
    void GetBaseStatusInfo(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                           std::wstring& extra, int temperature, int alarmOnly);
    void GetMediaStatusInfo(CVehicleBase* owner, CDevBase* dev, std::wstring& status, std::wstring& alarm,
                            std::wstring& extra, int unused, int alarmOnly);
    int IsAlarmStatus(CVehicleBase* owner, CDevBase* dev);
    // The same entries by the device alone: each looks the owner up once
    // (CModelPeers::FindOwnerOfDevice) and calls the form above.
    void FormatStatus2String(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                             int temperature, int alarmOnly);
    void FormatDevStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra);
    void FormatMDVRStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                              int temperature, int alarmOnly);
    void FormatPeopleStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                                int temperature, int alarmOnly);
    void FormatMDVRStatus2StrEx(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra);
    void FormatMobileStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm);
    void GetBaseStatusInfo(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                           int temperature, int alarmOnly);
    void GetMediaStatusInfo(CDevBase* dev, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                            int unused, int alarmOnly);
    int IsAlarmStatus(CDevBase* dev);
    std::wstring FormatDevOtherStatus(CDevBase* dev);

    // Small record operations.
    std::wstring FormatGPSToStr();
    std::wstring FormatGPSToStrEx();
    int IsValidGPS() const;
    int IsValidLastGPS() const;
    int RegetValidStatus() const;
    int IsStopAndAccOn() const;
    int IsStopAndAccOff() const;
    int IsTollNetwork() const;
    int SGetDevStatusNoOnline(int alarm) const;
    int SGetDevStatus(int alarm, CDevBase* dev) const;
    void FormatTemperatureStr(CVehicleBase* vehicle, unsigned index, std::wstring& name, std::wstring& value);
    void FormatTemperatureInfo(CVehicleBase* vehicle, std::wstring& status);
    void GetMapFenceStatus(std::wstring& alarm);

    // Video alarms, storage and disks.
    void GetVideo1078Status(std::wstring& status, std::wstring& alarm, int alarmOnly);
    int IsVideo1078Lost() const;
    int IsVideo1078Mask() const;
    int IsVideo1078OtherAlarm() const;
    int IsVideo1078DiskError() const;
    std::wstring GetVideo1078DiskError() const;
    void GetHDDStatus(std::wstring& status, std::wstring& alarm, wchar_t diskType, CVehicleBase* vehicle, int& flag);
    void Format3GAndHDDStatus2Str(const _tagGPSVehicleGps* unused, CVehicleBase* vehicle, std::wstring& status,
                                  std::wstring& alarm);
    // Active safety.
    void GetSB1078Status(std::wstring& status, std::wstring& alarm, int alarmOnly);
    // Body states.
    void GetRunStatus(std::wstring& status);
    void GetEncipherStatus(std::wstring& status);
    void GetOilStatus(std::wstring& status);
    void GetElectricStatus(std::wstring& status);
    void GetVehiDoorStatus(std::wstring& status);
    // IO, video lost, recording.
    void GetIOStatus(CVehicleBase* vehicle, std::wstring& target, std::wstring& alarm);
    void GetVideoLostStatus(CVehicleBase* vehicle, std::wstring& target);
    int IsVideoLost(CVehicleBase* vehicle);
    void GetRecordStatus(CVehicleBase* vehicle, std::wstring& target, std::wstring& alarm, int listOnly);
    int ParseIsNoRecord(CVehicleBase* vehicle, std::wstring& alarm);
    // Signal, flow, motion.
    void Get3GSingal(std::wstring& status);
    int FormatFlowStatusEx(std::wstring& status, std::wstring& alarm);
    int FormatFlowStatus(std::wstring& text);
    void GetACCStatus(int unused, std::wstring& status);
    void GetGPSStatus(std::wstring& status);
    void GetSpeedStatus(std::wstring& status, std::wstring& alarm);
    void GetDirectionStatus(std::wstring& status);
    // Alarm word.
    void AnalyseAlarmStatus(CDevBase* dev, std::wstring& status, std::wstring& alarm, int alarmOnly);

    // Running-status markup.
    std::wstring GetVehicleRunningStaus(CDevBase* dev, int standAlone, float mileage, int mileageOnly,
                                        const std::wstring& address);
    std::wstring GetMDVRRunningStatus(CDevBase* recorder, int standAlone, float mileage, int mileageOnly,
                                      const std::wstring& address);
    std::wstring GetPeopleRunningStatus(CDevBase* recorder, int standAlone, float mileage, int mileageOnly,
                                        const std::wstring& address);
    std::wstring GetDVRRunningStatus(CDevBase* dev, int unused);
    std::wstring GetMoblieRunningStatus(CDevBase* dev, int unused);
    void GetVehicleGpsStatus(CVehicleBase* vehicle, CDevBase* dev, int standAlone, std::wstring& status,
                             std::wstring& alarm, std::wstring& extra);
    void FormatRideStatus2Str(std::wstring& text);
    void FormatOnlineStatus(std::wstring& text, int online);
    void FormatNetworkStatus(CDevBase* dev, std::wstring& text);
    std::wstring GetDriverInfoEx(CDevBase* dev, std::wstring& details);
    int ParseIsDiskAlarm(CVehicleBase* vehicle, std::wstring& alarm);

private:
    // Running-status helpers: the OBD value text appended to out (FormatOBD2String),
    // and GetVehicleGpsStatus with the by-device setting already read.
    void AppendOBDText(std::wstring& out);
    // ownerHeld: the vehicle is the device's owner (the running-status texts
    // looked it up), so the status texts take it instead of looking it up again.
    void VehicleGpsStatus(CVehicleBase* vehicle, CDevBase* dev, int standAlone, bool byDevice, bool ownerHeld,
                          std::wstring& status, std::wstring& alarm, std::wstring& extra);

public:
    // Value texts.
    std::wstring FormatGpsTime();
    std::wstring FormatLiCheng2String();
    std::wstring FormatHeight2String();
    std::wstring FormatSatellites2String();
    std::wstring FormaCountPeopeleString();
    std::wstring FormatYouliang2String(int scale);
    std::wstring FormatSpeed2String();
    int GetGpsDirection();
    std::wstring FormatDirection2String();
    std::wstring FormatGpsSpeedAndDirection();
    // FormatGpsSpeedAndDirection's text appended to `out`.
    void AppendGpsSpeedAndDirection(std::wstring& out);
    std::wstring GetLang();
    std::wstring GetLat();
    std::wstring GetLangType();
    std::wstring GetLatType();
    std::wstring FormatOBD2String();
    std::wstring GetNetWorkStatus();
    std::wstring GetRecorderSpeed();

private:
    CGPSStatusParse();

    // One formatting call: the device and its owner.
    struct Ctx;
    void AddAlarmStatus(std::wstring& status, std::wstring& alarm, int type, int suffix);
    void AddAlarmStatus(std::wstring& status, std::wstring& alarm, int type, const std::wstring& detail, int suffix);
    void InsertAlarmStatus(int type, std::wstring& status, std::wstring& alarm, const std::wstring& item,
                           int toStatus, int suffix);
    std::wstring GetPositionStatus();
    std::wstring GetDiskTypeString(int type);
    std::wstring GetMDVROtherStatus(CDevBase* recorder);
    std::wstring GetExternDataForOverSpeed(CVehicleBase* vehicle);
    std::wstring GetExternDataForArea(CVehicleBase* vehicle);
    std::wstring GetExternDataForDerive(CVehicleBase* vehicle);
    std::wstring GetExternDataForLineDeviate(CVehicleBase* vehicle);
    std::wstring GetExternDataForUpgradeInfo(CVehicleBase* vehicle);

    void MdvrCompose(Ctx& c, std::wstring& status, std::wstring& alarm, std::wstring& extra, int temperature,
                     int alarmOnly, bool peopleChecked);
    void BaseStatus(Ctx& c, std::wstring& status, std::wstring& alarm, std::wstring& extra, int temperature,
                    int alarmOnly);
    void MediaStatus(Ctx& c, std::wstring& status, std::wstring& alarm, std::wstring& extra, int alarmOnly);
    void AnalyseAlarm(Ctx& c, std::wstring& status, std::wstring& alarm, int alarmOnly);
    void ExtBlocks(std::wstring& status, std::wstring& alarm, int alarmOnly);
    void AddHeightAndSatellites(std::wstring& extra);
    std::wstring DiskItem(const std::wstring& name, int state, bool twoDisk);

    // Record fields, read at their offsets.
    uint32_t S1() const { return m_gps->Status1; }
    uint32_t S2() const { return m_gps->Status2; }
    uint32_t Chn() const { return m_gps->ChnWord; }
    uint16_t Ext() const { return m_gps->ExtWord; }
    int BlockKind() const { return (m_gps->ExtWord >> 12) & 0xF; }
    int NetType() const { return static_cast<int>((m_gps->NetWord >> 12) & 0xFu); }
    uint32_t Aux() const { return m_gps->AuxValue; }
    uint8_t B8(std::size_t offset) const;
    uint16_t U16(std::size_t offset) const;
    uint32_t U32(std::size_t offset) const;

    const _tagGPSVehicleGps* m_gps;
};

namespace status {
// The per-person information file (application folder + "BDBaseInfo.ini"),
// kept once computed; tests point it elsewhere.
BASEKIT_API void SetBaseInfoIniPath(const std::wstring& path);
// "ID_Card" (at most 31 characters) and "Home_Address" (199) of the section
// named by the vehicle's display name; empty when absent.
BASEKIT_API std::wstring GetBaseInfoIDCard(CVehicleBase* vehicle);
BASEKIT_API std::wstring GetBaseInfoHomeAddress(CVehicleBase* vehicle);
}  // namespace status
