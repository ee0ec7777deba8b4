// Subscription and status-poll exports.
#include "hubwire/client/CIVSVehiStatus.h"
#include "hubwire/client/CSubscribeBase.h"
#include "hubwire/client/HubwireApi.h"
#include "outside/relaywire/relaywire.h"

// A failed nothrow allocation leaves null in *handle while the call still returns 0, so 0 says
// only that the handle argument was not null. The other VR calls answer a null handle with 1.
HUBWIRE_API int HUBWIRE_VROpenVehiRun(CIVRVehiRun** handle) {
    if (!handle) return 1;
    *handle = new (std::nothrow) CIVRVehiRun();
    return 0;
}
HUBWIRE_API int HUBWIRE_VRSetRunningCB(CIVRVehiRun* h, void* user, HUBWIRE_RUNNING_CB cb) {
    if (!h) return 1;
    // The result of SetRunningCB is not reported, so the 0 below confirms only that the handle was
    // not null.
    h->SetRunningCB(user, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_VRSetStateExDataCB(CIVRVehiRun* h, void* user, HUBWIRE_STATEEX_CB cb) {
    if (!h) return 1;
    h->SetStateExCB(user, cb);
    return 0;
}
// For a live handle the caller gets AddDevice's own result, and 1 stands for a null handle.
HUBWIRE_API int HUBWIRE_VRAddDevice(CIVRVehiRun* h, int key, const char* dev) { return h ? h->AddDevice(key, dev) : 1; }
HUBWIRE_API int HUBWIRE_VRDelDevice(CIVRVehiRun* h, int key) { return h ? h->DelDevice(key) : 1; }
HUBWIRE_API int HUBWIRE_VRStartVRChan(CIVRVehiRun* h) { return h ? h->Start() : 1; }
HUBWIRE_API int HUBWIRE_VRStopVRChan(CIVRVehiRun* h) { return h ? h->Stop() : 1; }
HUBWIRE_API int HUBWIRE_VRCloseVehiRun(CIVRVehiRun* h) {
    if (!h) return 1;
    // The handle comes by value, so the caller's variable keeps the old address after the delete
    // and must not be used again.
    delete h;
    return 0;
}

HUBWIRE_API int HUBWIRE_VAOpenVehiAlarm(CIVAVehiAlarm** handle) {
    if (!handle) return 1;
    *handle = new (std::nothrow) CIVAVehiAlarm();
    return 0;
}
HUBWIRE_API int HUBWIRE_VASetAlarmDevice(CIVAVehiAlarm* h, const char* devices, int count) {
    // The device text and count go on unchecked, and SetAlarmDevice's result is returned, unlike
    // HUBWIRE_VSSetStatusDevice, which answers 0 after any non-null handle.
    return h ? h->SetAlarmDevice(devices, count) : 1;
}
HUBWIRE_API int HUBWIRE_VASetAlarmInfoCB(CIVAVehiAlarm* h, void* user, HUBWIRE_ALARM_CB cb) {
    if (!h) return 1;
    h->SetAlarmCB(user, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_VAStartVAChan(CIVAVehiAlarm* h) { return h ? h->Start() : 1; }
HUBWIRE_API int HUBWIRE_VAStopVAChan(CIVAVehiAlarm* h) { return h ? h->Stop() : 1; }
HUBWIRE_API int HUBWIRE_VACloseVehiAlarm(CIVAVehiAlarm* h) {
    if (!h) return 1;
    delete h;
    return 0;
}

HUBWIRE_API int HUBWIRE_VSOpenVehiStatus(CIVSVehiStatus** handle) {
    if (!handle) return 1;
    *handle = new (std::nothrow) CIVSVehiStatus();
    return 0;
}
HUBWIRE_API int HUBWIRE_VSSetStatusCB(CIVSVehiStatus* h, void* user, HUBWIRE_STATUS_CB cb) {
    if (!h) return 1;
    h->SetStatusCB(user, cb);
    return 0;
}
HUBWIRE_API int HUBWIRE_VSSetStatusDevice(CIVSVehiStatus* h, const char* devices, int count) {
    if (!h) return 1;
    h->SetDevices(devices, count);
    return 0;
}
HUBWIRE_API int HUBWIRE_VSStartVSChan(CIVSVehiStatus* h) { return h ? h->Start() : 1; }
HUBWIRE_API int HUBWIRE_VSStopVSChan(CIVSVehiStatus* h) { return h ? h->Stop() : 1; }
HUBWIRE_API int HUBWIRE_VSCloseVehiStatus(CIVSVehiStatus* h) {
    if (!h) return 1;
    delete h;
    return 0;
}
