/*
 * Routes the model's questions to installed functions, each wrapper testing its own entry in one
 * shared table and otherwise giving a built-in answer. Finders and group names then fall back to
 * CVehicleBaseMgr, the two format functions build a plain text, and the rest report nothing or do
 * nothing. Since each hook is tested separately, a partly filled table works.
 */
#include "basekit/model/ModelHooks.h"

#include "basekit/model/DevBase.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Text.h"

namespace model {
namespace {
ModelHooks g_hooks;
}

// Replaces the whole table. A caller that sets only some hooks should start from a copy of
// Hooks(), or it clears those already installed.
void SetModelHooks(const ModelHooks& hooks) { g_hooks = hooks; }
const ModelHooks& Hooks() { return g_hooks; }

bool FindVehicleFromDev(const char* devIdno, CVehicleFunc& out) {
    // A null number bypasses the hook and goes to the registry.
    if (g_hooks.findVehicleFromDev && devIdno) return g_hooks.findVehicleFromDev(devIdno, out);
    out = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno);
    return out.IsValid() != 0;
}
bool FindOwnerOfDevice(const CDevBase* dev, CVehicleFunc& out) {
    // A null device leaves out untouched.
    if (dev == nullptr) return false;
    if (g_hooks.findVehicleFromDev) return g_hooks.findVehicleFromDev(dev->GetDevIDNOForChar(), out);
    out = CVehicleBaseMgr::GetInstance()->FindOwnerOfDevice(dev);
    return out.IsValid() != 0;
}
bool CompanyGroupName(int groupId, std::wstring& name) {
    if (g_hooks.companyGroupName) return g_hooks.companyGroupName(groupId, name);
    return CVehicleBaseMgr::GetInstance()->GetCompanyGroupName(groupId, name);
}
bool GroupName(int groupId, std::wstring& name) {
    if (g_hooks.groupName) return g_hooks.groupName(groupId, name);
    return CVehicleBaseMgr::GetInstance()->GetGroupName(groupId, name);
}
bool IsAlarmStatus(const _tagGPSVehicleGps& gps, CDevBase* dev) {
    return g_hooks.isAlarmStatus ? g_hooks.isAlarmStatus(gps, dev) : false;
}
std::wstring FormatGpsToStr(const _tagGPSVehicleGps& gps) {
    if (g_hooks.formatGpsToStr) return g_hooks.formatGpsToStr(gps);
    // One zero coordinate is enough to count as no position.
    if (gps.Longitude == 0 || gps.Latitude == 0) return LangText(20085);
    // Coordinates are stored in millionths of a degree: 116397000 shows as 116.397000.
    return platform::Format(L"%lf,%lf", gps.Longitude / 1000000.0, gps.Latitude / 1000000.0);
}
std::wstring FormatSpeedDirection(const _tagGPSVehicleGps& gps) {
    if (g_hooks.formatSpeedDirection) return g_hooks.formatSpeedDirection(gps);
    // The low 14 bits hold the speed in tenths of km/h, so 605 gives "60.50 km/h". The mask drops
    // the upper bits, and this fallback shows no direction.
    return platform::Format(L"%0.2lf km/h", (gps.SpeedFuel & 0x3FFFu) / 10.0);
}
int ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm) {
    // Without a hook the result is 0 and alarm keeps what the caller had in it.
    return g_hooks.parseIsDiskAlarm ? g_hooks.parseIsDiskAlarm(gps, vehicle, alarm) : 0;
}
int ParseIsNoRecord(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm) {
    return g_hooks.parseIsNoRecord ? g_hooks.parseIsNoRecord(gps, vehicle, alarm) : 0;
}
std::wstring GetGPSAddressEx(int lng, int lat, int a, int b, int c) {
    return g_hooks.getGPSAddressEx ? g_hooks.getGPSAddressEx(lng, lat, a, b, c) : std::wstring();
}
void AddGPSAddressParseEx(int lng, int lat, int a, int b) {
    if (g_hooks.addGPSAddressParseEx) g_hooks.addGPSAddressParseEx(lng, lat, a, b);
}
int GetGPSAddressCity(int lng, int lat, std::wstring& address, std::wstring& city, int addIfMissing, int track,
                      int positionFallback) {
    if (g_hooks.getGPSAddressCity)
        return g_hooks.getGPSAddressCity(lng, lat, address, city, addIfMissing, track, positionFallback);
    // Address and city stay as passed in, so callers must look at the result before using them.
    return 0;
}
void GetGPSCityEx(int lng, int lat, std::wstring& city) {
    if (g_hooks.getGPSCityEx) g_hooks.getGPSCityEx(lng, lat, city);
}
void GPSConvert(_tagGPSVehicleGps& gps, int mapType) {
    // The record is converted in place; without a converter it keeps its original coordinates.
    if (g_hooks.gpsConvert) g_hooks.gpsConvert(gps, mapType);
}

}  // namespace model
