// CModelPeers: what the vehicle and device objects ask of the other parts of the
// model that a test may need to answer itself: the registry's owner lookups, the
// status texts' alarm, disk-alarm and missing-recording tests, and the geocoder's
// address and city answers. The library's own peers call those parts directly
// (CVehicleBaseMgr, CGPSStatusParse, CGPSAddreeParseManager); the model reaches
// them through model::Peers(), never through a table of functions.
//
// A test that must replace one of them (the model's tests run without the
// registry, the registry's count statistics without the status texts) derives
// from CModelPeers, overrides what it replaces and hands its object in with
// model::ReplacePeers for as long as the object lives. What it does not override
// keeps the library's answer.
//
// The library's object is constant-initialised (basekit/LoadOrder.cpp): there is
// no moment of the process at which the model sees other peers, whatever order
// the translation units' static objects are built in.
#pragma once

#include <string>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

class CDevBase;
class CDevFunc;
class CVehicleBase;
class CVehicleFunc;

class BASEKIT_API CModelPeers {
public:
    constexpr CModelPeers() = default;

    // Registry: the vehicle that holds the device (CVehicleBaseMgr::FindOwnerOfDevice,
    // remembered in the device) or the device number (FindVehicleFromDev), and
    // the device of an id (FindDvsDeviceByID); an empty handle when there is none.
    virtual CVehicleFunc FindOwnerOfDevice(const CDevBase* dev);
    virtual CVehicleFunc FindVehicleFromDev(const char* devIdno);
    virtual CDevFunc FindDvsDeviceByID(int devId);

    // Status texts of one record of the owner's device (CGPSStatusParse).
    virtual int IsAlarmStatus(const _tagGPSVehicleGps& gps, CVehicleBase* owner, CDevBase* dev);
    virtual int ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm);
    virtual int ParseIsNoRecord(const _tagGPSVehicleGps& gps, CVehicleBase* vehicle, std::wstring& alarm);

    // Geocoder and address cache (CGPSAddreeParseManager, same arguments).
    virtual std::wstring GetGPSAddressEx(int lng, int lat, int addIfMissing, int track, int positionFallback);
    virtual void AddGPSAddressParseEx(int lng, int lat, int track, int checkFirst);
    virtual int GetGPSAddressCity(int lng, int lat, std::wstring& address, std::wstring& city, int addIfMissing,
                                  int track, int positionFallback);
    virtual void GetGPSCityEx(int lng, int lat, std::wstring& city);

protected:
    // Never deleted through this class; the library's object is never destroyed.
    ~CModelPeers() = default;
};

namespace model {

// The peers the model asks now: the library's own unless a test handed in others.
BASEKIT_API CModelPeers& Peers();
// Hands the model other peers (null: the library's own again) and returns the
// ones it had. Called by a test before the objects it tests run, and again with
// the returned value before its peers go.
BASEKIT_API CModelPeers* ReplacePeers(CModelPeers* peers);

}  // namespace model
