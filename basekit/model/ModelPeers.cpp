// The library's own answers of CModelPeers: each calls the part it names.
#include "basekit/model/ModelPeers.h"

#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"

// An override replaces only this route: code that goes to CVehicleBaseMgr directly still gets the
// registry's answer.
CVehicleFunc CModelPeers::FindOwnerOfDevice(const CDevBase* dev) {
    return CVehicleBaseMgr::GetInstance()->FindOwnerOfDevice(dev);
}
CVehicleFunc CModelPeers::FindVehicleFromDev(const char* devIdno) {
    return CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno);
}
CDevFunc CModelPeers::FindDvsDeviceByID(int devId) { return CVehicleBaseMgr::GetInstance()->FindDvsDeviceByID(devId); }

// The parser is a temporary built from gps for this one call, as in the next two functions, so no
// parser object is carried from one record to the next.
int CModelPeers::IsAlarmStatus(const _tagGPSVehicleGps& gps, CVehicleBase* owner, CDevBase* dev) {
    return CGPSStatusParse(gps).IsAlarmStatus(owner, dev);
}
int CModelPeers::ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm) {
    return CGPSStatusParse(gps).ParseIsDiskAlarm(vehicle, alarm);
}
int CModelPeers::ParseIsNoRecord(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm) {
    return CGPSStatusParse(gps).ParseIsNoRecord(vehicle, alarm);
}

// Only the text comes back: whatever the manager's call itself returns is dropped, so a caller can
// judge the outcome only by the string, which starts out empty.
std::wstring CModelPeers::GetGPSAddressEx(int lng, int lat, int addIfMissing, int track, int positionFallback) {
    std::wstring address;
    CGPSAddreeParseManager::GetInstance()->GetGPSAddressEx(lng, lat, address, addIfMissing, track, positionFallback);
    return address;
}
void CModelPeers::AddGPSAddressParseEx(int lng, int lat, int track, int checkFirst) {
    CGPSAddreeParseManager::GetInstance()->AddGPSAddressParseEx(lng, lat, track, checkFirst);
}
// Unlike GetGPSAddressEx, this passes the manager's int on and hands it the caller's own two
// strings, which are not cleared here first.
int CModelPeers::GetGPSAddressCity(int lng, int lat, std::wstring& address, std::wstring& city, int addIfMissing,
                                   int track, int positionFallback) {
    return CGPSAddreeParseManager::GetInstance()->GetGPSAddressCity(lng, lat, address, city, addIfMissing, track,
                                                                    positionFallback);
}
void CModelPeers::GetGPSCityEx(int lng, int lat, std::wstring& city) {
    CGPSAddreeParseManager::GetInstance()->GetGPSCityEx(lng, lat, city);
}
