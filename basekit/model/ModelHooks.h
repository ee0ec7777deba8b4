// Seams of the vehicle model towards its neighbours in basekit: the vehicle
// registry (finders by device number and group id), the status-text formatter and
// the geocoder with the coordinate converter. Those parts install their functions
// here when they load; until then the built-in answers below apply (the vehicle
// registry's finders, no alarm, coordinates as text, no address). Install before use: the
// table is read without a lock.
#pragma once

#include <string>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

class CDevBase;
class CVehicleBase;
class CVehicleFunc;

namespace model {

struct ModelHooks {
    // Registry: the vehicle that holds the device number; fills the handle.
    bool (*findVehicleFromDev)(const char* devIdno, CVehicleFunc& out) = nullptr;
    // Registry: names of the company group above, and of the group itself.
    bool (*companyGroupName)(int groupId, std::wstring& name) = nullptr;
    bool (*groupName)(int groupId, std::wstring& name) = nullptr;

    // Status texts over a GPS record.
    bool (*isAlarmStatus)(const _tagGPSVehicleGps& gps, CDevBase* dev) = nullptr;
    std::wstring (*formatGpsToStr)(const _tagGPSVehicleGps& gps) = nullptr;
    std::wstring (*formatSpeedDirection)(const _tagGPSVehicleGps& gps) = nullptr;
    int (*parseIsDiskAlarm)(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm) = nullptr;
    int (*parseIsNoRecord)(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm) = nullptr;

    // Geocoder and address cache.
    std::wstring (*getGPSAddressEx)(int lng, int lat, int a, int b, int c) = nullptr;
    void (*addGPSAddressParseEx)(int lng, int lat, int a, int b) = nullptr;
    int (*getGPSAddressCity)(int lng, int lat, std::wstring& address, std::wstring& city, int addIfMissing,
                             int track, int positionFallback) = nullptr;
    void (*getGPSCityEx)(int lng, int lat, std::wstring& city) = nullptr;
    // Coordinate conversion of a record into the map system of a map type.
    void (*gpsConvert)(_tagGPSVehicleGps& gps, int mapType) = nullptr;
};

BASEKIT_API void SetModelHooks(const ModelHooks& hooks);
BASEKIT_API const ModelHooks& Hooks();

// Built-in answers used when a hook is not installed. The registry's three are
// answered by the vehicle registry (CVehicleBaseMgr).
BASEKIT_API bool FindVehicleFromDev(const char* devIdno, CVehicleFunc& out);
// FindVehicleFromDev of the device's number; without a hook the registry
// remembers the answer in the device (CVehicleBaseMgr::FindOwnerOfDevice).
BASEKIT_API bool FindOwnerOfDevice(const CDevBase* dev, CVehicleFunc& out);
BASEKIT_API bool CompanyGroupName(int groupId, std::wstring& name);
BASEKIT_API bool GroupName(int groupId, std::wstring& name);
BASEKIT_API bool IsAlarmStatus(const _tagGPSVehicleGps& gps, CDevBase* dev);
// Language text 20085 when a coordinate is 0, else "%lf,%lf" in degrees.
BASEKIT_API std::wstring FormatGpsToStr(const _tagGPSVehicleGps& gps);
BASEKIT_API std::wstring FormatSpeedDirection(const _tagGPSVehicleGps& gps);
BASEKIT_API int ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm);
BASEKIT_API int ParseIsNoRecord(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm);
BASEKIT_API std::wstring GetGPSAddressEx(int lng, int lat, int a, int b, int c);
BASEKIT_API void AddGPSAddressParseEx(int lng, int lat, int a, int b);
BASEKIT_API int GetGPSAddressCity(int lng, int lat, std::wstring& address, std::wstring& city, int addIfMissing,
                                  int track, int positionFallback);
BASEKIT_API void GetGPSCityEx(int lng, int lat, std::wstring& city);
BASEKIT_API void GPSConvert(_tagGPSVehicleGps& gps, int mapType);

}  // namespace model
